// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The whole game, headless: from the title through the menu and every level's
// winning choices to the end, with progress kept in a real file.
#include <filesystem>

#include "services/prefs.hpp"
#include "support/headless.hpp"

namespace {

TEST(Autoplay, WinsEveryLevelAndOpensEveryGroup) {
    std::string dir = ::testing::TempDir() + "/tq-autoplay";
    std::filesystem::remove_all(dir);
    tq::RunOptions o = tqtest::headless_options("Boot", 60);
    o.autoplay = true;
    o.prefs_path = dir + "/prefs.json";
    o.seconds = 1200;
    tqtest::RunResult r = tqtest::run(o);
    ASSERT_EQ(r.exit_status, 0) << r.failure;
    std::vector<std::string> scenes;
    for (auto& l : r.find({{"ev", "scene_start"}})) scenes.push_back(l["name"]);
    const std::vector<std::string> want{"Boot",    "Menu",    "Level1",  "Level2",  "Level3",  "Level4",
                                        "Level5",  "Level6",  "Level7",  "Level8",  "Level9",  "Level10",
                                        "Level12", "Level13", "Level14", "Level15", "Level16", "End"};
    EXPECT_EQ(scenes, want);
    EXPECT_EQ(r.find({{"ev", "music"}}).size(), 1u);
    EXPECT_TRUE(r.find({{"ev", "log"}, {"level", "warning"}}).empty());

    auto store = tq::FilePreferences::open(*o.prefs_path, [](const std::string& w) { ADD_FAILURE() << w; });
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store.value().get_int("HighScore", -1), 12);

    // Back at the menu with that file, every group is open.
    tq::RunOptions menu = tqtest::headless_options("Menu", 60);
    menu.prefs_path = o.prefs_path;
    tq::Session s;
    ASSERT_TRUE(s.open(menu, nullptr, false).ok());
    for (int i = 0; i < 3; ++i) s.frame(16'666'667);
    for (const char* b : {"btn1", "btn2", "btn3", "btn4"})
        EXPECT_TRUE(s.engine().find_object(b)->button->enabled) << b;
}

}  // namespace
