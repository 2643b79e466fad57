// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the window opens. The first time: the largest portrait (9:16) window
// that fits the usable area of the display it opens on (the screen less its
// panels and docks), title bar included, centred there. After that: the size,
// place and full-screen state it was closed in, kept in the preferences
// store, as long as the place still lies on one of the displays present (a
// laptop taken away from its second screen opens on the first again).
//
// Plain arithmetic over rectangles: the window (window.cpp) asks SDL for the
// displays and the title bar's height, and moves nothing itself here.
#pragma once

#include <optional>
#include <span>

namespace tq {

class Preferences;

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct WindowPlace {
    ScreenRect rect;  // the window's inside, in screen coordinates
    bool fullscreen = false;
    bool operator==(const WindowPlace&) const = default;
};

// The smallest window the game allows (a 9:16 thumbnail).
inline constexpr int min_window_w = 90;
inline constexpr int min_window_h = 160;

// The largest 9:16 inside of a window whose title bar is `title_h` high,
// centred in `usable`: nothing of it, title bar included, leaves that area.
ScreenRect fit_portrait(ScreenRect usable, int title_h);

// The place kept in `prefs`, if one is kept whole and still lies on one of
// `displays` (usable areas): its title bar at least partly on a display and
// its size no larger than that display. A kept place that no longer fits is
// shrunk to fit the display it is on, or forgotten when it is on none.
std::optional<WindowPlace> kept_place(const Preferences& prefs, std::span<const ScreenRect> displays, int title_h);

// Keeps `place` for the next start (the store's writes; nothing traced).
void keep_place(Preferences& prefs, const WindowPlace& place);

}  // namespace tq
