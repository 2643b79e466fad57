// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The full-screen placements' hooks, compiled for both kinds, and their
// registrations.
#include "ads/full_screen_ad.hpp"

#include "ads/ad_interstitial.hpp"
#include "ads/ad_retry.hpp"
#include "ads/ad_rewarded.hpp"
#include "engine/engine.hpp"

// Every event of the kind gets a handler (the SDK is set up as a mediation
// SDK expects); only loads and failed loads do anything.
template <class Kind>
void FullScreenAd<Kind>::on_start() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    for (const auto e : Kind::events) {
        Kind::on(*sdk, e, lifetime(), [this, e](const tq::AdEventArgs&) {
            if (e == Kind::Event::loaded) retryAttempt = 0;
            if (e == Kind::Event::load_failed) {
                retryAttempt++;
                invoke(Kind::load_op, ad_retry_delay(retryAttempt));
            }
        });
    }
    sdk->set_sdk_key(AdConfig::current().sdk_key);
    sdk->set_user_id(AdConfig::current().user_id);
    sdk->initialize();
    load();
}

template <class Kind>
void FullScreenAd<Kind>::load() {
    if (tq::AdSdk* sdk = engine().ads()) Kind::load(*sdk, adUnitId);
}

template <class Kind>
void FullScreenAd<Kind>::show() {
    tq::AdSdk* sdk = engine().ads();
    if (sdk && Kind::ready(*sdk, adUnitId)) Kind::show(*sdk, adUnitId);
}

template class FullScreenAd<InterstitialKind>;
template class FullScreenAd<RewardedKind>;

TQ_REGISTER_CLASS(AdInterstitial) {
    describe_placement(c, "ShowInterstitial", &AdInterstitial::ShowInterstitial, &AdInterstitial::LoadInterstitial);
}

TQ_REGISTER_CLASS(AdRewarded) {
    describe_placement(c, "ShowRewarded", &AdRewarded::ShowRewarded, &AdRewarded::LoadRewardedAd);
}
