// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Shared scene pieces (the UI kit): a scene object that names a piece gets
// the piece's keys and children with its own values filled in, and a fault
// anywhere is reported at the place its text came from.
#include <string>

#include "scenes/scene_loader.hpp"
#include "support/engine_fixture.hpp"

namespace {

// One row: a scene text that uses a kit piece wrongly, or a piece that is itself at fault, with
// the refusal expected for it.
struct Case {
    const char* why;
    const char* text;
    // Begins with the scene's origin when the faulty text stands in the scene, and with "@" when
    // it stands in the piece's own file.
    const char* message;  // the whole message, with "@" for the source folder
};

// Places are counted as their author wrote them: the scene's first child of a FailCard is
// "children/0", although the piece brings children of its own. A fault that shows up only through
// a use names both places, as with HomeButton's target. An undeclared placeholder is wrong for
// every use, so that message names the piece alone. Pieces build child names from the object's
// name: "fail" makes "failCard", which collides with the object already called that.
const Case broken[] = {
    {"unknown piece", R"({"objects": [{"name": "b", "kit": "NoSuch"}]})",
     "tests/Kit.json /objects/0/kit: no kit piece named \"NoSuch\""},
    {"piece name reaching the file system", R"({"objects": [{"name": "b", "kit": "../Boot"}]})",
     "tests/Kit.json /objects/0/kit: bad kit piece name \"../Boot\""},
    {"missing value", R"({"objects": [{"name": "b", "kit": "ChoiceButton", "with": {"label": "Go"}}]})",
     "tests/Kit.json /objects/0/with: kit piece \"ChoiceButton\" needs \"icon\""},
    {"unknown value",
     R"({"objects": [{"name": "b", "kit": "FailCard", "with": {"title": "Oops", "colour": "red"}}]})",
     "tests/Kit.json /objects/0/with/colour: kit piece \"FailCard\" has no parameter \"colour\""},
    {"missing icon art",
     R"({"objects": [{"name": "b", "kit": "ChoiceButton", "with": {"label": "Go", "icon": "nope/x.svg"}}]})",
     "tests/Kit.json /objects/0/with/icon: no art file \"art/nope/x.svg\""},
    {"values without a piece", R"({"objects": [{"name": "b", "with": {"label": "Go"}}]})",
     "tests/Kit.json /objects/0/with: unknown key \"with\""},
    {"fault in the scene's own key of a piece object",
     R"({"objects": [{"name": "b", "kit": "FailCard", "with": {"title": "Oops"}, "pos": "up"}]})",
     "tests/Kit.json /objects/0/pos: expected a list of two numbers"},
    {"fault in the scene's own child, after the piece's children",
     R"({"objects": [{"name": "f", "kit": "FailCard", "with": {"title": "Oops"},
         "children": [{"name": "x", "art": "nope/x.svg", "size": [1, 1]}]}]})",
     "tests/Kit.json /objects/0/children/0/art: no art file \"art/nope/x.svg\""},
    {"fault in a nested piece's own key",
     R"({"objects": [{"name": "p", "kit": "ChoicePanel", "with": {"level": "Level 1", "question": "Q?"},
         "children": [{"name": "c", "kit": "ChoiceButton", "with": {"label": "Go", "icon": "ui/lock.svg"},
                       "button": {"target": "Nobody", "op": "Go"}}]}]})",
     "tests/Kit.json /objects/0/children/0/button/target: no component with id \"Nobody\""},
    {"fault in a key the piece gave",
     R"({"objects": [{"name": "h", "kit": "HomeButton"}]})",
     "@/assets/scenes/kit/HomeButton.json /object/button/target (used at tests/Kit.json /objects/0): "
     "no component with id \"LevelsCtrl\""},
    {"duplicate name made by a piece",
     R"({"objects": [{"name": "failCard"}, {"name": "fail", "kit": "FailCard", "with": {"title": "Oops"}}]})",
     "@/assets/scenes/kit/FailCard.json /object/children/0/name (used at tests/Kit.json /objects/1): "
     "duplicate object name \"failCard\""},
    {"placeholder the piece does not declare",
     R"({"objects": [{"name": "t", "kit": "TypoPiece", "with": {"label": "Go"}}]})",
     "@/tests/scenes/kit/TypoPiece.json /object/text/value: unknown parameter \"lable\""},
};

