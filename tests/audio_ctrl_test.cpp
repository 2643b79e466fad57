// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The sound effect bank: one operation per clip, played at the bank's
// position; the first bank of a scene is the one the game hears.
#include <cctype>
#include <map>
#include <set>

#include "sound/audio_ctrl.hpp"
#include "support/engine_fixture.hpp"

namespace {

// Finds a component by its id, or gives null. The cast is unchecked, so the id must be that of an
// AudioCtrl.
AudioCtrl* bank(tq::Engine& e, const std::string& id) {
    for (auto& c : e.components())
        if (c->id() == id) return static_cast<AudioCtrl*>(c.get());
    return nullptr;
}

TEST(AudioCtrl, EveryOperationPlaysItsOwnClip) {
    tqtest::EngineFixture f;
    f.start("TwoBanks");
    f.frames(1);
    const tq::ClassInfo& info = bank(*f.engine, "bankA")->class_info();
    std::size_t clip_fields = 0;
    for (auto& fi : info.fields) clip_fields += fi.kind == tq::FieldKind::clip;
    EXPECT_EQ(clip_fields, 41u);
    std::set<std::string> played;
    for (const tq::OpInfo& op : info.ops) {
        // Emptied before each operation, so the one sound found below is the one this operation
        // played.
        f.trace.clear_recorded();
        op.call(*bank(*f.engine, "bankA"));
        auto sounds = f.events("sound");
        ASSERT_EQ(sounds.size(), 1u) << op.name;
        std::string clip = sounds[0]["clip"];
        played.insert(clip);
        // By rule a clip is named after its operation with the first letter in lower case, as Fail
        // plays "fail". These three are the exceptions.
        const std::map<std::string, std::string> renamed{{"Zoom", "camZoom"}, {"Pray", "holy"}, {"Laser", "laserDeactivate"}};
        std::string want = renamed.count(op.name) ? renamed.at(op.name)
                                                  : std::string(1, char(std::tolower(op.name[0]))) + op.name.substr(1);
        EXPECT_EQ(clip, want) << op.name;
    }
    // A set holds each name once, so 41 entries for 41 clip fields mean that no two operations
    // share a clip.
    EXPECT_EQ(played.size(), 41u) << "no clip is left without its operation";
    // These are the names that the lower-case rule would give for the three exceptions; none of
    // them may exist as a field.
    EXPECT_EQ(info.find_field("zoom"), nullptr);
    EXPECT_EQ(info.find_field("pray"), nullptr);
    EXPECT_EQ(info.find_field("laser"), nullptr);
}

TEST(AudioCtrl, TheFirstBankRegistersAndPlaysAtItsPosition) {
    tqtest::EngineFixture f;
    f.start("TwoBanks");
    f.frames(1);
    ASSERT_EQ(AudioCtrl::instance.get(), bank(*f.engine, "bankA"));
    AudioCtrl::instance.call(&AudioCtrl::Fail, "Fail");
    AudioCtrl::instance.call(&AudioCtrl::Fail, "Fail");
    auto sounds = f.events("sound");
    ASSERT_EQ(sounds.size(), 2u) << "two plays in one frame overlap";
    EXPECT_EQ(sounds[0]["x"], 100.0);
    EXPECT_EQ(sounds[0]["y"], 200.0);
    // No frame runs between the move and the play, so the position must be read at the moment of
    // playing and not kept from an earlier frame.
    f.engine->find_object("bankA")->transform().position = {300, 400};
    AudioCtrl::instance.call(&AudioCtrl::Fail, "Fail");
    EXPECT_EQ(f.events("sound").back()["x"], 300.0) << "a moved bank plays where it is now";
}

TEST(AudioCtrl, TheNextScenesBankRegistersOverTheDestroyedOne) {
    tqtest::EngineFixture f;
    f.start("TwoBanks");
    f.frames(1);
    f.engine->load_scene("TwoBanks");
    f.frames(1);
    // After the first frame the old bank is gone and the handle is dead. The new bank registers
    // during the second frame, which it can do because the handle no longer points at a live one.
    EXPECT_FALSE(AudioCtrl::instance.live());
    f.frames(1);
    EXPECT_EQ(AudioCtrl::instance.get(), bank(*f.engine, "bankA"));
}

}  // namespace
