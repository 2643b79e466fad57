// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the portrait design screen (1080x1920) goes on whatever the output
// is, and what else of the scene shows around it. The design screen is the
// largest rectangle of its shape inside the display's safe area (what no
// notch, rounded corner or home bar covers), centred there; the rest of the
// output shows the scene's bleed: backdrops and full-screen layers continue
// past the design screen to every edge, so no bar is ever drawn. The HUD
// keeps to the top of the safe area and the panels to its bottom, however
// tall the screen is (ScreenLayout).
//
// Drawing and pointer input share it, so a tap lands on what is drawn under
// it; the engine keeps the layout of the screen the session last reported
// (a recorded input), so hit tests in a replay are those of the recording.
// Depends on the design size only.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/scene_object.hpp"  // Vec2, Anchor

namespace tq {

inline constexpr float design_width = 1080.0f;
inline constexpr float design_height = 1920.0f;

// The display's safe-area insets, in the output's own pixels.
struct Insets {
    int top = 0, right = 0, bottom = 0, left = 0;
};

// A rectangle in design pixels.
struct DesignRect {
    float x0 = 0, y0 = 0, x1 = design_width, y1 = design_height;
    bool contains(Vec2 p) const { return p.x >= x0 && p.y >= y0 && p.x < x1 && p.y < y1; }
    bool operator==(const DesignRect&) const = default;
};

// Where a tap can be, on any screen the game fits: the design screen and
// as much again on every side (a tap past the design screen is on an
// anchored button, or on the bleed, where nothing is).
inline constexpr DesignRect tap_reach{-design_width, -design_height, 2 * design_width, 2 * design_height};

// What the core needs of the screen, in design pixels: everything that
// shows, and how far an anchored object moves from its design place.
struct ScreenLayout {
    DesignRect visible;   // the whole output
    DesignRect safe;      // the output less its insets
    float top_shift = 0;     // added to the y of objects anchored to the top (<= 0)
    float bottom_shift = 0;  // ... to the bottom (>= 0)

    float shift(Anchor a) const {
        return a == Anchor::top ? top_shift : a == Anchor::bottom ? bottom_shift : 0.0f;
    }
    bool operator==(const ScreenLayout&) const = default;
};

struct Letterbox {
    int out_w = 0, out_h = 0;        // the whole output, pixels
    int x = 0, y = 0, w = 0, h = 0;  // the design screen inside it (may be cut at a side)
    float sx = 1, sy = 1;            // output pixels per design pixel, across and down
    Insets safe;

    static Letterbox fit(int out_w, int out_h, Insets insets = {}) {
        Letterbox lb;
        lb.out_w = std::max(out_w, 1);
        lb.out_h = std::max(out_h, 1);
        // Insets that would leave no room are taken as none.
        auto side = [](int v, int room) { return std::clamp(v, 0, room); };
        lb.safe.left = side(insets.left, lb.out_w / 3);
        lb.safe.right = side(insets.right, lb.out_w / 3);
        lb.safe.top = side(insets.top, lb.out_h / 3);
        lb.safe.bottom = side(insets.bottom, lb.out_h / 3);
        const int safe_w = lb.out_w - lb.safe.left - lb.safe.right;
        const int safe_h = lb.out_h - lb.safe.top - lb.safe.bottom;
        const float s = std::min(static_cast<float>(safe_w) / design_width, static_cast<float>(safe_h) / design_height);
        lb.w = std::clamp(static_cast<int>(std::lround(design_width * s)), 1, safe_w);
        lb.h = std::clamp(static_cast<int>(std::lround(design_height * s)), 1, safe_h);
        lb.sx = static_cast<float>(lb.w) / design_width;
        lb.sy = static_cast<float>(lb.h) / design_height;
        lb.x = lb.safe.left + (safe_w - lb.w) / 2;
        lb.y = lb.safe.top + (safe_h - lb.h) / 2;
        return lb;
    }

    // Output pixel -> design pixel (may fall outside 0..1080 x 0..1920, in the bleed).
    Vec2 to_design(Vec2 px) const {
        return Vec2{(px.x - static_cast<float>(x)) / sx, (px.y - static_cast<float>(y)) / sy};
    }
    Vec2 to_output(Vec2 d) const {
        return Vec2{static_cast<float>(x) + d.x * sx, static_cast<float>(y) + d.y * sy};
    }

    ScreenLayout layout() const {
        ScreenLayout l;
        const Vec2 a = to_design(Vec2{0, 0}), b = to_design(Vec2{float(out_w), float(out_h)});
        l.visible = DesignRect{a.x, a.y, b.x, b.y};
        const Vec2 c = to_design(Vec2{float(safe.left), float(safe.top)});
        const Vec2 d = to_design(Vec2{float(out_w - safe.right), float(out_h - safe.bottom)});
        l.safe = DesignRect{c.x, c.y, d.x, d.y};
        // Whole design pixels, never into the safe area.
        l.top_shift = std::min(0.0f, std::ceil(c.y));
        l.bottom_shift = std::max(0.0f, std::floor(d.y - design_height));
        return l;
    }
};

}  // namespace tq
