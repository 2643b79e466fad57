// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// A self-contained ad start-up: its own SDK key and ad units, one
// interstitial and one rewarded ad loaded at start, the rewarded ad's events
// logged, and show requests that warn when nothing is ready.
#pragma once

#include <string>

#include "services/ad_sdk.hpp"
#include "engine/registry.hpp"

class AdInit : public tq::Component {
    TQ_COMPONENT(AdInit);

    static inline tq::Instance<AdInit> instance{"AdInit"};

    void on_create() override;
    void on_start() override;

    void ShowInterstitialAd();
    void ShowRewardedAd();

private:
    void LoadInterstitialAd();
    void LoadRewardedAd();
    void OnRewardedAdLoaded(const std::string& adUnitId);
    void OnRewardedAdDisplayed(const std::string& adUnitId);
    void OnRewardedAdClicked(const std::string& adUnitId);
    void OnRewardedAdHidden(const std::string& adUnitId);
    void info(const char* line, const std::string& adUnitId);
};
