// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The banner placement: once the SDK says it is ready, a banner is made at
// the top centre on opaque black and hidden at once; ShowBanner and
// HideBanner show and hide it. No game code calls them; the menu's ads
// drawer does.
#pragma once

#include <string>

#include "services/ad_sdk.hpp"
#include "engine/registry.hpp"

class AdBanner : public tq::Component {
    TQ_COMPONENT(AdBanner);

    static inline tq::Instance<AdBanner> instance{"AdBanner"};

    std::string bannerAdUnitId;

    AdBanner();
    void on_create() override;
    void on_start() override;

    void ShowBanner();
    void HideBanner();

private:
    void OnSdkInitialized(const tq::SdkConfiguration& configuration);
};
