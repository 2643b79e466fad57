// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The settings card, played as a player plays it: taps at the points where
// its buttons are drawn. Each setting changes what it should (the mixer's
// gains, the vibration switch, the shown texts), is kept in the preferences
// file across a restart and between two running copies, and a session that
// changes them replays byte for byte; "Start over" clears the progress only
// once confirmed, and a copy still holding the old progress cannot bring it
// back.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "framework/high_score.hpp"
#include "frontend/mixer.hpp"
#include "menu/settings_card.hpp"
#include "services/prefs.hpp"
#include "services/settings.hpp"
#include "services/text_catalog.hpp"
#include "session/replay.hpp"
#include "session/session.hpp"
#include "support/binary.hpp"
#include "support/headless.hpp"

namespace {

using namespace tq;

constexpr std::int64_t frame_ns = 16'666'667;

// A point on the design screen where a tap reaches the button bound to `op`.
std::optional<Vec2> button_point(Engine& e, const std::string& op) {
    for (float y = 8; y < design_height; y += 16)
        for (float x = 8; x < design_width; x += 16)
            if (SceneObject* o = e.button_at(Vec2{x, y}); o && o->button->op == op) return Vec2{x, y};
    return std::nullopt;
}

// A headless session with time to spare, driven by taps (its store is in
// memory unless the test names a file).
struct Player {
    Session s;
    explicit Player(RunOptions o) {
        o.seconds = 1e6;
        ok = static_cast<bool>(s.open(o, nullptr, false));
        run(3);
    }
    bool ok = false;
    void run(int frames) {
        for (int i = 0; i < frames; ++i) s.frame(frame_ns);
    }
    // Taps the button bound to `op` where it is drawn; false when no tap reaches one.
    bool tap(const std::string& op) {
        auto p = button_point(s.engine(), op);
        if (!p) return false;
        s.tap_at(*p);
        run(2);
        return true;
    }
    SettingsCard& card() { return *dynamic_cast<SettingsCard*>(s.engine().find_component("SettingsCard")); }
    std::string text_of(const std::string& object) {
        SceneObject* o = s.engine().find_object(object);
        return o && o->text ? o->text->value : "(none)";
    }
};

RunOptions options(const std::string& scene, const std::string& dir = "") {
    RunOptions o = tqtest::headless_options(scene);
    if (!dir.empty()) o.prefs_path = dir + "/prefs.json";
    return o;
}

TEST(SettingsCard, TheGearOpensItAndOnlyItsButtonsTakeTapsUntilItCloses) {
    for (const char* scene : {"Menu", "Level1", "Level14"}) {
        SCOPED_TRACE(scene);
        Player p(options(scene));
        ASSERT_TRUE(p.ok);
        EXPECT_FALSE(p.card().is_open());
        ASSERT_TRUE(p.tap("OpenSettings"));
        EXPECT_TRUE(p.card().is_open());
        // What lies under the card cannot be pressed, the gear and Home included.
        EXPECT_FALSE(button_point(p.s.engine(), "Home"));
        EXPECT_FALSE(button_point(p.s.engine(), "ToggleSound"));
        // The back key closes the card and reaches nothing else.
        p.s.press_back();
        p.run(2);
        EXPECT_FALSE(p.card().is_open());
        EXPECT_EQ(p.s.engine().scene_name(), scene);
        ASSERT_TRUE(p.tap("OpenSettings"));
        ASSERT_TRUE(p.tap("CloseSettings"));
        EXPECT_FALSE(p.card().is_open());
        EXPECT_TRUE(button_point(p.s.engine(), "Home") || std::string(scene) == "Menu");
    }
}

TEST(SettingsCard, EachSettingChangesWhatItShouldAndStopsAtItsEnds) {
    Player p(options("Level1"));
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.tap("OpenSettings"));
    EXPECT_EQ(p.text_of("settingsMusicValue"), "100%");
    ASSERT_TRUE(p.tap("MusicUp"));  // already full
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.tap("MusicDown"));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(p.tap("EffectsDown"));
    ASSERT_TRUE(p.tap("EffectsUp"));
    ASSERT_TRUE(p.tap("ToggleVibration"));
    const PlayerSettings s = read_settings(p.s.prefs());
    EXPECT_EQ(s.music, 7);
    EXPECT_EQ(s.effects, 1);
    EXPECT_FALSE(s.vibration);
    EXPECT_EQ(p.text_of("settingsMusicValue"), "70%");
    EXPECT_EQ(p.text_of("settingsEffectsValue"), "10%");
    EXPECT_FALSE(p.s.engine().find_object("settingsVibrationOn")->active_self());
    // The mix every front end plays: the game's gains times the volumes.
    const MixLevels mix = player_mix(s);
    EXPECT_FLOAT_EQ(mix.music, MixGains::music * 0.7f);
    EXPECT_FLOAT_EQ(mix.ducked_music, MixGains::ducked_music * 0.7f);
    EXPECT_FLOAT_EQ(mix.effects, MixGains::effects * 0.1f);
}

