// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Long runs in one session at 60 fps with flaky ads: the game keeps playing
// level after level without piling anything up. Memory stays flat once
// warmed up, ad handlers, pending timers and objects stay bounded, every
// scene is rebuilt with the same objects each time, and nothing logs a
// warning or an error.
//
// `ctest -R Soak` (or `ctest -L soak`) runs these; TQ_SOAK_VISITS sets the
// number of scene visits of each run (1000 by default, 10000 for the long
// form). scripts/soak-valgrind runs them under memcheck.
#include <algorithm>
#include <set>
#include <sstream>

#include "support/headless.hpp"
#include "support/scene_variant.hpp"
#include "support/soak.hpp"

namespace {

// Memory is measured from this visit on: by then every scene has been built
// at least once and the allocator has settled.
constexpr int kWarmUpVisits = 200;
constexpr std::int64_t kMaxGrowthBytes = 5 * 1024 * 1024;
// Far above what one scene registers or schedules; a leak crosses it quickly.
constexpr std::size_t kMaxLiveHandlers = 64;
constexpr std::size_t kMaxPendingTimers = 64;

std::vector<std::string> existing_levels() {
    std::vector<std::string> out;
    for (int n = 1; n <= 16; ++n)
        if (tqtest::shipped_scene_exists("Level" + std::to_string(n))) out.push_back("Level" + std::to_string(n));
    return out;
}

tq::RunOptions soak_options(const std::string& ads) {
    tq::RunOptions o = tqtest::headless_options("Boot", 60);
    auto fill = tq::parse_ad_fill_policy(ads);
    EXPECT_TRUE(fill.ok()) << ads;
    if (fill.ok()) o.ads.fill = fill.value();
    return o;
}

std::string mb(std::int64_t bytes) {
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << static_cast<double>(bytes) / (1024.0 * 1024.0) << " MB";
    return s.str();
}

// Resident memory at the warm-up visit and at the last one.
struct MemoryWatch {
    int visits = 0;
    std::int64_t at_warm_up = 0;
    std::int64_t at_end = 0;
    int every = 100;  // visits between samples
    std::vector<std::pair<int, std::int64_t>> samples;

