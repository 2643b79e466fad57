// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The ad screens of the simulated network, for the window's pointer input and
// tests: the layout and timing live in the core's view (engine/view.hpp,
// namespace adscreen); these take the network's own types.
#pragma once

#include "adnet/simulated_network.hpp"
#include "engine/view.hpp"
#include "session/ad_screens.hpp"

namespace tq::adcard {

using adscreen::banner_height;
using adscreen::banner_strip;
using adscreen::Box;
using adscreen::close_box;
using adscreen::interstitial_close_after;
using adscreen::rewarded_countdown_max;

inline AdScreens::Card card_of(const SimulatedAdNetwork::ShownAd& ad) {
    return AdScreens::Card{ad.kind, ad.shown_for, ad.duration};
}
inline double close_after(const SimulatedAdNetwork::ShownAd& ad) { return adscreen::close_after(card_of(ad)); }
inline double seconds_to_close(const SimulatedAdNetwork::ShownAd& ad) {
    return adscreen::seconds_to_close(card_of(ad));
}
inline bool can_close(const SimulatedAdNetwork::ShownAd& ad) { return adscreen::can_close(card_of(ad)); }

// Whether a design point falls on a shown banner (taps there go to the ad, not the game).
inline bool on_banner(const SimulatedAdNetwork& ads, Vec2 p) { return adscreen::on_banner(ad_screens(ads), p); }

}  // namespace tq::adcard
