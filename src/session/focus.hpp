// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The focus for keys and gamepads (and the page's screen reader mirror):
// which buttons can take it, in which order, where it goes on a move, and
// the ring the view draws around the focused one. The session keeps one
// Focus, moved only by recorded inputs and the frames themselves, so a
// replay puts the ring where the player saw it.
//
// What can take the focus is what a tap could press: a shown, enabled
// button that a tap on its centre reaches (no other button on top of it),
// on the design screen and not under a banner; while a full-screen ad covers
// the game, only the ad's close button, once it works. The order is reading
// order on the design screen: rows top to bottom (buttons whose centres lie
// within half a button's height of a row's first one share it), each row
// left to right.
//
// The panel's choices are the shown buttons that are not corner buttons
// (Home, settings, sound: `"corner": true` in their kits), in the same order; the number
// keys count them as the player sees them, a disabled one included (a locked
// group in the menu), and press only one that can take the focus.
//
// Once the player has moved the focus, it stays in use: when the focused
// button goes (its panel hidden, the scene changed), the focus rests on
// nothing until a choice or a working ad close button is shown, which then
// takes it. A tap puts the ring away until a key moves it again.
//
// This unit decides; it does not deliver anything. The session turns a
// press into a tap at the target's centre, through the engine's own tap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/view.hpp"

namespace tq {

enum class FocusMove : std::uint8_t { next, previous, up, down, left, right };

std::string_view focus_move_name(FocusMove m);
std::optional<FocusMove> focus_move_named(std::string_view name);

// One thing the focus can rest on: a scene button, or the full-screen ad's
// close button (`button` null).
struct FocusTarget {
    SceneObject* button = nullptr;
    std::size_t object_order = 0;  // the object's creation order: a new object at a freed address is another one
    Vec2 centre;                   // design pixels, where a tap presses it
    Vec2 size;                     // its hit box, scale applied
    float rotation = 0;
    bool choice = false;           // one of the panel's choices
    bool pressable = true;         // false only in choices(): shown but disabled or out of reach
    bool same(const FocusTarget& o) const { return button == o.button && object_order == o.object_order; }
};

class Focus {
public:
    Focus();

    // After each frame (`ads`: what covers the game). With the keys in use:
    // rebuilds the order, keeps the focus on its button when that can still
    // take it, else drops it, and gives a nothing-focused screen's focus to
    // the ad's close button or else the first choice. Otherwise it only
    // marks the order stale: a game played by pointer pays nothing for it.
    void update(const Engine& engine, const AdScreens& ads);
    // Rebuilds the order (and choices) from what is shown now. The order is
    // what the screen shows, so a rebuild between two frames finds the same.
    void refresh(const Engine& engine, const AdScreens& ads);
    bool stale() const { return stale_; }

    // Next / previous go along the order (and wrap round); the arrows go to
    // the nearest target that way on the screen, and stay put when there is
    // none. From nothing, every move but `previous` lands on the first
    // choice (the first target when no choice is shown); `previous` on the
    // last target.
    void move(FocusMove m);
    // Puts the focus on the order's `index`-th target (0-based); false when there is none.
    bool move_to(std::size_t index);
    // Puts the focus on `t` (a press of a choice's number moves it there).
    void focus_on(const FocusTarget& t);
    // A tap: the ring goes until the keys are used again.
    void pointer_used();

    const FocusTarget* focused() const;
    // Index of the focused target in order(), or -1.
    int focused_index() const;
    const std::vector<FocusTarget>& order() const { return order_; }
    // The shown choices, the disabled included (`pressable` false).
    const std::vector<FocusTarget>& choices() const { return choices_; }
    // The `n`-th choice (1-based) when it can be pressed, else null.
    const FocusTarget* choice(int n) const;
    bool keys_in_use() const { return keys_; }

    // The ring the view draws round the focused target, if there is one.
    std::optional<FocusRing> ring() const;

private:
    void take_entry();

    std::vector<FocusTarget> order_;
    std::vector<FocusTarget> choices_;
    std::vector<FocusTarget> shown_;  // scratch: every shown button this frame
    std::optional<FocusTarget> focused_;
    bool keys_ = false;
    bool stale_ = true;
};

}  // namespace tq
