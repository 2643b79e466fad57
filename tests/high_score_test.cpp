// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Stored progress only grows: the levels that close a group store their
// score when they are left, only when it is greater than what is stored
// (0 when nothing is). Replaying level 1 never locks groups again, and a
// fresh install opens groups 2 and 3 as soon as levels 5 and 10 are won.
#include <optional>

#include "support/headless.hpp"

namespace {

struct Row {
    const char* scene;
    std::vector<std::string> choose;
    std::optional<int> stored;
    std::optional<int> after;  // nullopt: nothing stored after the visit either
};

std::optional<int> stored_after(const tqtest::RunResult& r, std::optional<int> before) {
    for (auto& l : r.find({{"ev", "prefs_set"}, {"key", "HighScore"}})) before = l["value"].get<int>();
    return before;
}

TEST(HighScore, StoredValueByLevelAndOutcome) {
    const Row rows[] = {
        {"Level1", {"Bomb"}, std::nullopt, std::nullopt},
        {"Level1", {"Bomb"}, 8, 8},
        {"Level1", {"Drill"}, 4, 4},
        {"Level5", {"Apple"}, std::nullopt, 4},
        {"Level5", {"Apple"}, 8, 8},
        {"Level5", {"Fish"}, std::nullopt, std::nullopt},
        {"Level10", {"Ladder"}, std::nullopt, 8},
        {"Level10", {"Ladder"}, 4, 8},
        {"Level10", {"Ladder"}, 12, 12},
        {"Level10", {"Rope"}, 4, 4},
        {"Level14", {"Fly", "Pray"}, std::nullopt, 12},
        {"Level14", {"Fly", "Pray"}, 8, 12},
        {"Level14", {"Torch"}, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        tq::RunOptions o = tqtest::headless_options(r.scene, 60);
        o.choose = r.choose;
        if (r.stored) o.seed_prefs.emplace_back("HighScore", *r.stored);
        o.seconds = 90;
        tqtest::RunResult res = tqtest::run(o);
        std::string what = std::string(r.scene) + " " + r.choose.back() + " with " +
                           (r.stored ? std::to_string(*r.stored) : "nothing") + " stored";
        ASSERT_EQ(res.exit_status, 0) << what << ": " << res.failure;
        ASSERT_GE(res.find({{"ev", "scene_start"}}).size(), 2u) << what << ": the level was never left";
        EXPECT_EQ(stored_after(res, r.stored), r.after) << what;
        // An equal value is never written.
        for (auto& l : res.find({{"ev", "prefs_set"}, {"key", "HighScore"}}))
            EXPECT_NE(std::optional<int>(l["value"].get<int>()), r.stored) << what;
    }
}

}  // namespace
