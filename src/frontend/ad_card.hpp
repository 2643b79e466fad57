// The ad screens the simulated network puts up, as the player sees them: a
// full-screen card over the game with a close button, and banner strips.
// Layout and timing only (design pixels, real seconds); the renderer draws
// them and the pointer input closes the card.
//
// Interstitial: the close "X" works 2 s after the card appears.
// Rewarded: a countdown runs to the close button; it ends 5 s in, or a second
// before the network would end the ad on its own, whichever comes first.
#pragma once

#include <algorithm>
#include <optional>

#include "adnet/simulated_network.hpp"
#include "platform/engine.hpp"

namespace tq::adcard {

struct Box {
    float x, y, w, h;  // top-left corner and size, design pixels
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

inline constexpr double interstitial_close_after = 2.0;
inline constexpr double rewarded_countdown_max = 5.0;

// Real seconds from the card's appearance until its close button works.
inline double close_after(const SimulatedAdNetwork::ShownAd& ad) {
    if (ad.kind == AdKind::interstitial) return interstitial_close_after;
    return std::clamp(ad.duration - 1.0, 0.0, rewarded_countdown_max);
}
inline double seconds_to_close(const SimulatedAdNetwork::ShownAd& ad) {
    return std::max(0.0, close_after(ad) - ad.shown_for);
}
inline bool can_close(const SimulatedAdNetwork::ShownAd& ad) { return ad.shown_for >= close_after(ad); }

// The close button, top right of the card.
inline constexpr Box close_box{1080 - 40 - 130, 60, 130, 130};

// Banners: a strip across the whole width, at the top or the bottom.
inline constexpr float banner_height = 150;
inline Box banner_strip(BannerPosition pos) {
    return pos == BannerPosition::top_center ? Box{0, 0, design_width, banner_height}
                                             : Box{0, design_height - banner_height, design_width, banner_height};
}

// Whether a design point falls on a shown banner (taps there go to the ad, not the game).
inline bool on_banner(const SimulatedAdNetwork& ads, Vec2 p) {
    for (const auto& b : ads.banners())
        if (b.visible && banner_strip(b.position).contains(p)) return true;
    return false;
}

}  // namespace tq::adcard
