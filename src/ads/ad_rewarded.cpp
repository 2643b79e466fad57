// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "ads/ad_rewarded.hpp"

#include "ads/ad_config.hpp"
#include "ads/ad_retry.hpp"
#include "engine/engine.hpp"

using tq::RewardedEvent;

// Loads a rewarded ad for its ad unit, retries failed loads and shows the ad when asked, if it is
// ready. on_start hooks eight SDK events, sets the key and user, starts the SDK and requests the
// first load. Control then returns through the events: a failure schedules LoadRewardedAd after a
// wait that grows with retryAttempt, and a success clears that count. The remaining handlers are
// empty, the reward one included, so watching an ad changes nothing here.
TQ_REGISTER_CLASS(AdRewarded) {
    c.internal("adUnitId", tq::FieldKind::text);
    c.internal("retryAttempt", tq::FieldKind::integer);
    c.op("ShowRewarded", &AdRewarded::ShowRewarded);
    c.op("LoadRewardedAd", &AdRewarded::LoadRewardedAd, tq::Access::private_op);
}

// The ad unit is fixed at construction; a later set_current does not reach it.
AdRewarded::AdRewarded() : adUnitId(AdConfig::current().rewarded_unit) {}

void AdRewarded::on_create() { instance.register_if_none(*this); }

void AdRewarded::on_start() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    auto me = lifetime();
    // Handlers come first, then the key and user, then initialize(), then the load, so that no
    // event of the first load arrives unhandled. lifetime() is the owner of each lambda because
    // they capture a bare this.
    sdk->on_rewarded(RewardedEvent::loaded, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdLoadedEvent(a.ad_unit_id, a.info);
    });
    sdk->on_rewarded(RewardedEvent::load_failed, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdLoadFailedEvent(a.ad_unit_id, a.error);
    });
    sdk->on_rewarded(RewardedEvent::displayed, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdDisplayedEvent(a.ad_unit_id, a.info);
    });
    sdk->on_rewarded(RewardedEvent::clicked, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdClickedEvent(a.ad_unit_id, a.info);
    });
    sdk->on_rewarded(RewardedEvent::revenue_paid, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdRevenuePaidEvent(a.ad_unit_id, a.info);
    });
    sdk->on_rewarded(RewardedEvent::hidden, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdHiddenEvent(a.ad_unit_id, a.info);
    });
    sdk->on_rewarded(RewardedEvent::display_failed, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdFailedToDisplayEvent(a.ad_unit_id, a.error, a.info);
    });
    sdk->on_rewarded(RewardedEvent::received_reward, me, [this](const tq::AdEventArgs& a) {
        OnRewardedAdReceivedRewardEvent(a.ad_unit_id, a.reward, a.info);
    });
    sdk->set_sdk_key(AdConfig::current().sdk_key);
    sdk->set_user_id(AdConfig::current().user_id);
    sdk->initialize();
    LoadRewardedAd();
}

void AdRewarded::LoadRewardedAd() {
    if (tq::AdSdk* sdk = engine().ads()) sdk->load_rewarded(adUnitId);
}

void AdRewarded::ShowRewarded() {
    tq::AdSdk* sdk = engine().ads();
    // Without an SDK or a ready ad the request is dropped silently, and no load is started from
    // here.
    if (sdk && sdk->is_rewarded_ready(adUnitId)) sdk->show_rewarded(adUnitId);
}

// Clears the count so that a later failure waits 2 s again, not the longer wait reached before.
void AdRewarded::OnRewardedAdLoadedEvent(const std::string&, const tq::AdInfo&) { retryAttempt = 0; }

void AdRewarded::OnRewardedAdLoadFailedEvent(const std::string&, const tq::AdErrorInfo&) {
    // The increment comes first, so the count is at least 1 after a failure: three failures in a
    // row wait 2, 4 and 8 s, and from the sixth on the wait stays at 64 s.
    retryAttempt++;
    // invoke finds the operation by this name, so it must stay equal to the one registered above.
    invoke("LoadRewardedAd", ad_retry_delay(retryAttempt));
}

void AdRewarded::OnRewardedAdDisplayedEvent(const std::string&, const tq::AdInfo&) {}
void AdRewarded::OnRewardedAdClickedEvent(const std::string&, const tq::AdInfo&) {}
void AdRewarded::OnRewardedAdRevenuePaidEvent(const std::string&, const tq::AdInfo&) {}
void AdRewarded::OnRewardedAdHiddenEvent(const std::string&, const tq::AdInfo&) {}
void AdRewarded::OnRewardedAdFailedToDisplayEvent(const std::string&, const tq::AdErrorInfo&, const tq::AdInfo&) {}
void AdRewarded::OnRewardedAdReceivedRewardEvent(const std::string&, const tq::AdReward&, const tq::AdInfo&) {}
