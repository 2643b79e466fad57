// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The interstitial placement: sets the SDK up, keeps one interstitial loaded
// for its ad unit (failed loads are retried after 2, 4, 8 ... 64 s), and shows
// it when a level asks and it is ready.
#pragma once

#include <cstdint>
#include <string>

#include "services/ad_sdk.hpp"
#include "engine/registry.hpp"

class AdInterstitial : public tq::Component {
    TQ_COMPONENT(AdInterstitial);

    static inline tq::Instance<AdInterstitial> instance{"AdInterstitial"};

    std::string adUnitId;
    std::int32_t retryAttempt = 0;

    AdInterstitial();
    void on_create() override;
    void on_start() override;

    void ShowInterstitial();

private:
    void LoadInterstitial();
    void OnInterstitialLoadedEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const tq::AdErrorInfo& errorInfo);
    void OnInterstitialDisplayedEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnInterstitialClickedEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnInterstitialHiddenEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId, const tq::AdErrorInfo& errorInfo,
                                              const tq::AdInfo& adInfo);
};
