// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The settings card of the menu and of every level (the kit's SettingsCard,
// opened by the SettingsButton gear): music and effects volumes in steps of
// 10%, vibration on or off (the page's haptics), the language (every shipped
// language in its own name, or the device's), and "Start over", which asks
// first and then clears the stored progress for good (a new fresh-start
// count, services/prefs.hpp) and goes to the menu.
//
// While the card is up only its buttons can be pressed (Engine::open_card);
// the back key closes the page shown, then the card. Every setting is a
// preference (services/settings.hpp); the front ends follow the store, so
// the card only writes it. Its taps are the player's input like any other,
// so a recording replays them.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/registry.hpp"
#include "services/settings.hpp"

class SettingsCard : public tq::Component {
    TQ_COMPONENT(SettingsCard);

public:
    void on_start() override;

    void OpenSettings();
    void CloseSettings();
    void MusicDown();
    void MusicUp();
    void EffectsDown();
    void EffectsUp();
    void ToggleVibration();
    void ShowLanguages();
    void StartOver();
    void ConfirmStartOver();
    void CancelStartOver();
    // Lang0: the device's language; LangN: shipped_languages()[N - 1].
    template <int N>
    void Lang() { choose_language(N); }

    // The pages of the card.
    enum class Page { main, languages, confirm };
    bool is_open() const { return object().active_self(); }
    Page page() const { return page_; }

private:
    tq::SceneObject* part(std::string_view suffix) const;
    void show_page(Page p);
    void back();
    tq::PlayerSettings settings() const;
    void step_volume(bool music, int by);
    void choose_language(std::int32_t choice);
    void refresh();
    void click();

    Page page_ = Page::main;
};
