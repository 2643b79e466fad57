// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/haptics.hpp"

#include "session/session.hpp"

namespace tq {

Buzz HapticCues::after_frame(Session& s) {
    const Engine& e = s.engine();
    Buzz b = Buzz::none;
    // Two taps since the last call still give one buzz.
    if (e.taps_delivered() != taps_) {
        taps_ = e.taps_delivered();
        b = Buzz::press;
    }
    // Comes second so a failure overrides a press; taps_ is already updated, so that press does
    // not buzz on the next call.
    if (e.failures_shown() != failures_) {
        failures_ = e.failures_shown();
        b = Buzz::failure;
    }
    return b;
}

}  // namespace tq
