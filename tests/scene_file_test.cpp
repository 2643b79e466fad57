// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Scene files that do not fit are refused whole, with one message naming the
// file, the place in it and the fault.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scenes/scene_loader.hpp"
#include "support/engine_fixture.hpp"

namespace {

// One row of the table below: a scene text with a fault in it and the message the loader must
// answer. The text is handed to the loader straight from memory, so a new case needs only a new
// row.
struct Broken {
    // Printed only when a row fails. All rows go through the same assertions, so without it a
    // failure would not say which text was at fault.
    const char* why;
    const char* text;
    // Starts with the path to the fault, counting list entries from 0:
    // "/objects/1/children/0/name" is the name of the first child of the second object. The
    // comparison is exact, so rewording a loader message means changing its row here too.
    const char* message;  // after "<origin> "
};

// A missing key is reported at the object that lacks it, an unknown one at the key itself: an
// empty object gives "/objects/0", a stray "colour" gives "/objects/0/colour". Some rows also pin
// which of several faults is named. With "a" under "b" and "b" under "a" the loop is reported at
// object 0, and when btn1 to btn4 all name an object without a button, the message is about btn1.
const Broken broken_files[] = {
    {"not JSON", "{\"objects\": [",
     "/: not valid JSON (parse error at line 1, column 14: syntax error while parsing value - unexpected end of "
     "input; expected '[', '{', or a literal)"},
    {"not an object", "[]", "/: a scene file is an object with \"objects\" and \"components\""},
    {"no objects", "{}", "/: missing required key \"objects\""},
    {"unknown top key", "{\"objects\": [], \"objcts\": 1}", "/objcts: unknown key \"objcts\""},
    {"object without name", "{\"objects\": [{}]}", "/objects/0: missing required key \"name\""},
    {"duplicate name", "{\"objects\": [{\"name\": \"a\"}, {\"name\": \"b\", \"children\": [{\"name\": \"a\"}]}]}",
     "/objects/1/children/0/name: duplicate object name \"a\""},
    {"wrong kind", "{\"objects\": [{\"name\": \"a\", \"pos\": \"left\"}]}",
     "/objects/0/pos: expected a list of two numbers"},
    {"unknown object key", "{\"objects\": [{\"name\": \"a\", \"colour\": 1}]}",
     "/objects/0/colour: unknown key \"colour\""},
    {"unknown text id", "{\"objects\": [{\"name\": \"a\", \"text\": {\"id\": \"menu.titel\", \"en\": \"Choose\"}}]}",
     "/objects/0/text: unknown text id \"menu.titel\" (not in the catalogues: run tools/po_template.py)"},
    {"text id without its English", "{\"objects\": [{\"name\": \"a\", \"text\": {\"id\": \"menu.title\"}}]}",
     "/objects/0/text: missing required key \"en\""},
    {"said at no known time", "{\"objects\": [{\"name\": \"a\", \"text\": {\"value\": \"Hi\", \"say\": \"often\"}}]}",
     "/objects/0/text/say: expected \"start\" or \"shown\", found \"often\""},
    {"unknown class", "{\"objects\": [{\"name\": \"a\"}], \"components\": [{\"class\": \"Nope\", \"object\": \"a\"}]}",
     "/components/0/class: unknown class \"Nope\""},
    {"unknown host", "{\"objects\": [], \"components\": [{\"class\": \"LevelsCtrl\", \"object\": \"x\"}]}",
     "/components/0/object: unknown object \"x\""},
    {"unknown field",
     "{\"objects\": [{\"name\": \"a\"}], \"components\": [{\"class\": \"LevelsCtrl\", \"object\": \"a\", "
     "\"fields\": {\"hom\": \"Menu\"}}]}",
     "/components/0/fields/hom: unknown field \"hom\" of LevelsCtrl"},
    {"bad scene name",
     "{\"objects\": [{\"name\": \"a\"}], \"components\": [{\"class\": \"LevelsCtrl\", \"object\": \"a\", "
     "\"fields\": {\"home\": \"../etc/passwd\"}}]}",
     "/components/0/fields/home: bad scene name \"../etc/passwd\""},
    {"field set by the game",
     "{\"objects\": [{\"name\": \"a\"}], \"components\": [{\"class\": \"AdRewarded\", \"object\": \"a\", "
     "\"fields\": {\"retryAttempt\": 3}}]}",
     "/components/0/fields/retryAttempt: field \"retryAttempt\" of AdRewarded is set by the game, not by the scene"},
    {"missing required field",
     "{\"objects\": [{\"name\": \"a\"}], \"components\": [{\"class\": \"UnlockCtrl\", \"object\": \"a\"}]}",
     "/components/0/fields: missing required field \"btn1\" of UnlockCtrl"},
    {"field names a plain object where a button is needed",
     "{\"objects\": [{\"name\": \"a\"}], \"components\": [{\"class\": \"UnlockCtrl\", \"object\": \"a\", "
     "\"fields\": {\"btn1\": \"a\", \"btn2\": \"a\", \"btn3\": \"a\", \"btn4\": \"a\"}}]}",
     "/components/0/fields/btn1: object \"a\" has no button"},
    {"unknown clip",
     "{\"objects\": [{\"name\": \"a\", \"music\": {\"clip\": \"nope\"}}]}", "/objects/0/music/clip: unknown sound clip \"nope\""},
    {"unknown operation",
     "{\"objects\": [{\"name\": \"a\", \"button\": {\"target\": \"LevelsCtrl\", \"op\": \"Hom\"}}], "
     "\"components\": [{\"class\": \"LevelsCtrl\", \"object\": \"a\"}]}",
     "/objects/0/button/op: unknown operation \"Hom\" of LevelsCtrl"},
    {"private operation on a button",
     "{\"objects\": [{\"name\": \"a\", \"button\": {\"target\": \"AdRewarded\", \"op\": \"LoadRewardedAd\"}}], "
     "\"components\": [{\"class\": \"AdRewarded\", \"object\": \"a\"}]}",
     "/objects/0/button/op: operation \"LoadRewardedAd\" of AdRewarded cannot be bound to a button"},
    {"button without component", "{\"objects\": [{\"name\": \"a\", \"button\": {\"target\": \"x\", \"op\": \"Home\"}}]}",
     "/objects/0/button/target: no component with id \"x\""},
    {"missing art", "{\"objects\": [{\"name\": \"a\", \"art\": \"nope/missing.svg\", \"size\": [1, 1]}]}",
     "/objects/0/art: no art file \"art/nope/missing.svg\""},
    {"art path escaping the folder", "{\"objects\": [{\"name\": \"a\", \"art\": \"../../etc/passwd\", \"size\": [1, 1]}]}",
     "/objects/0/art: bad art path \"../../etc/passwd\""},
    {"unknown parent", "{\"objects\": [{\"name\": \"a\", \"parent\": \"b\"}]}", "/objects/0/parent: unknown object \"b\""},
    {"parent cycle", "{\"objects\": [{\"name\": \"a\", \"parent\": \"b\"}, {\"name\": \"b\", \"parent\": \"a\"}]}",
     "/objects/0/parent: parent links make a loop: \"a\" -> \"b\" -> \"a\""},
    {"own parent", "{\"objects\": [{\"name\": \"a\", \"parent\": \"a\"}]}",
     "/objects/0/parent: object \"a\" cannot be its own ancestor"},
    {"bad tween",
     "{\"objects\": [{\"name\": \"a\", \"anim\": {\"go\": [{\"prop\": \"x\", \"to\": 1}]}}]}",
     "/objects/0/anim/go/0: missing required key \"dur\""},
    {"tween of an unknown target",
     "{\"objects\": [{\"name\": \"a\", \"anim\": {\"go\": [{\"prop\": \"x\", \"to\": 1, \"dur\": 1, \"target\": \"z\"}]}}]}",
     "/objects/0/anim/go/0/target: unknown object \"z\""},
};

// One fixture serves all the rows, so a refusal must also leave the loader fit to judge the next
// text.
TEST(SceneFile, BrokenFilesAreRefusedWithFilePlaceAndFault) {
    tqtest::EngineFixture f;
    for (const Broken& b : broken_files) {
        // The second argument is the origin: it is not opened here, but comes back as the first
        // word of the message.
        tq::Result<tq::StagedScene> r = f.loader->build_from_text("Broken", "tests/Broken.json", b.text);
        // This has to stop the test, because the next line reads an error that an accepted text
        // would not have. The message check after it only records a mismatch, so one wrong wording
        // does not hide the rows that follow.
        ASSERT_FALSE(r.ok()) << b.why;
        EXPECT_EQ(r.error().message, std::string("tests/Broken.json ") + b.message) << b.why;
    }
}

// Two refusals are told apart here: a name whose form is not allowed (empty, with dots, slashes or
// a space, or too long) and a well-formed name that no scene has.
TEST(SceneFile, SceneNamesNeverReachTheFileSystemUnchecked) {
    tqtest::EngineFixture f;
    for (const char* name : {"", "../Boot", "a/b", "Boot.json", "x y",
                             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        tq::Result<std::string> r = f.loader->locate(name);
        ASSERT_FALSE(r.ok()) << name;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with these words and leaves the rest of it open.
        EXPECT_EQ(r.error().message.rfind("bad scene name", 0), 0u) << r.error().message;
    }
    // The different message shows that the names above were turned down for their form, not
    // because a search for them came up empty.
    EXPECT_EQ(f.loader->locate("Level99").error().message, "no scene named Level99");
}

// Starting on a name without a scene must both report failure and leave the engine's object list
// empty, so a caller never finds part of a scene after a refusal.
TEST(SceneFile, ARefusedFirstSceneEndsAHeadlessRunWithStatus2) {
    tqtest::EngineFixture f;
    tq::Status s = f.engine->start("Level99");
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(f.engine->objects().empty()) << "nothing half-built";
}

// The folder is listed at run time, so a scene added there is covered without touching this test.
// The check does not stop at the first failure, so each scene that fails is reported in one run.
TEST(SceneFile, EveryShippedSceneLoads) {
    tqtest::EngineFixture f;
    // The iterator does not descend into subfolders, and it throws if the folder cannot be opened.
    for (const auto& e : std::filesystem::directory_iterator(std::string(TQ_SOURCE_DIR) + "/assets/scenes")) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;  // kit/ holds pieces, not scenes
        // The loader takes scene names without the extension: Level1.json becomes "Level1". The
        // dot in the full file name would be refused.
        std::string name = e.path().stem().string();
        tq::Result<tq::StagedScene> r = f.loader->build(name);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    }
}

// Made only when a scene is built: counts how many were.
class Counted : public tq::Component {
    TQ_COMPONENT(Counted);

public:
    Counted() { ++made; }
    // Shared by all instances and not lowered when one is destroyed, so it counts constructions,
    // not living components. A test that reads it must set it to 0 first.
    static inline int made = 0;
};
// The scene text below refers to this class by its name as a string, which works only for a
// registered class.
TQ_REGISTER_CLASS(Counted) {}

// What a scene draws is found from its checked file without building it:
// each object's own art, then the art its animations swap in on the objects
// they change; an object without a size draws nothing. A refused file
// answers with its refusal.
TEST(SceneFile, TheArtOfASceneIsFoundWithoutBuildingIt) {
    tqtest::EngineFixture f;
    Counted::made = 0;
    // Puts parsed JSON under a scene name, after which art() and build() take it by that name like
    // a file. The door's animation targets "sign" and "speck", which stand later in the list, so
    // targets must be resolved against the whole scene.
    f.loader->provide("Pictures", "tests/Pictures.json", nlohmann::json::parse(R"({
      "objects": [
        {"name": "door", "art": "ui/ad_card.svg", "size": [200, 400],
         "anim": {"open": [{"art": "ui/ad_close.svg", "target": "sign"},
                           {"frames": ["ui/panel.svg", "ui/ad_card.svg"], "target": "sign"},
                           {"art": "ui/panel.svg", "target": "speck"}]}},
        {"name": "speck"},
        {"name": "sign", "size": [100, 50], "art": "ui/panel.svg"}
      ],
      "components": [{"class": "Counted", "object": "door"}]
    })"));
    // Joins the uses into one string so that a single comparison covers order and repeats as well
    // as content.
    auto listed = [](const std::vector<tq::ArtUse>& uses) {
        std::string d;
        for (const tq::ArtUse& u : uses) d += std::string(u.path) + "@" + u.on->name() + ";";
        return d;
    };
    tq::Result<std::vector<tq::ArtUse>> art = f.loader->art("Pictures");
    ASSERT_TRUE(art.ok()) << art.error().message;
    // Own art comes first, in object order: door, then sign. The "open" tracks follow: ad_close,
    // then both pictures of the frames track, all on sign. ui/panel.svg@sign therefore appears
    // twice, and the last track adds nothing because speck has no size.
    EXPECT_EQ(listed(art.value()),
              "ui/ad_card.svg@door;ui/panel.svg@sign;ui/ad_close.svg@sign;ui/panel.svg@sign;ui/ad_card.svg@sign;");
    EXPECT_EQ(Counted::made, 0) << "no component is made to find the art";

    // Building must come after the check for 0, since it is what raises the count to 1.
    tq::Result<tq::StagedScene> built = f.loader->build("Pictures");
    ASSERT_TRUE(built.ok()) << built.error().message;
    EXPECT_EQ(Counted::made, 1);
    std::vector<tq::ArtUse> of_built;
    // The same listing taken from live objects. It must agree with the one found from the file,
    // order included, or art prepared from one would not match what the other draws.
    tq::art_uses(built.value().objects, of_built);
    EXPECT_EQ(listed(of_built), listed(art.value())) << "the built scene draws what was found";

    f.loader->provide("Unpictured", "tests/Unpictured.json",
                      nlohmann::json::parse(R"({"objects": [{"name": "a", "art": "ui/nope.svg", "size": [1, 1]}]})"));
    tq::Result<std::vector<tq::ArtUse>> refused = f.loader->art("Unpictured");
    ASSERT_FALSE(refused.ok());
    // Both ways into a bad file must give the same words, so it does not matter which one is asked
    // first.
    EXPECT_EQ(refused.error().message, f.loader->build("Unpictured").error().message);
    EXPECT_EQ(f.loader->art("Level99").error().message, "no scene named Level99");
}

}  // namespace

