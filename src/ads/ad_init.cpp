// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "ads/ad_init.hpp"

#include "ads/ad_config.hpp"
#include "engine/engine.hpp"

using tq::ShortRewardedEvent;

// Runs one interstitial and one rewarded ad on ad units and an SDK key of their own. on_start sets
// the key, starts the SDK, hooks four rewarded events to handlers that only log, and requests the
// first load of both ads. The show operations ask the SDK whether an ad is ready at that moment,
// since no readiness is kept here. Without an ad SDK, on_start and the load and show operations do
// nothing.
TQ_REGISTER_CLASS(AdInit) {
    c.op("ShowInterstitialAd", &AdInit::ShowInterstitialAd);
    c.op("ShowRewardedAd", &AdInit::ShowRewardedAd);
    c.op("LoadInterstitialAd", &AdInit::LoadInterstitialAd, tq::Access::private_op);
    c.op("LoadRewardedAd", &AdInit::LoadRewardedAd, tq::Access::private_op);
}

void AdInit::on_create() { instance.register_if_none(*this); }

void AdInit::on_start() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    auto me = lifetime();
    sdk->on_initialized(me, [](const tq::SdkConfiguration&) {});
    // This key is checked to differ from the sdk_key that the other placements set.
    sdk->set_sdk_key(AdConfig::current().init_sdk_key);
    sdk->initialize();
    // The rewarded handlers go in before the loads below, so the loaded event of the first ad
    // finds its handler.
    sdk->on_rewarded_short(ShortRewardedEvent::loaded, me, [this](const std::string& u) { OnRewardedAdLoaded(u); });
    sdk->on_rewarded_short(ShortRewardedEvent::displayed, me,
                           [this](const std::string& u) { OnRewardedAdDisplayed(u); });
    sdk->on_rewarded_short(ShortRewardedEvent::clicked, me, [this](const std::string& u) { OnRewardedAdClicked(u); });
    sdk->on_rewarded_short(ShortRewardedEvent::hidden, me, [this](const std::string& u) { OnRewardedAdHidden(u); });
    LoadInterstitialAd();
    LoadRewardedAd();
}

void AdInit::LoadInterstitialAd() {
    // The unit is looked up at each call, not copied at construction, so a later set_current
    // applies from the next load.
    if (tq::AdSdk* sdk = engine().ads()) sdk->load_interstitial(AdConfig::current().init_interstitial_unit);
}

void AdInit::LoadRewardedAd() {
    if (tq::AdSdk* sdk = engine().ads()) sdk->load_rewarded(AdConfig::current().init_rewarded_unit);
}

void AdInit::ShowInterstitialAd() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    const std::string& unit = AdConfig::current().init_interstitial_unit;
    if (sdk->is_interstitial_ready(unit)) {
        sdk->show_interstitial(unit);
    } else {
        engine().log(tq::LogLevel::warning, "Interstitial ad is not ready. Make sure to load it before showing.");
    }
    // Runs on both paths: after a show it requests the next ad, and after the warning it tries
    // again for the one that was missing.
    LoadInterstitialAd();
}

void AdInit::ShowRewardedAd() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    const std::string& unit = AdConfig::current().init_rewarded_unit;
    if (sdk->is_rewarded_ready(unit)) {
        sdk->show_rewarded(unit);
        // Leaves without a new load. The next one is requested when a later call finds nothing
        // ready, and that call shows no ad.
        return;
    }
    engine().log(tq::LogLevel::warning, "Rewarded ad is not ready. Make sure to load it before showing.");
    LoadRewardedAd();
}

void AdInit::info(const char* line, const std::string& adUnitId) {
    engine().log(tq::LogLevel::info, std::string(line) + adUnitId);
}

void AdInit::OnRewardedAdLoaded(const std::string& u) { info("Rewarded ad loaded: ", u); }
void AdInit::OnRewardedAdDisplayed(const std::string& u) { info("Rewarded ad displayed: ", u); }
void AdInit::OnRewardedAdClicked(const std::string& u) { info("Rewarded ad clicked: ", u); }
void AdInit::OnRewardedAdHidden(const std::string& u) { info("Rewarded ad hidden: ", u); }