TEST(SettingsCard, ADamagedOrOutOfRangeValueReadsAsTheDefault) {
    MemoryPreferences m;
    ASSERT_TRUE(m.set_int(music_volume_key, 400));
    ASSERT_TRUE(m.set_int(effects_volume_key, -3));
    const PlayerSettings s = read_settings(m);
    EXPECT_EQ(s.music, volume_steps);
    EXPECT_EQ(s.effects, volume_steps);
}

// The volumes reach SDL_mixer's own channel levels (read back from it), on
// the dummy audio driver: music playing now follows at once.
TEST(SettingsCard, TheVolumesReachTheMixersChannels) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> warnings;
    {
        SdlMixer m(TQ_SOUND_DIR, [&](const std::string& w) { warnings.push_back(w); });
        ASSERT_TRUE(m.open());
        m.start_music(1, "music", true, 1.0f);
        m.play_one_shot("buttonClick", 0, 1.0f);
        const int music_ch = SdlMixer::one_shot_voices;
        const int full_music = m.channel_level(music_ch), full_click = m.channel_level(0);
        ASSERT_GT(full_music, 40);
        ASSERT_GT(full_click, 40);
        PlayerSettings s;
        s.music = 3;
        s.effects = 5;
        m.set_mix(player_mix(s));
        EXPECT_NEAR(m.channel_level(music_ch), full_music * 0.3, 1.0);
        EXPECT_NEAR(m.channel_level(0), full_click * 0.5, 1.0);
        m.set_ducked(true);
        EXPECT_NEAR(m.channel_level(music_ch), 128 * MixGains::ducked_music * 0.3, 1.0);
        s.music = 0;
        m.set_ducked(false);
        m.set_mix(player_mix(s));
        EXPECT_EQ(m.channel_level(music_ch), 0);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(SettingsCard, SettingsAreKeptAcrossARestart) {
    const std::string dir = tqtest::temp_dir();
    {
        Player p(options("Menu", dir));
        ASSERT_TRUE(p.ok);
        ASSERT_TRUE(p.tap("OpenSettings"));
        ASSERT_TRUE(p.tap("MusicDown"));
        ASSERT_TRUE(p.tap("EffectsDown"));
        ASSERT_TRUE(p.tap("EffectsDown"));
        ASSERT_TRUE(p.tap("ToggleVibration"));
        ASSERT_TRUE(p.tap("ShowLanguages"));
        ASSERT_TRUE(p.tap("Lang5"));  // Deutsch
    }
    Player again(options("Menu", dir));
    ASSERT_TRUE(again.ok);
    const PlayerSettings s = read_settings(again.s.prefs());
    EXPECT_EQ(s.music, 9);
    EXPECT_EQ(s.effects, 8);
    EXPECT_FALSE(s.vibration);
    EXPECT_EQ(again.s.options().lang, "de");
    ASSERT_TRUE(again.tap("OpenSettings"));
    EXPECT_EQ(again.text_of("settingsMusicValue"), "90%");
    EXPECT_EQ(again.text_of("settingsLanguageName"), "Deutsch");
    EXPECT_EQ(again.text_of("settingsTitle"), "Einstellungen");
}

TEST(SettingsCard, ChoosingALanguageChangesTheShownTextsAtOnce) {
    Player p(options("Level1"));
    ASSERT_TRUE(p.ok);
    const std::string question = p.text_of("btnPanelQuestion");
    ASSERT_EQ(question, "How do you get out?");
    ASSERT_TRUE(p.tap("OpenSettings"));
    ASSERT_TRUE(p.tap("ShowLanguages"));
    // The list is every shipped language in its own name, after the device's.
    const auto& all = shipped_languages();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(p.text_of("settingsLang" + std::to_string(i + 1) + "Text"), all[i].name);
    ASSERT_TRUE(p.tap("Lang4"));  // Français
    EXPECT_EQ(p.s.prefs().get_int(language_key, 0), 4);
    EXPECT_NE(p.text_of("btnPanelQuestion"), question);
    EXPECT_EQ(p.text_of("settingsTitle"), "Réglages");
    EXPECT_EQ(p.s.engine().find_object("homeBtn")->button->label, "Accueil");
    // The device's language: English in a headless run.
    ASSERT_TRUE(p.tap("ShowLanguages"));
    ASSERT_TRUE(p.tap("Lang0"));
    EXPECT_EQ(p.text_of("btnPanelQuestion"), question);
    EXPECT_EQ(p.s.prefs().get_int(language_key, -1), 0);
}

TEST(SettingsCard, StartOverClearsTheProgressOnlyOnceConfirmed) {
    RunOptions o = options("Menu");
    o.seed_prefs = {{high_score_key, 12}, {"Muted", 1}};
    Player p(o);
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.tap("OpenSettings"));
    ASSERT_TRUE(p.tap("StartOver"));
    EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 12);
    ASSERT_TRUE(p.tap("CancelStartOver"));
    EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 12);
    ASSERT_TRUE(p.tap("StartOver"));
    p.s.press_back();  // back from the question is no
    p.run(2);
    EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 12);
    ASSERT_TRUE(p.tap("StartOver"));
    ASSERT_TRUE(p.tap("ConfirmStartOver"));
    p.run(3);
    EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 0);
    EXPECT_EQ(p.s.prefs().get_int("Muted", 0), 1) << "settings stay";
    EXPECT_EQ(p.s.engine().scene_name(), "Menu");
    // The menu opened again with only the first group open: its second
    // group's button takes no tap.
    EXPECT_TRUE(button_point(p.s.engine(), "Level1"));
    EXPECT_FALSE(button_point(p.s.engine(), "Level2"));
    // The level's own rule still never lowers a value: progress grows again from nothing.
    keep_high_score(p.s.engine(), 4);
    keep_high_score(p.s.engine(), 0);
    EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 4);
}

