// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/haptics.hpp"

#include "framework/level.hpp"
#include "session/session.hpp"

namespace tq {

Buzz HapticCues::after_frame(Session& s) {
    Engine& e = s.engine();
    if (e.scene_starts() != starts_) {
        // Components come only with a scene: found once per scene start.
        starts_ = e.scene_starts();
        fail_ = nullptr;
        fail_shown_ = false;
        for (const auto& c : e.components())
            if (const auto* l = dynamic_cast<const level::Level*>(c.get())) fail_ = l->fail;
    }
    Buzz b = Buzz::none;
    if (e.taps_delivered() != taps_) {
        taps_ = e.taps_delivered();
        b = Buzz::press;
    }
    const bool shown = fail_ && fail_->active_in_hierarchy();
    if (shown && !fail_shown_) b = Buzz::failure;
    fail_shown_ = shown;
    return b;
}

}  // namespace tq
