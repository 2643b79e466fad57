// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The interstitial placement (full_screen_ad.hpp): shown when a level's
// choice panel appears.
#pragma once

#include "ads/full_screen_ad.hpp"

// Supplies the interstitial side of FullScreenAd and the component built on it. The template's
// on_start walks events and hooks each through on(), while its load and show go through the
// functions of the same name here. load_op serves both as the registered operation name and as the
// target of the delayed retry, so the two cannot drift apart.
struct InterstitialKind {
    using Event = tq::InterstitialEvent;
    static constexpr Event events[] = {Event::loaded, Event::load_failed, Event::displayed,
                                       Event::clicked, Event::hidden,      Event::display_failed};
    static constexpr const char* load_op = "LoadInterstitial";
    static const std::string& unit(const AdConfig& c) { return c.interstitial_unit; }
    static void on(tq::AdSdk& s, Event e, tq::HandlerOwner o, tq::AdHandler h) {
        s.on_interstitial(e, std::move(o), std::move(h));
    }
    static void load(tq::AdSdk& s, std::string_view unit) { s.load_interstitial(unit); }
    static bool ready(tq::AdSdk& s, std::string_view unit) { return s.is_interstitial_ready(unit); }
    static void show(tq::AdSdk& s, std::string_view unit) { s.show_interstitial(unit); }
};

extern template class FullScreenAd<InterstitialKind>;

class AdInterstitial : public FullScreenAd<InterstitialKind> {
    TQ_COMPONENT(AdInterstitial);

    static inline tq::Instance<AdInterstitial> instance{"AdInterstitial"};

    void on_create() override { instance.register_if_none(*this); }
    void ShowInterstitial() { show(); }

private:
    // Wraps load() because describe_placement needs a pointer to a member of AdInterstitial
    // itself; a pointer to the inherited load() would have the base class's type.
    void LoadInterstitial() { load(); }
};
