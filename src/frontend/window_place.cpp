// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/window_place.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "services/prefs.hpp"

namespace tq {

namespace {

// The keys of the kept place, beside the player's progress.
constexpr std::string_view key_x = "WindowX";
constexpr std::string_view key_y = "WindowY";
constexpr std::string_view key_w = "WindowW";
constexpr std::string_view key_h = "WindowH";
constexpr std::string_view key_fullscreen = "WindowFullscreen";

long long overlap(const ScreenRect& a, const ScreenRect& b) {
    const long long w = std::min<long long>(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long long h = std::min<long long>(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

ScreenRect fit_portrait(ScreenRect usable, int title_h) {
    const int room_w = std::max(usable.w, min_window_w);
    const int room_h = std::max(usable.h - std::max(title_h, 0), min_window_h);
    // 9:16 by whole pixels: the height decides unless the width is short.
    int h = room_h;
    int w = h * 9 / 16;
    if (w > room_w) {
        w = room_w;
        h = w * 16 / 9;
    }
    w = std::max(w, min_window_w);
    h = std::max(h, min_window_h);
    const int x = usable.x + (usable.w - w) / 2;
    const int y = usable.y + std::max(title_h, 0) + (usable.h - std::max(title_h, 0) - h) / 2;
    return {x, y, w, h};
}

std::optional<WindowPlace> kept_place(const Preferences& prefs, std::span<const ScreenRect> displays, int title_h) {
    for (std::string_view k : {key_x, key_y, key_w, key_h})
        if (!prefs.has(k)) return std::nullopt;
    title_h = std::max(title_h, 0);
    WindowPlace place;
    place.rect = {prefs.get_int(key_x, 0), prefs.get_int(key_y, 0), prefs.get_int(key_w, 0), prefs.get_int(key_h, 0)};
    place.fullscreen = prefs.get_int(key_fullscreen, 0) != 0;
    ScreenRect& r = place.rect;
    if (r.w < min_window_w || r.h < min_window_h) return std::nullopt;

    // The display it is on: the one its title bar (or, with none, its top
    // edge) overlaps most. A window whose top is on no display is lost.
    const ScreenRect top{r.x, r.y - title_h, r.w, std::max(title_h, 1)};
    const ScreenRect* on = nullptr;
    long long best = 0;
    for (const ScreenRect& d : displays) {
        if (const long long o = overlap(top, d); o > best) best = o, on = &d;
    }
    if (!on) return std::nullopt;

    // Wholly on that display, title bar included.
    r.w = std::min(r.w, std::max(on->w, min_window_w));
    r.h = std::min(r.h, std::max(on->h - title_h, min_window_h));
    r.x = std::clamp(r.x, on->x, std::max(on->x, on->x + on->w - r.w));
    r.y = std::clamp(r.y, on->y + title_h, std::max(on->y + title_h, on->y + on->h - r.h));
    return place;
}

void keep_place(Preferences& prefs, const WindowPlace& place) {
    const std::array<std::pair<std::string_view, int>, 5> values{{{key_x, place.rect.x},
                                                                 {key_y, place.rect.y},
                                                                 {key_w, place.rect.w},
                                                                 {key_h, place.rect.h},
                                                                 {key_fullscreen, place.fullscreen ? 1 : 0}}};
    for (const auto& [key, value] : values) {
        // Each write is durable; an unchanged value costs nothing.
        if (prefs.has(key) && prefs.get_int(key, 0) == value) continue;
        (void)prefs.set_int(key, value);
    }
}

}  // namespace tq
