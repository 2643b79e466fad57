// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The whole game, headless: from the title through the menu and every level's
// winning choices to the end, with progress kept in a real file.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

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
    EXPECT_EQ(store.value().get_int("GamePassed", -1), 1);

    // Back at the menu with that file, every group is open and checked.
    tq::RunOptions menu = tqtest::headless_options("Menu", 60);
    menu.prefs_path = o.prefs_path;
    tq::Session s;
    ASSERT_TRUE(s.open(menu, nullptr, false).ok());
    for (int i = 0; i < 3; ++i) s.frame(16'666'667);
    for (const char* b : {"btn1", "btn2", "btn3", "btn4"})
        EXPECT_TRUE(s.engine().find_object(b)->button->enabled) << b;
    for (const char* c : {"check1", "check2", "check3", "check4"})
        EXPECT_TRUE(s.engine().find_object(c)->active_self()) << c;
}

// The screen places the HUD and panels, and nothing the game does: the
// whole autoplay's trace is the same on a phone, a notched phone, a 9:21
// phone, a tablet and a landscape window as with no screen told at all.
TEST(Autoplay, TheTraceIsTheSameOnEveryScreen) {
    auto trace_on = [](int w, int h, tq::Insets insets) {
        tq::RunOptions o = tqtest::headless_options("Boot", 60);
        o.autoplay = true;
        o.seconds = 1200;
        tq::Session s;
        EXPECT_TRUE(s.open(o, nullptr, false).ok());
        if (w) s.set_window_size(w, h, insets);
        while (s.frame(16'666'667)) {
        }
        std::string text;
        for (const auto& l : s.trace().recorded()) text += l.dump() + "\n";
        return text;
    };
    const std::string bare = trace_on(0, 0, {});
    ASSERT_NE(bare.find("\"name\":\"End\""), std::string::npos);
    for (const auto& [w, h, insets] : std::vector<std::tuple<int, int, tq::Insets>>{
             {390, 844, {}}, {390, 844, {47, 0, 34, 0}}, {1080, 2520, {}}, {768, 1024, {}}, {1366, 768, {}}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(trace_on(w, h, insets), bare);
    }
}

}  // namespace
