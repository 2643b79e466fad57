// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "sound/sound_toggle.hpp"

#include "engine/engine.hpp"

TQ_REGISTER_CLASS(SoundToggle) {
    c.field("off", &SoundToggle::off);
    c.op("ToggleSound", &SoundToggle::ToggleSound);
}

// The picture follows the preference, whoever changed it (a tap or the M key).
void SoundToggle::on_start() { on_frame(); }

void SoundToggle::on_frame() {
    const bool muted = engine().pref(muted_key, 0) != 0;
    if (off->active_self() != muted) off->set_active(muted);
}

void SoundToggle::ToggleSound() {
    engine().set_pref(muted_key, engine().pref(muted_key, 0) != 0 ? 0 : 1);
    on_frame();
}