TEST(SceneKit, BadReferencesAreRefusedWithFileAndPlace) {
    tqtest::EngineFixture f;
    for (const Case& c : broken) {
        tq::Result<tq::StagedScene> r = f.loader->build_from_text("Kit", "tests/Kit.json", c.text);
        // Stops here because the error read below exists only for a refused text.
        ASSERT_FALSE(r.ok()) << c.why;
        std::string want = c.message;
        // Messages about piece files carry the full path of the source folder, which differs
        // between machines. Only a leading "@" is replaced, and the slash after it is kept:
        // "@/assets" becomes the folder followed by "/assets".
        if (want[0] == '@') want = std::string(TQ_SOURCE_DIR) + want.substr(1);
        EXPECT_EQ(r.error().message, want) << c.why;
    }
}

TEST(SceneKit, APieceGivesItsLookAndTheSceneKeepsItsOwnKeys) {
    tqtest::EngineFixture f;
    // A piece used inside another piece's children, each with its own values. The "nav" object is
    // there to carry LevelsCtrl: without that component the button's target would be refused and
    // nothing could be checked.
    tq::Result<tq::StagedScene> r = f.loader->build_from_text("Kit", "tests/Kit.json", R"({
      "objects": [{"name": "btnPanel", "kit": "ChoicePanel", "with": {"level": "Level 3", "question": "Which?"},
                   "pos": [540, 1500],
                   "children": [{"name": "btnGo", "kit": "ChoiceButton",
                                 "with": {"label": "Go", "icon": "ui/check.svg"}, "pos": [-185, 60],
                                 "button": {"target": "LevelsCtrl", "op": "Home"}}]},
                  {"name": "nav"}],
      "components": [{"class": "LevelsCtrl", "object": "nav"}]})");
    ASSERT_TRUE(r.ok()) << r.error().message;
    // Answers null for a name that is not there, so the results are asserted before they are
    // followed.
    auto find = [&](const std::string& n) -> tq::SceneObject* {
        for (auto& o : r.value().objects)
            if (o->name() == n) return o.get();
        return nullptr;
    };
    tq::SceneObject* panel = find("btnPanel");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->active_self()) << "panels start hidden, as the piece says";
    EXPECT_EQ(panel->transform().position.y, 1500) << "the scene's own pos wins";
    // No object of this name is written in the scene: the piece makes it, naming it from
    // "btnPanel" plus its own ending.
    ASSERT_TRUE(find("btnPanelQuestion") && find("btnPanelQuestion")->text);
    EXPECT_EQ(find("btnPanelQuestion")->text->value, "Which?");
    EXPECT_EQ(find("btnPanelLevel")->text->value, "Level 3");
    tq::SceneObject* btn = find("btnGo");
    ASSERT_TRUE(btn && btn->button);
    // A child written in the scene hangs under the object made from the piece, beside the piece's
    // own children.
    EXPECT_EQ(btn->parent(), panel);
    EXPECT_EQ(btn->button->op, "Home");
    // One value can fill several places: "label" ends up in the button and in the text of
    // btnGoLabel, "icon" in the button and in the art of btnGoIcon.
    EXPECT_EQ(btn->button->label, "Go");
    EXPECT_EQ(btn->button->icon, "ui/check.svg");
    ASSERT_TRUE(find("btnGoIcon") && find("btnGoLabel"));
    EXPECT_EQ(find("btnGoIcon")->art, "ui/check.svg");
    EXPECT_EQ(find("btnGoLabel")->text->value, "Go");
    EXPECT_EQ(find("btnGoLabel")->parent(), btn);
}