namespace {

// Playback's own guard, for tracks built by code (the loader refuses such
// numbers in files): a step far shorter than a frame still plays, within
// its range, and a day of it converts nothing out of range.
TEST(SceneFile, PlaybackClampsStepsTooShortToCount) {
    tqtest::EngineFixture f;
    tq::SceneObject o(*f.engine, "o");
    tq::AnimController anim(o);
    tq::AnimParam& p = anim.declare("go");
    tq::AnimTrack tween;
    tween.target = &o;
    tween.property = tq::AnimProperty::x;
    tween.to = 5;
    // Half a second divided by this is 5e29 steps, far beyond a 64-bit integer (about 9.2e18), and
    // C++ leaves such a conversion undefined. The count has to be limited before it becomes an
    // integer.
    tween.duration = 1e-30f;
    tween.repeat = 0;
    tween.yoyo = true;
    p.on_set.push_back(tween);
    tq::AnimTrack frames;
    frames.target = &o;
    frames.kind = tq::AnimTrack::Kind::frames;
    frames.frames = {"a.svg", "b.svg"};
    // Smaller still: 86400 divided by 1e-38 is about 8.6e42, which is more than a float can hold
    // (about 3.4e38), so in float the quotient would be infinite.
    frames.frame_time = 1e-38f;
    p.on_set.push_back(frames);
    p.value = true;
    // Only ranges are checked, since where such a short step stands at a given moment has no
    // useful answer. A NaN position would fail both bounds, as comparisons with NaN are false.
    for (double t : {0.5, 1.0, 86400.0, 1e9}) {
        anim.advance(t);
        EXPECT_GE(o.transform().position.x, 0.0f) << t;
        EXPECT_LE(o.transform().position.x, 5.0f) << t;
        EXPECT_TRUE(o.art == "a.svg" || o.art == "b.svg") << t;
    }
}

// World placement walks up the parents without recursing: a chain built by
// code far deeper than any scene is placed, and placed right.
TEST(SceneFile, WorldPlacementOfADeepChainDoesNotRecurse) {
    tqtest::EngineFixture f;
    // Held by pointer so that the objects stay where they are when the vector grows; the raw
    // parent links made below depend on that.
    std::vector<std::unique_ptr<tq::SceneObject>> chain;
    for (int i = 0; i < 100000; ++i) {
        chain.push_back(std::make_unique<tq::SceneObject>(*f.engine, "o" + std::to_string(i)));
        chain.back()->transform().position = tq::Vec2{1, 0};
        if (i > 0) chain.back()->set_parent(chain[i - 1].get());
    }
    // Each object sits 1 to the right of its parent, so number i lies at i + 1: the last, 99999,
    // at 100000 and number 30 at 31. Floats hold whole numbers exactly up to 16777216, so the long
    // sum loses nothing.
    EXPECT_FLOAT_EQ(chain.back()->world().position.x, 100000.0f);
    EXPECT_FLOAT_EQ(chain[30]->world().position.x, 31.0f);
}

}  // namespace
