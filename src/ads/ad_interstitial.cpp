// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "ads/ad_interstitial.hpp"

#include "ads/ad_config.hpp"
#include "ads/ad_retry.hpp"
#include "engine/engine.hpp"

using tq::InterstitialEvent;

// Keeps trying to load an interstitial for its ad unit and shows it when asked, if it is ready.
// on_start hooks the SDK's events, sets the key and user, starts the SDK and requests the first
// load. A failed load schedules LoadInterstitial again after a growing wait, and a successful one
// resets the count in retryAttempt. The other four handlers are empty.
TQ_REGISTER_CLASS(AdInterstitial) {
    c.internal("adUnitId", tq::FieldKind::text);
    c.internal("retryAttempt", tq::FieldKind::integer);
    c.op("ShowInterstitial", &AdInterstitial::ShowInterstitial);
    c.op("LoadInterstitial", &AdInterstitial::LoadInterstitial, tq::Access::private_op);
}

// Copies the ad unit, so the settings must be in force before the component is constructed.
AdInterstitial::AdInterstitial() : adUnitId(AdConfig::current().interstitial_unit) {}

void AdInterstitial::on_create() { instance.register_if_none(*this); }

void AdInterstitial::on_start() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    auto me = lifetime();
    // All handlers are registered before initialize() and the first load, so an early result is
    // not missed. Each lambda holds a bare this and is given the component's lifetime() as owner.
    sdk->on_interstitial(InterstitialEvent::loaded, me, [this](const tq::AdEventArgs& a) {
        OnInterstitialLoadedEvent(a.ad_unit_id, a.info);
    });
    sdk->on_interstitial(InterstitialEvent::load_failed, me, [this](const tq::AdEventArgs& a) {
        OnInterstitialLoadFailedEvent(a.ad_unit_id, a.error);
    });
    sdk->on_interstitial(InterstitialEvent::displayed, me, [this](const tq::AdEventArgs& a) {
        OnInterstitialDisplayedEvent(a.ad_unit_id, a.info);
    });
    sdk->on_interstitial(InterstitialEvent::clicked, me, [this](const tq::AdEventArgs& a) {
        OnInterstitialClickedEvent(a.ad_unit_id, a.info);
    });
    sdk->on_interstitial(InterstitialEvent::hidden, me, [this](const tq::AdEventArgs& a) {
        OnInterstitialHiddenEvent(a.ad_unit_id, a.info);
    });
    sdk->on_interstitial(InterstitialEvent::display_failed, me, [this](const tq::AdEventArgs& a) {
        OnInterstitialAdFailedToDisplayEvent(a.ad_unit_id, a.error, a.info);
    });
    sdk->set_sdk_key(AdConfig::current().sdk_key);
    sdk->set_user_id(AdConfig::current().user_id);
    sdk->initialize();
    LoadInterstitial();
}

void AdInterstitial::LoadInterstitial() {
    if (tq::AdSdk* sdk = engine().ads()) sdk->load_interstitial(adUnitId);
}

void AdInterstitial::ShowInterstitial() {
    tq::AdSdk* sdk = engine().ads();
    // A request that comes with no ad ready is dropped: it is neither queued nor logged.
    if (sdk && sdk->is_interstitial_ready(adUnitId)) sdk->show_interstitial(adUnitId);
}

// The next failure after a success starts again from the shortest wait.
void AdInterstitial::OnInterstitialLoadedEvent(const std::string&, const tq::AdInfo&) { retryAttempt = 0; }

void AdInterstitial::OnInterstitialLoadFailedEvent(const std::string&, const tq::AdErrorInfo&) {
    // Counted before the delay is worked out, so the first failure waits 2^1 = 2 s, the second 4 s
    // and the sixth 64 s; ad_retry_delay clamps later ones to 64 s as well.
    retryAttempt++;
    // The text must match the operation name registered above; rename both together.
    invoke("LoadInterstitial", ad_retry_delay(retryAttempt));
}

void AdInterstitial::OnInterstitialDisplayedEvent(const std::string&, const tq::AdInfo&) {}
void AdInterstitial::OnInterstitialClickedEvent(const std::string&, const tq::AdInfo&) {}
void AdInterstitial::OnInterstitialHiddenEvent(const std::string&, const tq::AdInfo&) {}
void AdInterstitial::OnInterstitialAdFailedToDisplayEvent(const std::string&, const tq::AdErrorInfo&,
                                                          const tq::AdInfo&) {}
