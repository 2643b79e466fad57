// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The menu opens level groups from the stored progress, and the back key
// closes them again until the menu is loaded anew.
#include <array>
#include <optional>

#include "services/prefs.hpp"
#include "support/headless.hpp"
#include "support/scene_variant.hpp"

namespace {

using States = std::array<bool, 4>;

// Enabled state of btn1..btn4 at the end of a run: the scene's own state,
// then every change the trace reports.
States final_states(const tqtest::RunResult& r, States initial) {
    // Changes apply in trace order, so the last report for a button wins, and a button the trace
    // never mentions keeps its value from `initial`.
    for (auto& l : r.lines) {
        if (l["ev"] != "button") continue;
        std::string obj = l["obj"];
        // A four-character name starting with "btn" leaves one digit, which becomes the index:
        // "btn3" gives '3' - '1' = 2. Longer names such as "homeBtn" are passed over.
        if (obj.size() == 4 && obj.rfind("btn", 0) == 0) initial[obj[3] - '1'] = l["enabled"].get<bool>();
    }
    return initial;
}

// An empty `stored` seeds no HighScore at all, which is a different case from a stored 0. A
// `scene_dir` goes ahead of the directories already listed, because the variant in it is also
// named Menu.
tqtest::RunResult run_menu(std::optional<int> stored, const std::string& scene_dir = "") {
    tq::RunOptions o = tqtest::headless_options("Menu", 60);
    if (stored) o.seed_prefs.emplace_back("HighScore", *stored);
    if (!scene_dir.empty()) o.extra_scene_dirs.insert(o.extra_scene_dirs.begin(), scene_dir);
    o.seconds = 0.5;
    return tqtest::run(o);
}

TEST(Unlock, StoredProgressOpensTheGroups) {
    struct Row {
        std::optional<int> stored;
        States open;
    };
    // The trace holds changes only, so this starting state has to agree with the Menu scene's own
    // data.
    const States scene_default{true, false, false, false};
    // Only 0, 4, 8 and 12 choose a state. The match is exact: 6 is not rounded down to 4, and -3
    // and 13 are not clamped.
    for (Row r : {Row{std::nullopt, {true, false, false, false}}, Row{0, {true, false, false, false}},
                  Row{4, {true, true, false, false}}, Row{8, {true, true, true, false}},
                  Row{12, {true, true, true, true}}, Row{6, scene_default}, Row{-3, scene_default},
                  Row{13, scene_default}}) {
        tqtest::RunResult res = run_menu(r.stored);
        EXPECT_EQ(final_states(res, scene_default), r.open) << (r.stored ? *r.stored : -999);
    }
}

TEST(Unlock, OtherValuesLeaveTheButtonsAsTheSceneSetsThem) {
    // With btn3 enabled in the scene, buttons left alone can be told from buttons reset to the
    // usual default.
    nlohmann::json doc = tqtest::read_scene("Menu");
    (*tqtest::object_of(doc["objects"], "btn3"))["button"]["enabled"] = true;
    std::string dir = tqtest::write_variant("Menu", doc);
    const States scene{true, false, true, false};
    EXPECT_EQ(final_states(run_menu(6, dir), scene), scene);
    // A matching value also closes: 4 opens btn2 and turns off the btn3 that the scene had on.
    EXPECT_EQ(final_states(run_menu(4, dir), scene), (States{true, true, false, false}));
}

TEST(Unlock, BackKeyClosesTheGroupsUntilTheMenuLoadsAgain) {
    tq::RunOptions o = tqtest::headless_options("Menu", 60);
    o.seed_prefs.emplace_back("HighScore", 8);
    tq::Session s;
    ASSERT_TRUE(s.open(o, nullptr, false).ok());
    const std::int64_t dt = 16'666'667;
    // Looks the object up on each call, so no pointer is kept across the scene changes below.
    auto enabled = [&](const char* b) { return s.engine().find_object(b)->button->enabled; };
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) s.frame(dt);
    };
    run(2);
    ASSERT_TRUE(enabled("btn2") && enabled("btn3"));
    s.engine().press_back();
    run(1);
    EXPECT_TRUE(enabled("btn2")) << "the frame of the key still applies the old value";
    run(1);
    EXPECT_FALSE(enabled("btn2"));
    EXPECT_FALSE(enabled("btn3"));
    EXPECT_TRUE(enabled("btn1"));
    // The fallback of -1 would expose a missing key. The 8 still stored is what reopens the groups
    // after the return home.
    EXPECT_EQ(s.prefs().get_int("HighScore", -1), 8) << "the stored value is not touched";

    // Leave for level 1 and come home: the menu reads the store again.
    s.engine().tap_button(*s.engine().find_object("btn1"));
    run(2);
    ASSERT_EQ(s.engine().scene_name(), "Level1");
    s.engine().tap_button(*s.engine().find_object("homeBtn"));
    run(3);
    ASSERT_EQ(s.engine().scene_name(), "Menu");
    EXPECT_TRUE(enabled("btn2"));
    EXPECT_TRUE(enabled("btn3"));
    EXPECT_FALSE(enabled("btn4"));
}

// The group buttons wear their state: a padlock while locked, a check once
// the stored progress has passed the group (the last group's once the last
// level was passed; a start over forgets that with the rest).
TEST(Unlock, LockedGroupsShowAPadlockAndPassedOnesACheck) {
    struct Row {
        int stored;
        std::optional<int> passed;   // GamePassed
        std::array<bool, 3> locks;   // lock2..lock4
        std::array<bool, 4> checks;  // check1..check4
        bool start_over = false;     // a fresh-start count stored after the progress
    };
    for (Row r : {Row{0, {}, {true, true, true}, {false, false, false, false}},
                  Row{4, {}, {false, true, true}, {true, false, false, false}},
                  Row{8, {}, {false, false, true}, {true, true, false, false}},
                  Row{12, {}, {false, false, false}, {true, true, true, false}},
                  Row{12, 1, {false, false, false}, {true, true, true, true}},
                  Row{8, 1, {false, false, true}, {true, true, false, false}},
                  Row{12, 1, {true, true, true}, {false, false, false, false}, true}}) {
        tq::RunOptions o = tqtest::headless_options("Menu", 60);
        o.seed_prefs.emplace_back("HighScore", r.stored);
        if (r.passed) o.seed_prefs.emplace_back("GamePassed", *r.passed);
        tq::Session s;
        ASSERT_TRUE(s.open(o, nullptr, false).ok());
        if (r.start_over) {
            s.engine().set_pref(tq::reset_generation_key, 1);
            s.engine().load_scene("Menu");
        }
        for (int i = 0; i < 3; ++i) s.frame(16'666'667);
        for (int i = 0; i < 4; ++i) {
            tq::SceneObject* check = s.engine().find_object("check" + std::to_string(i + 1));
            ASSERT_TRUE(check);
            EXPECT_EQ(check->active_self(), r.checks[i]) << r.stored << " check" << i + 1;
            if (i == 3) break;
            tq::SceneObject* lock = s.engine().find_object("lock" + std::to_string(i + 2));
            ASSERT_TRUE(lock);
            EXPECT_EQ(lock->active_self(), r.locks[i]) << r.stored << " lock" << i + 2;
        }
    }
}

}  // namespace
