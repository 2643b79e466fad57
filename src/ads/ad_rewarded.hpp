// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The rewarded placement (full_screen_ad.hpp): a failed level asks it to
// show an ad; no reward is granted for watching.
#pragma once

#include "ads/full_screen_ad.hpp"

// Fits the rewarded ad calls of the SDK to FullScreenAd and defines the component that uses them.
// The template hooks each entry of events through on(), but acts only on loaded and load_failed,
// so received_reward has a handler that grants nothing. load_op is used for both registration and
// the delayed retry, which keeps the two names equal.
struct RewardedKind {
    using Event = tq::RewardedEvent;
    static constexpr Event events[] = {Event::loaded,       Event::load_failed, Event::displayed,
                                       Event::clicked,      Event::revenue_paid, Event::hidden,
                                       Event::display_failed, Event::received_reward};
    static constexpr const char* load_op = "LoadRewardedAd";
    static const std::string& unit(const AdConfig& c) { return c.rewarded_unit; }
    static void on(tq::AdSdk& s, Event e, tq::HandlerOwner o, tq::AdHandler h) {
        s.on_rewarded(e, std::move(o), std::move(h));
    }
    static void load(tq::AdSdk& s, std::string_view unit) { s.load_rewarded(unit); }
    static bool ready(tq::AdSdk& s, std::string_view unit) { return s.is_rewarded_ready(unit); }
    static void show(tq::AdSdk& s, std::string_view unit) { s.show_rewarded(unit); }
};

extern template class FullScreenAd<RewardedKind>;

class AdRewarded : public FullScreenAd<RewardedKind> {
    TQ_COMPONENT(AdRewarded);

    static inline tq::Instance<AdRewarded> instance{"AdRewarded"};

    void on_create() override { instance.register_if_none(*this); }
    void ShowRewarded() { show(); }

private:
    // A member of AdRewarded itself, so that its pointer type matches the class builder passed to
    // describe_placement; the inherited load() would not match.
    void LoadRewardedAd() { load(); }
};
