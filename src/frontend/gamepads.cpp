// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/gamepads.hpp"

#include <algorithm>
#include <optional>

namespace tq {

namespace {

// A stick counts as pushed past half way, and as back once under a quarter.
constexpr int push_at = 16384, release_at = 8192;

// Buttons not listed give nullopt, which handle() swallows without telling KeyInput.
std::optional<GameKey> pad_key(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return GameKey::up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GameKey::down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GameKey::left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GameKey::right;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GameKey::previous;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GameKey::next;
        case SDL_CONTROLLER_BUTTON_A: return GameKey::press;
        case SDL_CONTROLLER_BUTTON_B: return GameKey::back;
        case SDL_CONTROLLER_BUTTON_START: return GameKey::settings;
        default: return std::nullopt;
    }
}

}  // namespace

// A failed start is only remembered in ok_: handle() then opens no pads, and the destructor does
// not shut down a subsystem that never started.
Gamepads::Gamepads() : ok_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    // The pads present at start come as SDL_CONTROLLERDEVICEADDED events.
}

Gamepads::~Gamepads() {
    // Controllers are closed while their subsystem is still running.
    for (Pad& p : pads_) SDL_GameControllerClose(p.controller);
    if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The result points into pads_, so it holds only until a pad is added or removed.
Gamepads::Pad* Gamepads::find(SDL_JoystickID id) {
    auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
    return it == pads_.end() ? nullptr : &*it;
}

void Gamepads::stick(Session& s, KeyInput& keys, Pad& p, SDL_GameControllerAxis axis, Sint16 value) {
    // Any axis but LEFTX is taken as the vertical one, so the caller must filter out the others.
    int& at = axis == SDL_CONTROLLER_AXIS_LEFTX ? p.stick_x : p.stick_y;
    const int v = value;
    // Between the two thresholds the old direction stays, so a trembling stick does not repeat its
    // move. From rest, 10000 is still 0 and 17000 gives 1; falling back to 10000 keeps 1, and 8000
    // gives 0.
    const int now = v >= push_at ? 1 : v <= -push_at ? -1 : (v < release_at && v > -release_at) ? 0 : at;
    if (now == at) return;
    at = now;
    // Returning to the middle sends nothing. A push is a single down() with no up(), however long
    // the stick is held.
    if (now == 0) return;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
        keys.down(s, now > 0 ? GameKey::right : GameKey::left);
    } else {
        keys.down(s, now > 0 ? GameKey::down : GameKey::up);  // SDL's y grows downwards, as the screen's
    }
}

bool Gamepads::handle(const SDL_Event& ev, Session& s, KeyInput& keys) {
    switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            if (!ok_) return true;
            // For an added pad SDL gives a device index, while the later events carry an instance
            // id. The id to store is therefore asked for after opening.
            SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which);
            if (!c) return true;
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (find(id)) {
                SDL_GameControllerClose(c);  // already open (SDL counts references)
            } else {
                pads_.push_back(Pad{c, id});
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // A pad that was never opened here is not found, and its removal is ignored.
            if (Pad* p = find(ev.cdevice.which)) {
                SDL_GameControllerClose(p->controller);
                // The pointer's distance from the start of the vector is the pad's index. The
                // controller is closed before this, as p no longer points at this pad afterwards.
                pads_.erase(pads_.begin() + (p - pads_.data()));
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            // The pad is not looked up: buttons of all pads feed the same KeyInput.
            const std::optional<GameKey> k = pad_key(ev.cbutton.button);
            if (!k) return true;
            if (ev.type == SDL_CONTROLLERBUTTONDOWN) {
                keys.down(s, *k);
            } else {
                keys.up(s, *k);
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* p = find(ev.caxis.which);
            const auto axis = static_cast<SDL_GameControllerAxis>(ev.caxis.axis);
            // The right stick and the triggers are ignored, as are pads not open here.
            if (p && (axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY))
                stick(s, keys, *p, axis, ev.caxis.value);
            return true;
        }
        default: return false;
    }
}

void Gamepads::buzz(Buzz b) {
    if (b == Buzz::none) return;
    // Any cue other than none and press gets the failure rumble.
    const Rumble r = b == Buzz::press ? press_rumble : failure_rumble;
    // A pad without motors says so and nothing else happens.
    for (Pad& p : pads_) SDL_GameControllerRumble(p.controller, r.low, r.high, r.ms);
}

}  // namespace tq
