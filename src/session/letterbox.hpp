// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The portrait design screen (1080x1920) fitted into whatever the output is:
// the largest whole-pixel rectangle of the right shape, centred, with black
// bars on the two other sides. Drawing and pointer input share it, so a tap
// lands on what is drawn under it.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace tq {

struct Letterbox {
    int out_w = 0, out_h = 0;     // the whole output, pixels
    int x = 0, y = 0, w = 0, h = 0;  // the game's rectangle inside it
    float sx = 1, sy = 1;         // output pixels per design pixel, across and down

    static Letterbox fit(int out_w, int out_h) {
        Letterbox lb;
        lb.out_w = std::max(out_w, 1);
        lb.out_h = std::max(out_h, 1);
        const float s = std::min(static_cast<float>(lb.out_w) / design_width,
                                 static_cast<float>(lb.out_h) / design_height);
        lb.w = std::clamp(static_cast<int>(std::lround(design_width * s)), 1, lb.out_w);
        lb.h = std::clamp(static_cast<int>(std::lround(design_height * s)), 1, lb.out_h);
        lb.sx = static_cast<float>(lb.w) / design_width;
        lb.sy = static_cast<float>(lb.h) / design_height;
        lb.x = (lb.out_w - lb.w) / 2;
        lb.y = (lb.out_h - lb.h) / 2;
        return lb;
    }

    // Output pixel -> design pixel (may fall outside 0..1080 x 0..1920 in the bars).
    Vec2 to_design(Vec2 px) const {
        return Vec2{(px.x - static_cast<float>(x)) / sx, (px.y - static_cast<float>(y)) / sy};
    }
    Vec2 to_output(Vec2 d) const {
        return Vec2{static_cast<float>(x) + d.x * sx, static_cast<float>(y) + d.y * sy};
    }
    // Whether a design point is on the game's screen rather than in a bar.
    static bool on_screen(Vec2 d) { return d.x >= 0 && d.y >= 0 && d.x < design_width && d.y < design_height; }
};

}  // namespace tq
