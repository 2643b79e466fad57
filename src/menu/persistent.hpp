// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The fade curtain and the background music live in the Boot scene, which
// runs once per game: both keep their objects across every later load, so
// the music plays on through level changes without restarting.
#pragma once

#include "engine/registry.hpp"

class SceneChanger : public tq::Component {
    TQ_COMPONENT(SceneChanger);

    static inline tq::Instance<SceneChanger> instance{"SceneChanger"};

    tq::AnimController* darkImage = nullptr;

    void on_create() override;
    void on_start() override;
};

class BgMusic : public tq::Component {
    TQ_COMPONENT(BgMusic);

    void on_create() override;
};