// A scene file is read and checked once and its objects made afresh at every
// load; a piece is written once and made afresh at every use. Nothing made is
// shared: a change to one copy (as play makes) reaches no other, and every
// link (parent, button, animation target) stays inside its own scene.
TEST(SceneKit, EveryLoadAndEveryUseMakesObjectsOfItsOwn) {
    tqtest::EngineFixture f;
    tq::Result<tq::StagedScene> first = f.loader->build("Level1");
    ASSERT_TRUE(first.ok()) << first.error().message;
    // Takes the scene as an argument because the same names are looked up in two separate loads.
    auto find = [](tq::StagedScene& s, const std::string& n) -> tq::SceneObject* {
        for (auto& o : s.objects)
            if (o->name() == n) return o.get();
        return nullptr;
    };
    tq::SceneObject* bomb = find(first.value(), "btnBomb");
    tq::SceneObject* drill = find(first.value(), "btnDrill");
    ASSERT_TRUE(bomb && drill && bomb->button && drill->button);
    // The same piece, used twice: change the first use everywhere play can.
    bomb->button->label = "Changed";
    // The changes reach the button, the object itself and the children the piece made for it, so
    // sharing at any of these levels would show in the checks below.
    bomb->button->set_enabled(false);
    bomb->art = "ui/lock.svg";
    bomb->transform().position.x = 999;
    find(first.value(), "btnBombLabel")->text->value = "Changed";
    find(first.value(), "btnBombIcon")->size = {1, 1};
    // Still the first load: this catches state shared between two uses of a piece, before a second
    // load comes into play.
    EXPECT_EQ(drill->button->label, "Drill");
    EXPECT_TRUE(drill->button->is_enabled());
    EXPECT_EQ(drill->art, "ui/choice_button.svg");
    EXPECT_EQ(find(first.value(), "btnDrillLabel")->text->value, "Drill");
    EXPECT_EQ(find(first.value(), "btnDrillIcon")->size.x, 84);

    // A second load of the file (from what the first read) has none of the changes.
    for (auto& o : first.value().objects)
        if (o->anim)
            for (const tq::AnimParam& p : o->anim->params()) o->anim->set_bool(p.name, true);
    // The first scene, with its changes and its switched-on animation parameters, is still alive
    // here. Its objects keep their addresses, so a link that wrongly led back to it could not pass
    // for one of the new objects.
    tq::Result<tq::StagedScene> second = f.loader->build("Level1");
    ASSERT_TRUE(second.ok()) << second.error().message;
    tq::StagedScene& s = second.value();
    ASSERT_EQ(s.objects.size(), first.value().objects.size());
    tq::SceneObject* again = find(s, "btnBomb");
    ASSERT_TRUE(again && again->button);
    EXPECT_EQ(again->button->label, "Bomb");
    EXPECT_TRUE(again->button->is_enabled());
    EXPECT_EQ(again->art, "ui/choice_button.svg");
    // The position written for the scene, not the 999 set on the first copy.
    EXPECT_EQ(again->transform().position.x, -185);
    EXPECT_EQ(find(s, "btnBombLabel")->text->value, "Bomb");
    EXPECT_EQ(find(s, "btnBombIcon")->size.x, 84);

    // Compares addresses, not names: both loads hold objects with the same names, so a name check
    // would accept a link into the wrong scene.
    auto own = [&](const tq::SceneObject* o) {
        for (auto& x : s.objects)
            if (x.get() == o) return true;
        return false;
    };
    // Follows the links object by object: parent, children, button and animation. An object
    // without a parent is fine, but one that has a parent must find it in this scene.
    for (auto& o : s.objects) {
        EXPECT_TRUE(!o->parent() || own(o->parent())) << o->name();
        for (const tq::SceneObject* c : o->children()) EXPECT_TRUE(own(c)) << o->name();
        if (o->button) {
            EXPECT_EQ(o->button->owner, o.get()) << o->name();
            bool target_here = false;
            // A button's target is a component, so it is looked for among the scene's components
            // and not with own().
            for (auto& c : s.components) target_here = target_here || c.get() == o->button->target;
            EXPECT_TRUE(target_here) << o->name();
        }
        if (o->anim) {
            EXPECT_EQ(&o->anim->object(), o.get());
            for (const tq::AnimParam& p : o->anim->params()) {
                // Every parameter was switched on in the first load, so one that is on here would
                // have come from there.
                EXPECT_FALSE(p.value) << o->name() << " " << p.name;
                // Both lists are walked, since a track pointing into the other scene would
                // otherwise go unseen until its parameter changed that way.
                for (const auto* list : {&p.on_set, &p.on_clear})
                    for (const tq::AnimTrack& t : *list) EXPECT_TRUE(own(t.target)) << o->name() << " " << p.name;
            }
        }
    }
    // The last kind of link: each component's host object must belong to this load as well.
    for (auto& c : s.components) EXPECT_TRUE(own(&c->object())) << c->class_info().name;
}

}  // namespace
