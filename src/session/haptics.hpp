// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What the player should feel after a frame: a short buzz when a tap (or a
// key's or pad's press) reached a button, a longer one when a level's fail
// screen came up (Engine::failures_shown). A front end
// asks after each frame and gives it to what it has: a gamepad's rumble in
// the window. Only what happened counts; nothing here is recorded.
#pragma once

#include <cstdint>

namespace tq {

class Session;

enum class Buzz : std::uint8_t { none, press, failure };

class HapticCues {
public:
    // The strongest cue since the last call.
    Buzz after_frame(Session& s);

private:
    std::uint64_t taps_ = 0;
    std::int64_t failures_ = 0;
};

}  // namespace tq
