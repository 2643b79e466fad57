// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What every level does alike, shown on level 1: the countdown and its first
// panel, one sequence per tap, and a restart that starts the visit again.
#include "support/headless.hpp"
#include "support/scene_variant.hpp"

namespace {

using tqtest::Line;

tqtest::RunResult run_level1(float panel_time, int fps, bool panel_shown_at_load, double seconds) {
    nlohmann::json doc = tqtest::read_scene("Level1");
    tqtest::component_of(doc, "Lvl_1")["fields"]["panelTime"] = panel_time;
    (*tqtest::object_of(doc["objects"], "btnPanel"))["active"] = panel_shown_at_load;
    tq::RunOptions o = tqtest::headless_options("Level1", fps);
    o.extra_scene_dirs.insert(o.extra_scene_dirs.begin(), tqtest::write_variant("Level1", doc));
    o.seconds = seconds;
    return tqtest::run(o);
}

TEST(Countdown, PanelAndInterstitialComeWhenTheCountdownIsSpent) {
    struct Row {
        float panel_time;
        int fps;
        std::int64_t shown_frame;  // the frame whose countdown reaches 0 or less
    };
    for (Row r : {Row{0, 60, 1}, Row{-2, 60, 1}, Row{3, 64, 192}, Row{0.5f, 64, 32}, Row{3, 60, 181}}) {
        tqtest::RunResult res = run_level1(r.panel_time, r.fps, false, 6);
        auto shown = res.first({{"ev", "show"}, {"obj", "btnPanel"}});
        ASSERT_TRUE(shown) << r.panel_time << "@" << r.fps;
        EXPECT_EQ((*shown)["frame"], r.shown_frame) << r.panel_time << "@" << r.fps;
        auto request = res.first({{"ev", "ad"}, {"call", "interstitial_ready"}});
        ASSERT_TRUE(request);
        EXPECT_EQ((*request)["frame"], r.shown_frame) << "requested in the frame the panel shows";
        EXPECT_EQ(res.find({{"ev", "ad"}, {"call", "interstitial_ready"}}).size(), 1u) << "counting stops";
    }
}

TEST(Countdown, APanelShownAtLoadIsHiddenOnTheFirstFrame) {
    tqtest::RunResult res = run_level1(3, 60, true, 1);
    auto hidden = res.first({{"ev", "hide"}, {"obj", "btnPanel"}});
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["frame"], 1);
    EXPECT_FALSE(res.first({{"ev", "show"}, {"obj", "btnPanel"}}));
}

TEST(ChoiceLaunch, OneTapStartsOneSequenceAndThePanelNeverComesBack) {
    // Both choices are asked for; the first tap hides the panel, so the
    // second choice finds no shown button and never runs.
    tq::RunOptions o = tqtest::headless_options("Level1", 60);
    o.choose = {"Bomb", "Drill"};
    o.seconds = 30;
    tqtest::RunResult res = tqtest::run(o);
    EXPECT_EQ(res.tap_times().size(), 1u);
    EXPECT_FALSE(res.first({{"ev", "param"}, {"obj", "player"}, {"param", "drill"}}));
    EXPECT_EQ(res.find({{"ev", "show"}, {"obj", "btnPanel"}, {"scene", "Level1"}}).size(), 1u);
}

TEST(Restart, AFailedVisitStartsAgainWithCountdownPanelAndInterstitial) {
    tq::RunOptions o = tqtest::headless_options("Level1", 60);
    o.choose = {"Drill", "Drill"};
    o.seconds = 60;
    tqtest::RunResult res = tqtest::run(o);
    auto taps = res.tap_times();
    ASSERT_EQ(taps.size(), 2u);
    auto starts = res.find({{"ev", "scene_start"}, {"name", "Level1"}});
    ASSERT_GE(starts.size(), 2u);
    double restart = starts[1]["t"].get<double>();
    EXPECT_NEAR(restart - taps[0], 11.5, 1.0 / 60 + 1e-6);
    auto shows = res.find({{"ev", "show"}, {"obj", "btnPanel"}});
    ASSERT_GE(shows.size(), 2u);
    EXPECT_NEAR(shows[1]["t"].get<double>() - restart, 3.0, 2.0 / 60) << "the countdown runs again";
    EXPECT_GE(res.find({{"ev", "ad"}, {"call", "interstitial_ready"}}).size(), 2u);
    // The reload brings the scene back as the file has it.
    auto fails = res.find({{"ev", "show"}, {"obj", "fail"}});
    EXPECT_EQ(fails.size(), 2u);
}

TEST(Navigation, BootMenuLevel1ToTheLoadOfLevel2) {
    tq::RunOptions o = tqtest::headless_options("Boot", 60);
    o.choose = {"Home", "Level1", "Bomb"};
    o.seconds = 60;
    tqtest::RunResult res = tqtest::run(o);
    std::vector<std::string> loads;
    for (auto& l : res.find({{"ev", "load_request"}})) loads.push_back(l["name"]);
    ASSERT_GE(loads.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(loads.begin(), loads.begin() + 3),
              (std::vector<std::string>{"Menu", "Level1", "Level2"}));
    // The click of a navigation button comes right after its load request.
    auto req = res.first({{"ev", "load_request"}, {"name", "Menu"}});
    auto click = res.first({{"ev", "sound"}, {"clip", "buttonClick"}});
    ASSERT_TRUE(req && click);
    EXPECT_EQ((*req)["frame"], (*click)["frame"]);
}

}  // namespace