// Two copies on one file: settings changed in each are both kept, and the
// copy that did not start over cannot bring back the progress it still
// holds, whatever it writes next.
TEST(SettingsTwoCopies, SettingsMergeAndStartingOverHoldsAgainstTheOtherCopy) {
    const std::string dir = tqtest::temp_dir();
    const std::string path = dir + "/prefs.json";
    auto warn = [](const std::string& w) { ADD_FAILURE() << w; };
    {
        auto seed = FilePreferences::open(path, warn, {high_score_key});
        ASSERT_TRUE(seed);
        ASSERT_TRUE(seed.value().set_int(high_score_key, 12));
    }
    auto a = FilePreferences::open(path, warn, {high_score_key});
    auto b = FilePreferences::open(path, warn, {high_score_key});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a.value().set_int(music_volume_key, 3));
    ASSERT_TRUE(b.value().set_int(vibration_key, 0));
    // b starts over, as its card does.
    ASSERT_TRUE(b.value().set_int(reset_generation_key, b.value().get_int(reset_generation_key, 0) + 1));
    EXPECT_EQ(b.value().get_int(high_score_key, 0), 0);
    // a still shows 12 and wins a level that stores 12 again, then mutes.
    EXPECT_EQ(a.value().get_int(high_score_key, 0), 12);
    ASSERT_TRUE(a.value().set_int(high_score_key, 12));
    ASSERT_TRUE(a.value().set_int("Muted", 1));
    auto now = FilePreferences::open(path, warn, {high_score_key});
    ASSERT_TRUE(now);
    EXPECT_EQ(now.value().get_int(high_score_key, 0), 0) << tqtest::read_file(path);
    EXPECT_EQ(now.value().get_int(music_volume_key, 0), 3);
    EXPECT_EQ(now.value().get_int(vibration_key, 1), 0);
    EXPECT_EQ(now.value().get_int("Muted", 0), 1);
    EXPECT_EQ(a.value().get_int(high_score_key, 0), 0) << "a took the fresh start in with its save";
    // Progress made after the fresh start counts, in either copy.
    ASSERT_TRUE(a.value().set_int(high_score_key, 4));
    ASSERT_TRUE(b.value().set_int("Muted", 0));
    auto last = FilePreferences::open(path, warn, {high_score_key});
    ASSERT_TRUE(last);
    EXPECT_EQ(last.value().get_int(high_score_key, 0), 4);
}

