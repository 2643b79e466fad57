// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the window opens: the largest portrait window on the display at
// first, and afterwards the kept place, brought back onto a display present.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/window_place.hpp"
#include "services/prefs.hpp"

namespace {

using tq::ScreenRect;

// One row for fit_portrait. The wanted rectangle leaves out the title bar, so where the height
// decides, its y is the top of the usable area plus title_h.
struct FitCase {
    const char* what;
    ScreenRect usable;
    int title_h;
    ScreenRect want;
};

// The expected sizes are 9:16 and centred, with fractions dropped: 736 high less a 30 title bar
// leaves 706, 706 * 9 / 16 gives 397, and (1366 - 397) / 2 gives x 484.
TEST(WindowPlace, FirstOpeningIsTheLargestPortraitWindowInTheUsableArea) {
    const FitCase cases[] = {
        {"a 1366x768 laptop, no window manager", {0, 0, 1366, 768}, 0, {467, 0, 432, 768}},
        {"the same with a 32 px top panel and a 30 px title bar", {0, 32, 1366, 736}, 30, {484, 62, 397, 706}},
        {"a 1080x1920 portrait screen", {0, 0, 1080, 1920}, 0, {0, 0, 1080, 1920}},
        {"a narrow, tall area: the width decides", {0, 0, 400, 1920}, 0, {0, 604, 400, 711}},
        {"a second display to the right", {1920, 0, 1280, 1024}, 24, {2279, 24, 562, 1000}},
        {"an area smaller than the smallest window", {0, 0, 50, 50}, 0, {-20, -55, 90, 160}},
    };
    for (const FitCase& c : cases) {
        const ScreenRect got = tq::fit_portrait(c.usable, c.title_h);
        EXPECT_EQ(got, c.want) << c.what << ": " << got.x << "," << got.y << " " << got.w << "x" << got.h;
        // The 50x50 area is left out here because its wanted window, 90x160 at -20,-55, overhangs
        // on every side.
        if (c.usable.w >= tq::min_window_w && c.usable.h >= tq::min_window_h) {
            EXPECT_GE(got.y - c.title_h, c.usable.y) << c.what << ": title bar off the top";
            EXPECT_LE(got.y + got.h, c.usable.y + c.usable.h) << c.what;
            EXPECT_LE(got.x + got.w, c.usable.x + c.usable.w) << c.what;
        }
    }
}

struct KeptCase {
    const char* what;
    ScreenRect kept;
    bool fullscreen;
    // When false, the place must be rejected and want is not compared.
    bool want_some;
    ScreenRect want;
};

// A place still touching a display is moved or shrunk to fit it: x 3000 with width 400 would end
// at 3400, past the right edge at 3286, so x becomes 2886.
TEST(WindowPlace, AKeptPlaceComesBackOnADisplayPresent) {
    const std::vector<ScreenRect> displays{{0, 0, 1366, 768}, {1366, 0, 1920, 1080}};
    const KeptCase cases[] = {
        {"where it was left", {100, 120, 300, 533}, false, true, {100, 120, 300, 533}},
        {"full screen on the second display", {1500, 100, 600, 1000}, true, true, {1500, 80, 600, 1000}},
        {"partly past the right edge of the second display", {3000, 50, 400, 700}, false, true, {2886, 50, 400, 700}},
        {"taller than the laptop it is on", {10, 40, 500, 1200}, false, true, {10, 20, 500, 748}},
        {"on a display that has gone", {4000, 0, 400, 700}, false, false, {}},
        {"above every display", {100, -900, 400, 700}, false, false, {}},
        {"smaller than the smallest window", {100, 100, 20, 20}, false, false, {}},
    };
    for (const KeptCase& c : cases) {
        // Fresh preferences for each row, so a rejected place cannot be hidden by one kept
        // earlier.
        tq::MemoryPreferences prefs;
        tq::keep_place(prefs, {c.kept, c.fullscreen});
        // The 20 stays free at the top of the display, which is why the 1200 high window on the
        // 768 high laptop comes back 748 high at y 20.
        const auto got = tq::kept_place(prefs, displays, 20);
        ASSERT_EQ(got.has_value(), c.want_some) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->rect, c.want) << c.what << ": " << got->rect.x << "," << got->rect.y << " " << got->rect.w
                                     << "x" << got->rect.h;
        EXPECT_EQ(got->fullscreen, c.fullscreen) << c.what;
    }
}

TEST(WindowPlace, NothingKeptOpensAsNew) {
    tq::MemoryPreferences prefs;
    // Only one of the stored values is present, and it must not be combined with defaults into a
    // rectangle.
    ASSERT_TRUE(prefs.set_int("WindowX", 5).ok());
    const std::vector<ScreenRect> displays{{0, 0, 1366, 768}};
    EXPECT_FALSE(tq::kept_place(prefs, displays, 0)) << "a place kept in part is no place";
}

}  // namespace
