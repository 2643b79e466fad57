// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every scene's backdrop is drawn far enough past the design screen that a
// portrait phone or tablet, from 3:4 to 9:21, safe-area insets included,
// shows drawn art to every edge, wherever the camera goes: the art's edge
// continued (what a landscape window shows at its sides) is never needed
// there.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/view.hpp"
#include "support/headless.hpp"

namespace {

struct Screen {
    const char* name;
    int w, h;
    tq::Insets insets;
};

// Output pixels, as the page hands them over (CSS px times the pixel ratio).
const Screen screens[] = {
    {"3:4 tablet", 1536, 2048, {48, 0, 40, 0}},
    {"390x844 phone", 1170, 2532, {141, 0, 102, 0}},
    {"9:21 phone", 1080, 2520, {120, 0, 90, 0}},
    {"9:21 bare", 1080, 2520, {}},
    {"3:4 bare", 1536, 2048, {}},
};

// Whether the item's own box (the object's art as placed, not a piece of it
// continued past its edge) covers `r`.
bool covers(const tq::ViewItem& it, const tq::DesignRect& r) {
    constexpr float tol = 0.5f;
    return it.x - it.w / 2 <= r.x0 + tol && it.x + it.w / 2 >= r.x1 - tol && it.y - it.h / 2 <= r.y0 + tol &&
           it.y + it.h / 2 >= r.y1 - tol;
}

bool over_design_screen(const tq::ViewItem& it) {
    return it.x - it.w / 2 <= 0 && it.x + it.w / 2 >= tq::design_width && it.y - it.h / 2 <= 0 &&
           it.y + it.h / 2 >= tq::design_height;
}

TEST(BackdropReach, EveryPortraitScreenShowsDrawnArtToItsEdges) {
    tq::RunOptions o = tqtest::headless_options("Boot", 60);
    o.mode = tq::RunOptions::Mode::screenshot;
    o.autoplay = true;
    o.seconds = 1200;
    tq::Session s;
    ASSERT_TRUE(s.open(o, nullptr, false).ok());
    tq::View view;
    std::vector<std::string> short_of;
    std::string scene;
    int frame = 0;
    do {
        // Every sixth of a second is enough to follow each camera pan.
        if (frame++ % 10 != 0) continue;
        const tq::ScreenLayout kept = s.engine().layout();
        for (const Screen& sc : screens) {
            const tq::ScreenLayout layout = tq::Letterbox::fit(sc.w, sc.h, sc.insets).layout();
            s.engine().set_layout(layout);
            view.build(s.engine(), s.ad_screens());
            for (const tq::ViewItem& it : view.items()) {
                // Parts of a picture (its edge continued) are not its own box.
                if (it.kind != tq::ViewKind::art || it.layer != tq::ViewLayer::scene || it.on_button || it.whole_w > 0)
                    continue;
                if (it.rotation != 0 || !over_design_screen(it) || covers(it, layout.visible)) continue;
                const std::string what = s.engine().scene_name() + " " + std::string(it.object) + " (" +
                                         std::string(it.art) + ") on the " + sc.name;
                if (std::find(short_of.begin(), short_of.end(), what) == short_of.end()) {
                    short_of.push_back(what);
                    ADD_FAILURE() << what << " at " << s.engine().game_time() << " s: art " << it.x - it.w / 2
                                  << ".." << it.x + it.w / 2 << " x " << it.y - it.h / 2 << ".." << it.y + it.h / 2
                                  << ", screen " << layout.visible.x0 << ".." << layout.visible.x1 << " x "
                                  << layout.visible.y0 << ".." << layout.visible.y1;
                }
            }
        }
        s.engine().set_layout(kept);
        scene = s.engine().scene_name();
    } while (s.frame(1'000'000'000 / 60 + 1));
    EXPECT_EQ(scene, "End") << "the autoplay reached the end";
}

}  // namespace
