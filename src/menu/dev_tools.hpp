// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The menu's developer drawer (banner on/off, interstitial, rewarded): hidden
// from players, shown when the game runs with --dev. Its buttons stay bound
// to the ad operations either way.
#pragma once

#include "engine/registry.hpp"

class DevTools : public tq::Component {
    TQ_COMPONENT(DevTools);

    tq::SceneObject* drawer = nullptr;

    void on_create() override;
};
