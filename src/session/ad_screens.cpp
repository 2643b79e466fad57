// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/ad_screens.hpp"

namespace tq {

AdScreens ad_screens(const SimulatedAdNetwork& ads, bool close_pressed) {
    AdScreens s;
    if (const auto& ad = ads.current_ad()) s.card = AdScreens::Card{ad->kind, ad->shown_for, ad->duration};
    s.close_pressed = close_pressed && s.card.has_value();
    for (const auto& b : ads.banners()) {
        if (!b.visible) continue;
        if (s.banner_count == AdScreens::max_banners) break;  // more would sit on one another anyway
        s.banners[s.banner_count++] = b.position;
    }
    return s;
}

}  // namespace tq
