// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Pointer input for the game: one pointer at a time (the mouse, or the first
// finger down). A press shows the button under it pressed; the release taps it
// only when it is still over that same button. While a full-screen ad covers
// the game, presses reach only the ad's close button; a shown banner swallows
// presses on it.
#pragma once

#include <cstdint>
#include <optional>

#include "session/session.hpp"

namespace tq {

class PointerInput {
public:
    // Positions in design pixels; `pointer` tells the mouse and the fingers apart.
    void press(Session& s, Vec2 p, std::int64_t pointer);
    void move(Session& s, Vec2 p, std::int64_t pointer);
    void release(Session& s, Vec2 p, std::int64_t pointer);
    // Before each frame is drawn: lets go of a button that is gone, hidden,
    // disabled or covered by an ad, and of a close button whose ad ended.
    void update(Session& s);
    // Forgets the pointer without a tap (focus lost, the game paused).
    void cancel(Session& s);

    bool ad_close_pressed() const { return on_close_; }
    bool holding() const { return pointer_.has_value(); }
    // The pointer holds a button or the ad's close button (what a press buzzes for).
    bool on_button(Engine& e) const { return on_close_ || held(e) != nullptr; }

private:
    SceneObject* held(Engine& e) const;
    void let_go(Engine& e);

    std::optional<std::int64_t> pointer_;
    SceneObject* held_ = nullptr;
    std::size_t held_order_ = 0;
    bool close_ = false;     // the press began on the ad's close button
    bool on_close_ = false;  // ... and is over it now
};

}  // namespace tq
