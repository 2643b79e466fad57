// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// SVG art rasterised with SDL_image, whole or in horizontal bands. A band is
// the same picture with its root element's viewBox cut to the band's rows,
// drawn at exactly the scale of the whole picture (the rasteriser flattens
// curves by that scale), so that several threads can share one large
// picture and the bands put together give the picture drawn whole (an edge
// may round one step of anti-aliasing apart, never a seam). Pictures whose root element this cannot cut safely (no plain
// width and height, units, an aspect ratio of its own) are drawn whole.
//
// Every function here is safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/raster/raster_file.hpp"

namespace tq::raster {

// The version of what draws the pixels: this unit's band scheme and the
// SDL_image library actually loaded. Cached pictures of another version are
// drawn anew.
std::uint32_t rasteriser_version();

// How a picture asked for at w x h is drawn.
struct SvgPlan {
    int out_w = 0, out_h = 0;  // the pixel size SDL_image gives for w x h
    bool bandable = false;
    // When bandable: the root element without its size attributes, and where the rest begins.
    std::string head;
    std::size_t body_at = 0;
    double vx = 0, vy = 0, vw = 0, vh = 0;  // viewBox
    double img_w = 0, img_h = 0;            // width, height
    float scale = 1;
    // A band is drawn asking SDL_image for `ask_w` pixels across a root
    // element `band_w` wide: that gives exactly `scale`.
    int ask_w = 0;
    std::string band_w;
};

// Plans a picture; out_w == 0 when the SVG's root element cannot be read
// (then only rasterise_whole can say whether it is drawable).
SvgPlan plan_svg(std::string_view svg, int w, int h);

// The picture drawn whole, as SDL_image draws it for w x h; false when the SVG is not usable.
bool rasterise_whole(std::string_view svg, int w, int h, Pixels& out);

// Rows [row0, row1) of the planned picture, written to `dst` (out_w pixels
// a row, row0's row first). False when SDL_image could not draw it.
bool rasterise_band(std::string_view svg, const SvgPlan& plan, int row0, int row1, std::uint32_t* dst);

// A finished picture put in the order its texture takes: opaque pictures
// stay 32-bit ARGB (drawn as RGB888, without alpha); others become ABGR8888,
// SDL_image's own order, which SDL blends exactly as it always has for the
// surfaces SDL_image makes.
void to_texture_order(Pixels& px);

// Whether every pixel is fully opaque.
bool all_opaque(const std::uint32_t* argb, std::size_t n);

}  // namespace tq::raster
