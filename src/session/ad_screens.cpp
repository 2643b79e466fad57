// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/ad_screens.hpp"

#include "services/text_catalog.hpp"

namespace tq {

// Turns the ad network's state and the catalogue's texts into plain values for a view to draw.
// ad_screens() takes a snapshot of the current ad and the visible banners, so it has to be called
// again as they change; ad_words() looks each word up by id.
AdScreens ad_screens(const SimulatedAdNetwork& ads, bool close_pressed) {
    AdScreens s;
    if (const auto& ad = ads.current_ad()) s.card = AdScreens::Card{ad->kind, ad->shown_for, ad->duration};
    // A press counts only while there is a card to close.
    s.close_pressed = close_pressed && s.card.has_value();
    for (const auto& b : ads.banners()) {
        if (!b.visible) continue;
        // Also keeps the index below within `banners`.
        if (s.banner_count == AdScreens::max_banners) break;  // more would sit on one another anyway
        s.banners[s.banner_count++] = b.position;
    }
    return s;
}

AdWords ad_words(const TextCatalog& texts) {
    // Returns a view without a copy: into the catalogue, or at a literal, which lasts for the
    // whole run.
    auto tr = [&](std::string_view id, const char* en) -> std::string_view {
        const std::string* t = texts.find(id);
        return t ? std::string_view(*t) : std::string_view(en);
    };
    AdWords w;
    w.badge = tr("ad.badge", "Ad");
    w.banner = tr("ad.banner", "Simulated banner");
    w.heading = tr("ad.heading", "Advertisement");
    w.network = tr("ad.network", "Simulated network");
    w.rewarded = tr("ad.rewarded", "Rewarded ad");
    w.rewarded_hint = tr("ad.rewardedHint", "Watch it through to keep your reward");
    w.interstitial = tr("ad.interstitial", "Interstitial ad");
    w.interstitial_hint = tr("ad.interstitialHint", "The game goes on when this closes");
    return w;
}

}  // namespace tq
