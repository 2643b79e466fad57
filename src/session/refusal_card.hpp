// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What a player sees when a scene file is refused in the middle of a game:
// a card, itself a scene, naming the file and the fault, with a button back
// to the menu, or, when the menu itself is what was refused, a button that
// quits. Being a scene, every front end draws it and taps reach it as they
// reach any button; nothing draws it specially.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/registry.hpp"

namespace tq {

inline constexpr const char* refusal_card_scene = "RefusalCard";
inline constexpr const char* menu_scene = "Menu";

// The card's scene file, built for `message` (the loader's one-line refusal:
// "<file> <pointer>: <fault>"). With `can_go_to_menu` false it quits.
nlohmann::json refusal_card(std::string_view message, bool can_go_to_menu);

// Breaks `text` into lines of at most `width` bytes, after a space or a
// '/' where it can, and keeps at most `max_lines` of them.
std::string wrapped(std::string_view text, std::size_t width, std::size_t max_lines);

}  // namespace tq

class RefusalCard : public tq::Component {
    TQ_COMPONENT(RefusalCard);

public:
    // Set by the quit button; the session ends the run on it.
    bool quit_requested = false;

    void Menu();
    void Quit();
};
