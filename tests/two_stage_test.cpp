// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Levels 12 to 16: the winning first choice requests a second interstitial
// and opens the second panel at its level's time; a loss in either stage
// restarts the whole level, countdown first.
#include "support/headless.hpp"

namespace {

struct Level {
    const char* scene;
    const char* win1;
    const char* win2;
    const char* lose2;
    double panel2_after;  // seconds from the winning first tap
};

const Level levels[] = {
    {"Level12", "Bucket", "Lens", "Match", 11},
    {"Level13", "Ice", "Throw", "Catapault", 14},
    {"Level14", "Fly", "Pray", "Bomb", 15},
    {"Level15", "Torch", "Gem", "Coin", 11},
    {"Level16", "Stone", "Meat", "Coin", 13},
};

TEST(TwoStage, SecondPanelOpensAtItsTimeAfterASecondInterstitialRequest) {
    for (int fps : {60, 64}) {
        for (const Level& lv : levels) {
            tq::RunOptions o = tqtest::headless_options(lv.scene, fps);
            o.choose = {lv.win1};
            o.seconds = 40;
            tqtest::RunResult r = tqtest::run(o);
            std::string what = std::string(lv.scene) + " @" + std::to_string(fps);
            auto taps = r.tap_times();
            ASSERT_EQ(taps.size(), 1u) << what;
            auto panel2 = r.first({{"ev", "show"}, {"obj", "btnPanel2"}});
            ASSERT_TRUE(panel2) << what;
            EXPECT_NEAR((*panel2)["t"].get<double>() - taps[0], lv.panel2_after, 1.0 / fps + 1e-6) << what;
            EXPECT_EQ(r.find({{"ev", "ad"}, {"call", "interstitial_ready"}}).size(), 2u) << what;
        }
    }
}

TEST(TwoStage, ALossInTheSecondStageRestartsTheWholeLevel) {
    for (const Level& lv : levels) {
        tq::RunOptions o = tqtest::headless_options(lv.scene, 60);
        o.choose = {lv.win1, lv.lose2, lv.win1};  // the last tap shows the first panel came back
        o.seconds = 60;
        tqtest::RunResult r = tqtest::run(o);
        std::string what = lv.scene;
        auto starts = r.find({{"ev", "scene_start"}, {"name", lv.scene}});
        ASSERT_EQ(starts.size(), 2u) << what << ": the level restarts";
        double restart = starts[1]["t"].get<double>();
        // The reloaded level counts down again and shows its first panel.
        bool first_panel_again = false;
        for (auto& l : r.find({{"ev", "show"}, {"obj", "btnPanel"}}))
            if (l["t"].get<double>() > restart + 2.9) first_panel_again = true;
        EXPECT_TRUE(first_panel_again) << what;
        EXPECT_EQ(r.find({{"ev", "show"}, {"obj", "fail"}}).size(), 1u) << what;
    }
}

}  // namespace
