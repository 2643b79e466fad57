// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 5's "rate this game" card: it comes up with the choice panel when
// the countdown ends, stays for the rest of the visit whatever is chosen,
// and a restarted visit shows it again only after its own countdown.
#include "support/headless.hpp"

namespace {

using tqtest::Line;

// Index of the first line at or after `from` whose fields all equal `match`.
std::size_t index_of(const tqtest::RunResult& r, const Line& match, std::size_t from = 0) {
    for (std::size_t i = from; i < r.lines.size(); ++i) {
        bool ok = true;
        for (auto& [k, v] : match.items())
            if (!r.lines[i].contains(k) || r.lines[i][k] != v) ok = false;
        if (ok) return i;
    }
    return r.lines.size();
}

tqtest::RunResult play(const std::vector<std::string>& choose, int fps = 60) {
    tq::RunOptions o = tqtest::headless_options("Level5", fps);
    o.choose = choose;
    o.seconds = 60;
    return tqtest::run(o);
}

class RateCard : public ::testing::TestWithParam<const char*> {};

TEST_P(RateCard, ComesUpRightBeforeThePanelAndStaysForTheVisit) {
    tqtest::RunResult r = play({GetParam()});
    const std::size_t n = r.lines.size();
    const std::size_t card = index_of(r, {{"ev", "show"}, {"obj", "ratePanel"}});
    const std::size_t panel = index_of(r, {{"ev", "show"}, {"obj", "btnPanel"}});
    const std::size_t ad = index_of(r, {{"ev", "ad"}, {"call", "interstitial_ready"}});
    ASSERT_LT(card, n) << "the card never came up";
    ASSERT_LT(panel, n);
    ASSERT_LT(ad, n);
    // One frame, in this order: card, panel, interstitial request.
    EXPECT_LT(card, panel);
    EXPECT_LT(panel, ad);
    EXPECT_EQ(r.lines[card]["frame"], r.lines[panel]["frame"]);
    EXPECT_EQ(r.lines[panel]["frame"], r.lines[ad]["frame"]);
    // Not before the countdown is spent.
    EXPECT_GT(r.lines[card]["t"].get<double>(), 2.9);

    // Nothing hides it again before the visit ends, and the tap leaves it alone.
    const std::size_t tap = index_of(r, {{"ev", "tap"}}, card);
    ASSERT_LT(tap, n);
    const std::size_t next_visit = index_of(r, {{"ev", "scene_start"}}, tap);
    for (std::size_t i = card + 1; i < next_visit; ++i) {
        EXPECT_FALSE(r.lines[i]["ev"] == "hide" && r.lines[i]["obj"] == "ratePanel") << r.lines[i].dump();
        EXPECT_FALSE(r.lines[i]["ev"] == "show" && r.lines[i]["obj"] == "ratePanel") << r.lines[i].dump();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChoice, RateCard, ::testing::Values("Apple", "Fish", "Ice"),
                         [](const auto& info) { return std::string(info.param); });

TEST(RateCardAfterRestart, ComesBackOnlyWhenTheNewCountdownEnds) {
    for (int fps : {60, 64}) {
        tqtest::RunResult r = play({"Ice", "Ice"}, fps);
        ASSERT_EQ(r.exit_status, 0) << r.failure;
        const std::size_t n = r.lines.size();
        const std::size_t tap = index_of(r, {{"ev", "tap"}});
        const std::size_t restart = index_of(r, {{"ev", "scene_start"}, {"name", "Level5"}}, tap);
        ASSERT_LT(restart, n) << "the level did not restart";
        const std::size_t card = index_of(r, {{"ev", "show"}, {"obj", "ratePanel"}}, restart);
        const std::size_t panel = index_of(r, {{"ev", "show"}, {"obj", "btnPanel"}}, restart);
        ASSERT_LT(card, n) << fps << " fps: the card did not come back";
        ASSERT_LT(panel, n);
        EXPECT_EQ(r.lines[card]["frame"], r.lines[panel]["frame"]) << fps << " fps";
        // The reloaded scene starts without the card: it comes with the new
        // countdown's end, about 3 s after the restart.
        const double after = r.lines[card]["t"].get<double>() - r.lines[restart]["t"].get<double>();
        EXPECT_GT(after, 2.9) << fps << " fps";
        EXPECT_LT(after, 3.2) << fps << " fps";
    }
}

}  // namespace
