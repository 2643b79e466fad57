// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The rewarded placement: the interstitial's twin for rewarded ads. A failed
// level asks it to show an ad; no reward is granted for watching.
#pragma once

#include <cstdint>
#include <string>

#include "services/ad_sdk.hpp"
#include "engine/registry.hpp"

class AdRewarded : public tq::Component {
    TQ_COMPONENT(AdRewarded);

    static inline tq::Instance<AdRewarded> instance{"AdRewarded"};

    std::string adUnitId;
    std::int32_t retryAttempt = 0;

    AdRewarded();
    void on_create() override;
    void on_start() override;

    void ShowRewarded();

private:
    void LoadRewardedAd();
    void OnRewardedAdLoadedEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const tq::AdErrorInfo& errorInfo);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnRewardedAdClickedEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnRewardedAdHiddenEvent(const std::string& adUnitId, const tq::AdInfo& adInfo);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const tq::AdErrorInfo& errorInfo,
                                          const tq::AdInfo& adInfo);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const tq::AdReward& reward,
                                         const tq::AdInfo& adInfo);
};