// The merge rule itself, as the file store and the page's store share it.
TEST(SettingsTwoCopies, TheMergeLeavesOutProgressOfAnEarlierFreshStart) {
    using Map = std::map<std::string, std::int32_t, std::less<>>;
    const std::set<std::string, std::less<>> rising{high_score_key};
    const struct {
        const char* what;
        Map older, newer, want;
    } table[] = {
        {"no fresh start: the greater progress", {{"HighScore", 12}}, {{"HighScore", 4}}, {{"HighScore", 12}}},
        {"the newer side started over", {{"HighScore", 12}, {"Muted", 1}}, {{"ResetGeneration", 1}},
         {{"Muted", 1}, {"ResetGeneration", 1}}},
        {"the older side started over", {{"ResetGeneration", 1}, {"HighScore", 4}}, {{"HighScore", 12}, {"Muted", 0}},
         {{"HighScore", 4}, {"Muted", 0}, {"ResetGeneration", 1}}},
        {"both at the same count", {{"ResetGeneration", 2}, {"HighScore", 4}}, {{"ResetGeneration", 2}, {"HighScore", 8}},
         {{"HighScore", 8}, {"ResetGeneration", 2}}},
    };
    for (const auto& row : table) EXPECT_EQ(merge_prefs(row.older, row.newer, rising), row.want) << row.what;
}

// A recording starts from the store as it was, in key order
// ("HighScore" before "ResetGeneration"): the progress of a player who
// started over once is still theirs when the replay (or --pref) seeds it.
TEST(SettingsReplay, ProgressAfterAFreshStartIsSeededWhole) {
    RunOptions o = options("Menu");
    o.seed_prefs = {{high_score_key, 4}, {reset_generation_key, 1}};
    Player p(o);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 4);
    EXPECT_TRUE(button_point(p.s.engine(), "Level2")) << "the second group is open";
}

// A session that opens the card (from the gear, and by the recorded input
// a gamepad's Start gives), changes every setting, the language and starts
// over replays headless into the same trace, byte for byte.
TEST(SettingsReplay, ASessionChangingSettingsReplaysByteForByte) {
    const std::string dir = tqtest::temp_dir();
    RunOptions o = options("Menu", dir);
    o.record_trace = false;
    o.record_path = dir + "/live.rec";
    o.trace_path = dir + "/live.jsonl";
    o.game_version = "test";
    o.seed_prefs = {{high_score_key, 8}};
    {
        Player p(o);
        ASSERT_TRUE(p.ok);
        p.s.open_settings();
        p.run(2);
        ASSERT_TRUE(p.card().is_open()) << "the recorded input opens the card";
        for (const char* op : {"MusicDown", "EffectsDown", "ToggleVibration", "ShowLanguages", "Lang7", "CloseSettings",
                               "Level1"})
            ASSERT_TRUE(p.tap(op)) << op;
        p.run(60);  // in the level's countdown, before its panel and ad
        ASSERT_TRUE(p.tap("OpenSettings"));
        ASSERT_TRUE(p.tap("StartOver"));
        ASSERT_TRUE(p.tap("ConfirmStartOver"));
        p.run(30);
        EXPECT_EQ(p.s.prefs().get_int(high_score_key, 0), 0);
    }
    const std::string live = tqtest::read_file(dir + "/live.jsonl");
    ASSERT_NE(live.find("\"key\":\"ResetGeneration\""), std::string::npos);
    ASSERT_NE(tqtest::read_file(dir + "/live.rec").find("[\"settings\"]"), std::string::npos);
    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/live.rec";
    r.trace_path = dir + "/replay.jsonl";
    r.game_version = "test";
    ASSERT_EQ(run_headless(r), 0);
    EXPECT_EQ(tqtest::read_file(dir + "/replay.jsonl"), live);
}

}  // namespace
