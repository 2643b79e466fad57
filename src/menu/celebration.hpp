// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The end of the game: the celebration's animation starts with the scene.
#pragma once

#include "engine/registry.hpp"

class Celebration : public tq::Component {
    TQ_COMPONENT(Celebration);

    tq::AnimController* confetti = nullptr;

    void on_start() override;
};
