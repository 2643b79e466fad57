// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The on-screen sound switch of the menu and of every level's corner. A tap
// flips the stored "Muted" preference, the same one the M key flips in a
// window; the window's mixer follows the preference. The switch shows the
// crossed-out speaker (`off`, a child of the button) while sound is off.
#pragma once

#include "engine/registry.hpp"

class SoundToggle : public tq::Component {
    TQ_COMPONENT(SoundToggle);

    static constexpr const char* muted_key = "Muted";

    tq::SceneObject* off = nullptr;

    void on_start() override;
    void on_frame() override;
    void ToggleSound();
};
