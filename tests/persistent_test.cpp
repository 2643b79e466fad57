// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The curtain and the music of the Boot scene outlive every load: one of
// each for the whole run, and the music is never restarted.
#include "framework/levels_ctrl.hpp"
#include "menu/persistent.hpp"
#include "support/engine_fixture.hpp"
#include "support/headless.hpp"

namespace {

// Adds up name matches over the whole object list, so a duplicate shows as 2, which a lookup by
// name returning one pointer could not reveal.
std::size_t count_named(tq::Engine& e, const std::string& name) {
    std::size_t n = 0;
    for (auto& o : e.objects()) n += o->name() == name;
    return n;
}

TEST(Persistent, CurtainAndMusicSurviveRestartLevelChangeAndMenu) {
    tq::RunOptions o = tqtest::headless_options("Boot", 60);
    tq::Session s;
    ASSERT_TRUE(s.open(o, nullptr, false).ok());
    // 16'666'667 is a sixtieth of a second in nanoseconds, so n counts frames at 60 per second.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) s.frame(16'666'667);
    };
    // The object must exist in the current scene, since the lookup is dereferenced at once. The
    // two frames afterwards let the tap and the scene load it causes go through before the scene
    // name is checked.
    auto tap = [&](const char* obj) {
        s.engine().tap_button(*s.engine().find_object(obj));
        frames(2);
    };
    frames(2);
    tap("playBtn");
    ASSERT_EQ(s.engine().scene_name(), "Menu");
    tap("btn1");
    ASSERT_EQ(s.engine().scene_name(), "Level1");
    LevelsCtrl* nav = static_cast<LevelsCtrl*>(s.engine().find_component("LevelsCtrl"));
    nav->Restart();
    frames(2);
    ASSERT_EQ(s.engine().scene_name(), "Level1");
    tap("homeBtn");
    ASSERT_EQ(s.engine().scene_name(), "Menu");
    EXPECT_EQ(count_named(s.engine(), "curtain"), 1u);
    EXPECT_EQ(count_named(s.engine(), "music"), 1u);
    EXPECT_EQ(s.engine().music_objects(), 1u);
    // Object counts alone would miss a restart of the same music object, so the "music" events in
    // the trace are counted too.
    std::size_t music_lines = 0, changers = 0;
    for (auto& l : s.trace().recorded()) music_lines += l["ev"] == "music";
    for (auto& c : s.engine().components()) changers += c->class_info().name == "SceneChanger";
    EXPECT_EQ(music_lines, 1u) << "the music started once and was never restarted";
    EXPECT_EQ(changers, 1u);
    EXPECT_TRUE(SceneChanger::instance.live());
}

TEST(Persistent, ASecondCurtainPersistsButIsNotRegistered) {
    tqtest::EngineFixture f;
    f.start("TwoCurtains");
    f.frames(1);
    f.engine->load_scene("EngineB");
    f.frames(2);
    ASSERT_NE(f.engine->find_object("curtainA"), nullptr);
    ASSERT_NE(f.engine->find_object("curtainB"), nullptr);
    // With "plain" gone, the scene change really happened, so finding both curtains means that
    // they outlived it.
    EXPECT_EQ(f.engine->find_object("plain"), nullptr);
    ASSERT_TRUE(SceneChanger::instance.live());
    EXPECT_EQ(SceneChanger::instance.get()->id(), "a");
}

}  // namespace
