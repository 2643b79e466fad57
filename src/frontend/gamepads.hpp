// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Gamepads in the window, through SDL's GameController API (any pad SDL
// knows a mapping for), plugged in before or while the game runs: the D-pad
// or the left stick moves the focus, A presses, B is the back key, the
// shoulder buttons go back and forth along the focus order, Start opens
// the settings card. Every
// pad rumbles with the game's haptic cues (session/haptics.hpp) where it
// can. Without the controller subsystem the game plays on without pads.
#pragma once

#include <SDL.h>

#include <vector>

#include "session/haptics.hpp"
#include "session/keys.hpp"

namespace tq {

class Session;

class Gamepads {
public:
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    bool available() const { return ok_; }
    // Pads coming and going, their buttons and sticks. Returns true when the event was a pad's.
    bool handle(const SDL_Event& ev, Session& s, KeyInput& keys);
    // Gives `b` to every open pad that can rumble.
    void buzz(Buzz b);
    std::size_t open_count() const { return pads_.size(); }

    // The rumbles: low and high frequency motors (0..65535), milliseconds.
    struct Rumble {
        Uint16 low, high;
        Uint32 ms;
    };
    static constexpr Rumble press_rumble{0x3000, 0x6000, 40};
    static constexpr Rumble failure_rumble{0xb000, 0x8000, 450};

private:
    struct Pad {
        SDL_GameController* controller;
        SDL_JoystickID id;
        int stick_x = 0, stick_y = 0;  // -1, 0, 1: where the left stick points, as moves go
    };
    Pad* find(SDL_JoystickID id);
    void stick(Session& s, KeyInput& keys, Pad& p, SDL_GameControllerAxis axis, Sint16 value);

    bool ok_ = false;
    std::vector<Pad> pads_;
};

}  // namespace tq
