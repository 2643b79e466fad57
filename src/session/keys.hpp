// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Keys and gamepad buttons as the game takes them, shared by the window and
// the page: each front end maps its devices onto a GameKey (Tab, Shift+Tab,
// the arrows, Enter and Space, the number keys, Escape; a pad's D-pad or
// left stick, A and B) and calls down() and up().
//
// A move acts as the key goes down (a held key's repeats move again). A
// press is a tap's twin: the button shows pressed while the key is held and
// is pressed as the key comes up, if it is still the one the key names; the
// session records the press, not the hold. Back and settings act as the key
// goes down.
#pragma once

#include <cstdint>
#include <optional>

#include "session/focus.hpp"

namespace tq {

class Session;

enum class GameKey : std::uint8_t {
    next,      // Tab
    previous,  // Shift+Tab
    up,
    down,
    left,
    right,
    press,     // Enter, Space, a pad's A
    choice_1,  // the number keys 1 to 4
    choice_2,
    choice_3,
    choice_4,
    back,      // Escape, a pad's B
    settings,  // a pad's Start: the settings card, as its gear would open it
};

class KeyInput {
public:
    void down(Session& s, GameKey k);
    void up(Session& s, GameKey k);
    // Before each frame is drawn: lets go of a held button that is no
    // longer what its key names (gone, hidden, disabled, covered, focus moved).
    void update(Session& s);
    // Forgets a held key without a press (focus lost, the game paused).
    void cancel(Session& s);

    bool ad_close_pressed() const { return held_ && !held_->button; }

private:
    const FocusTarget* named(Session& s, GameKey k) const;
    void let_go();

    std::optional<GameKey> key_;
    std::optional<FocusTarget> held_;
};

}  // namespace tq