    explicit MemoryWatch(int n) : visits(n), every(std::max(100, n / 10)) { samples.reserve(16); }
    void at_visit(int i) {
        if (i == kWarmUpVisits) at_warm_up = tqtest::resident_bytes();
        if (i == visits) at_end = tqtest::resident_bytes();
        if (i % every == 0 || i == visits) samples.emplace_back(i, tqtest::resident_bytes());
    }
    std::string report() const {
        std::ostringstream s;
        for (auto& [i, b] : samples) s << " " << i << ":" << mb(b);
        return s.str();
    }
    void check() const {
        if (tqtest::under_address_sanitizer) {
            std::printf("[ soak     ] memory not checked under AddressSanitizer\n");
            return;
        }
        if (visits < 2 * kWarmUpVisits) {
            std::printf("[ soak     ] memory not checked: %d visits is too short a run\n", visits);
            return;
        }
        EXPECT_LT(at_end - at_warm_up, kMaxGrowthBytes)
            << "resident memory grew from " << mb(at_warm_up) << " at visit " << kWarmUpVisits << " to "
            << mb(at_end) << " at visit " << visits << ";" << report();
    }
};

// Checks shared by both runs (the driver checks each scene start itself).
void check_bounded(const tqtest::SoakRun& run) {
    EXPECT_LE(run.max_live_handlers(), kMaxLiveHandlers);
    EXPECT_LE(run.max_pending_timers(), kMaxPendingTimers);
    EXPECT_LE(run.max_objects(), run.largest_scene()) << "more objects at once than the largest scene starts with";
    EXPECT_TRUE(run.complaints().empty()) << ::testing::PrintToString(run.complaints());
}

void print_summary(const char* what, const tqtest::SoakRun& run, const MemoryWatch& mem) {
    std::printf("[ soak     ] %s: %d visits, %lld frames, %.0f s of game time, %lld taps; at most %zu live ad "
                "handlers, %zu pending timers, %zu objects; ads shown: %lld interstitial, %lld rewarded; ad loads "
                "failed: %lld; RSS%s\n",
                what, run.visits(), static_cast<long long>(run.frames()), run.game_seconds(),
                static_cast<long long>(run.taps()), run.max_live_handlers(), run.max_pending_timers(),
                run.max_objects(),
                static_cast<long long>(run.count("interstitial_displayed")),
                static_cast<long long>(run.count("rewarded_displayed")),
                static_cast<long long>(run.count("interstitial_load_failed") + run.count("rewarded_load_failed")),
                mem.report().c_str());
}

// Every level that exists, over and over: each stay at a level is a few
// losses in a row (a losing first choice; the winning first choice then a
// losing second one where there are two stages; a losing choice left by the
// Home button while its ending plays), then Home to the menu and on to the
// next level.
TEST(Soak, RestartLoopsOfEveryLevel) {
    const std::vector<std::string> levels = existing_levels();
    ASSERT_FALSE(levels.empty());
    const int visits = tqtest::soak_visits();
    constexpr int kLossesPerStay = 4;

    struct State {
        std::size_t level = 0;  // index into levels
        int losses = 0;         // losing visits in this stay
        int rotation = 0;       // which losing choice comes next
        std::string expect;     // the scene the last plan must lead to
        std::set<std::string> lost_at_stage2;
    } st;

    tqtest::SoakRun run(soak_options("flaky:0.5:7"));
    ASSERT_TRUE(run.opened());
    MemoryWatch mem(visits);

    auto planner = [&](const tq::Engine& e) -> tqtest::Plan {
        const std::string& scene = e.scene_name();
        const std::string& target = levels[st.level];
        if (!st.expect.empty() && scene != st.expect)
            ADD_FAILURE() << "expected " << st.expect << " to start next, got " << scene;
        st.expect.clear();
        if (scene == "Boot") {
            st.expect = "Menu";
            return {{"Home"}, {}, {}};
        }
        if (scene == "Menu") {
            st.expect = target;
            return {{}, {}, target};
        }
        if (scene != target) {
            ADD_FAILURE() << "the run reached " << scene << " while losing at " << target;
            st.expect = target;
            return {{}, {}, target};
        }
        if (st.losses == kLossesPerStay) {
            st.losses = 0;
            st.level = (st.level + 1) % levels.size();
            st.expect = "Menu";
            return {{"Home"}, {}, {}};
        }
        std::vector<std::string> lose1, lose2, win1;
        for (const tqtest::Choice& c : tqtest::scene_choices(e)) {
            if (c.stage == 1 && !c.wins) lose1.push_back(c.op);
            if (c.stage == 1 && c.wins) win1.push_back(c.op);
            if (c.stage == 2 && !c.wins) lose2.push_back(c.op);
        }
        if (lose1.empty()) {
            ADD_FAILURE() << scene << " has no losing choice on btnPanel";
            st.level = (st.level + 1) % levels.size();
            st.expect = "Menu";
            return {{"Home"}, {}, {}};
        }
        const int variant = st.losses++;
        const int r = st.rotation++;
        if (variant == 1 && !lose2.empty() && win1.size() == 1) {
            st.expect = scene;
            st.lost_at_stage2.insert(scene);
            return {{win1[0], lose2[static_cast<std::size_t>(r) % lose2.size()]}, {}, {}};
        }
        const std::string& op = lose1[static_cast<std::size_t>(r) % lose1.size()];
        if (variant == 2) {
            // Leave while the ending plays: its sequence and timers go with the scene.
            st.expect = "Menu";
            return {{op}, 2.0, {}};
        }
        st.expect = scene;  // the fail screen, then the level again
        return {{op}, {}, {}};
    };

    run.play(visits, planner, [&](int i) { mem.at_visit(i); });
    print_summary("restart loops", run, mem);
    check_bounded(run);
    mem.check();
    if (visits >= 10 * static_cast<int>(levels.size())) {
        for (const std::string& l : levels) EXPECT_GE(run.visits_of(l), kLossesPerStay) << l << " was hardly visited";
        EXPECT_GT(run.count("interstitial_displayed") + run.count("rewarded_displayed"), 0);
        EXPECT_GT(run.count("interstitial_load_failed") + run.count("rewarded_load_failed"), 0);
    }
    for (const std::string& l : levels) {
        if (visits < 10 * static_cast<int>(levels.size())) break;
        // A two-stage level lost at its second stage at least once.
        auto doc = tqtest::read_scene(l);
        if (doc.contains("solution") && doc["solution"].size() == 2) {
            EXPECT_TRUE(st.lost_at_stage2.count(l)) << l << " was never lost at its second stage";
        }
    }
}

// The whole game with flaky ads, from Boot through every level's winning
// choices to End, then Home and around again.
TEST(Soak, AutoplayRoundsFromBootToEnd) {
    std::vector<std::string> round{"Menu"};
    for (int n = 1; n <= 16; ++n)
        if (n != 11) round.push_back("Level" + std::to_string(n));
    round.push_back("End");
    for (const std::string& s : round)
        if (!tqtest::shipped_scene_exists(s)) GTEST_SKIP() << "no scene named " << s << " yet";
    const int visits = tqtest::soak_visits();

    tqtest::SoakRun run(soak_options("flaky:0.5:7"));
    ASSERT_TRUE(run.opened());
    MemoryWatch mem(visits);
    // Boot once, then the same round again and again: every level is won.
    std::size_t next = 0;  // index into round of the scene expected next, after Boot
    int wrong = 0;
    auto planner = [&](const tq::Engine& e) -> tqtest::Plan {
        const std::string want = run.visits() == 1 ? "Boot" : round[next++ % round.size()];
        if (e.scene_name() != want && wrong++ < 5)
            ADD_FAILURE() << "visit " << run.visits() << " is " << e.scene_name() << ", expected " << want;
        if (e.scene_name() == "End") return {{"Home"}, {}, {}};
        return {e.scene_solution(), {}, {}};
    };
    run.play(visits, planner, [&](int i) { mem.at_visit(i); });
    print_summary("autoplay rounds", run, mem);
    check_bounded(run);
    mem.check();
    if (run.visits() > static_cast<int>(round.size()) + 1) {
        EXPECT_EQ(run.session().prefs().get_int("HighScore", -1), 12);
    }
}

}  // namespace
