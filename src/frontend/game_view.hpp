// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The game as a player sees and touches it: a session drawn through the
// letterbox, with mouse, touch and back-key events turned into the engine's
// input. The window owns one; tests drive one on an offscreen renderer.
#pragma once

#include <SDL.h>

#include "engine/letterbox.hpp"
#include "session/keys.hpp"
#include "session/pointer.hpp"
#include "frontend/renderer.hpp"
#include "session/session.hpp"

namespace tq {

// `settings` with the renderer's warnings sent to the session's log (and so
// to its trace), unless they already go somewhere.
Renderer::Settings warnings_to_log(Session& session, Renderer::Settings settings);

class GameView {
public:
    GameView(Session& session, SDL_Renderer* target, Renderer::Settings settings);

    // The window's size in its own units (mouse coordinates) and the output's
    // in pixels; they differ on high-density screens.
    void set_sizes(int window_w, int window_h, int out_w, int out_h);
    const Letterbox& letterbox() const { return lb_; }

    // Mouse buttons, touches and keys (the back key; Tab, Shift+Tab and the
    // arrows move the focus, Enter and Space press, 1 to 4 press a choice).
    // Returns true when the event was used.
    bool handle(const SDL_Event& ev);
    // Draws the current frame (without presenting it).
    void draw();
    // Draws the current frame unless it shows what the output shows already
    // (Renderer::draw_if_changed). Returns whether it drew: only then is
    // there anything to present.
    bool draw_if_changed();

    Renderer& renderer() { return renderer_; }
    PointerInput& pointer() { return pointer_; }
    // Keys and gamepad buttons (frontend/gamepads.hpp feeds it too).
    KeyInput& keys() { return keys_; }
    // Focus lost or the game paused: no pointer or key is held any more.
    void cancel_input();

    // The design point under a window position (mouse units).
    Vec2 design_at_window(float x, float y) const;

private:
    static constexpr std::int64_t mouse_pointer = -1;

    Session& session_;
    Renderer renderer_;
    PointerInput pointer_;
    KeyInput keys_;
    Letterbox lb_;
    float px_per_unit_x_ = 1, px_per_unit_y_ = 1;
};

}  // namespace tq
