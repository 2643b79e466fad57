// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Broken input of every kind, given to the real `tapquest` binary: bad
// command-line arguments, broken scene files, a missing scene, broken ad
// settings, a missing art file, a damaged preferences file. Each one gets
// its own message on standard error and exit status 2 (a damaged
// preferences file: a warning, and the run plays on), never a crash, and
// nothing already stored is lost.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/binary.hpp"
#include "support/scene_variant.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tqtest::Exit;
using tqtest::read_file;
using tqtest::run_tapquest;
using tqtest::temp_dir;
using tqtest::write_file;

// The shipped data, used by the tests as a source to read and copy. A test that damages something
// works in its own temporary folder.
const std::string kAssets = std::string(TQ_SOURCE_DIR) + "/assets";

// Short headless runs: a mistaken acceptance ends quickly and opens no window.
std::vector<std::string> headless(std::vector<std::string> args) {
    // The trace goes to standard output, so an empty output proves that no scene ran. The test's
    // own arguments follow these, and some tests give --seconds or --trace a second time.
    std::vector<std::string> a{"--headless", "--seconds", "20", "--trace", "-"};
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

// Trailing newlines are cut first, or the last line would come out empty: "a\nb\n" gives "b". Text
// without a newline is returned whole.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// ---- scene documents -------------------------------------------------------

// JSON pointer of the object named `name` (through "children" too).
std::optional<std::string> object_pointer(const json& list, const std::string& name, const std::string& at) {
    // Searches each object before its children and stops at the first match. `at` is the pointer
    // of `list` itself, so the first child of the second object is reported as
    // "/objects/1/children/0". Gives nullopt when nothing matches.
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string p = at + "/" + std::to_string(i);
        // value() with a default treats an object without a name as unnamed instead of throwing.
        if (list[i].value("name", "") == name) return p;
        if (list[i].contains("children"))
            if (auto q = object_pointer(list[i]["children"], name, p + "/children")) return q;
    }
    return std::nullopt;
}

// Index of the first component of class `cls`. It throws when there is none, so a scene that no
// longer fits the tests fails with a clear message instead of a wrong index.
std::size_t component_index(const json& doc, const std::string& cls) {
    for (std::size_t i = 0; i < doc["components"].size(); ++i)
        if (doc["components"][i]["class"] == cls) return i;
    throw std::runtime_error("no component " + cls);
}

// The level class of a level scene ("Lvl_1" in Level1): the target of its choices.
std::string level_class(const json& doc) {
    for (const auto& c : doc["components"]) {
        std::string cls = c["class"];
        // A prefix match at position 0; the first such component is taken.
        if (cls.rfind("Lvl_", 0) == 0) return cls;
    }
    throw std::runtime_error("no level class");
}

// Every art reference of a scene: JSON pointer and path.
void art_references(const json& v, const std::string& at, std::vector<std::pair<std::string, std::string>>& out) {
    // Walks objects and arrays to any depth and appends to `out`, building the pointer on the way.
    // Other values end the walk.
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::string p = at + "/" + it.key();
            // An "art" or "icon" that is not text is no reference, and falls through to the plain
            // walk below.
            if ((it.key() == "art" || it.key() == "icon") && it->is_string()) {
                out.emplace_back(p, it->get<std::string>());
            } else if (it.key() == "frames" && it->is_array()) {
                // An animation's frames are listed one by one with their index, because a missing
                // file is reported for the single frame and not for the list.
                for (std::size_t i = 0; i < it->size(); ++i)
                    if ((*it)[i].is_string())
                        out.emplace_back(p + "/" + std::to_string(i), (*it)[i].get<std::string>());
            } else {
                art_references(*it, p, out);
            }
        }
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) art_references(v[i], at + "/" + std::to_string(i), out);
    }
}

// ---- command line ------------------------------------------------------------

TEST(BadInput, CommandLineIsRefusedWithItsMessage) {
    const std::string dir = temp_dir();
    // Long enough to be refused as a preference key.
    const std::string long_key(65, 'k');
    // `message` leaves out the "tapquest: " in front and the newline at the end, which the check
    // adds.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Many values sit just past a limit: 0 and 1001 for a range of 1 to 1000, and 2147483648, one
    // more than the largest 32-bit integer. 2.5 lies in the range but is not whole, so it gets a
    // message of its own. "1," and "1,,2" hold an empty time, hence the got "". --choose takes one
    // value, so in "--choose Home Next" the word Next is read as a separate argument.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown argument \"--bogus\" (see --help)"},
        {{"-x"}, "unknown argument \"-x\" (see --help)"},
        {{"--fps"}, "--fps: needs a value"},
        {{"--scene"}, "--scene: needs a value"},
        {{"--fps", "0"}, "--fps: expected a number from 1 to 1000, got \"0\""},
        {{"--fps", "abc"}, "--fps: expected a number from 1 to 1000, got \"abc\""},
        {{"--fps", "1001"}, "--fps: expected a number from 1 to 1000, got \"1001\""},
        {{"--fps", "2.5"}, "--fps: expected a whole number, got \"2.5\""},
        {{"--seconds", "-1"}, "--seconds: expected a number from 0 to 1e+07, got \"-1\""},
        {{"--seconds", "nan"}, "--seconds: expected a number from 0 to 1e+07, got \"nan\""},
        {{"--pref", "HighScore"}, "--pref: expected KEY=VALUE, got \"HighScore\""},
        {{"--pref", "=3"}, "--pref: bad key \"\""},
        {{"--pref", long_key + "=3"}, "--pref: bad key \"" + long_key + "\""},
        {{"--pref", "HighScore=abc"}, "--pref: expected a 32-bit integer, got \"abc\""},
        {{"--pref", "HighScore=2147483648"}, "--pref: expected a 32-bit integer, got \"2147483648\""},
        {{"--ads", "flaky:2:1"}, "--ads: ad fill policy \"flaky:2:1\": failure probability 2 is not between 0 and 1"},
        {{"--ads", "sometimes"}, "--ads: ad fill policy \"sometimes\": expected fill, none or flaky:P:SEED"},
        {{"--ads", "flaky:0.5"}, "--ads: ad fill policy \"flaky:0.5\": expected flaky:P:SEED (missing seed)"},
        {{"--ad-latency", "-3"}, "--ad-latency: expected a number from 0 to 3600, got \"-3\""},
        {{"--at", "1"}, "--at: only with --screenshot"},
        {{"--screenshot", dir + "/shots"}, "--screenshot: needs --at T1,T2,..."},
        {{"--screenshot", dir + "/shots", "--at", "1,x"}, "--at: expected a number from 0 to 1e+07, got \"x\""},
        {{"--screenshot", dir + "/shots", "--at", "1,"}, "--at: expected a number from 0 to 1e+07, got \"\""},
        {{"--screenshot", dir + "/shots", "--at", "1,,2"}, "--at: expected a number from 0 to 1e+07, got \"\""},
        {{"--fps=0"}, "--fps: expected a number from 1 to 1000, got \"0\""},
        {{"--choose", "Home", "Next"}, "unknown argument \"Next\" (see --help)"},
        {{"--autoplay=yes"}, "--autoplay: takes no value"},
        {{"--scene", "../x"}, "--scene: bad scene name \"../x\" (1 to 64 letters, digits, '_' or '-')"},
        {{"--scene", ""}, "--scene: bad scene name \"\" (1 to 64 letters, digits, '_' or '-')"},
        {{"--scenes", "/nonexistent-scene-folder"}, "--scenes: no folder /nonexistent-scene-folder"},
        {{"--choose", ""}, "--choose: expected an operation name"},
        {{"--prefs", ""}, "--prefs: expected a path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Exit e = run_tapquest(headless(c.args), dir);
        EXPECT_EQ(e.status, 2);
        // The whole of standard error is compared, so a second message or a missing newline fails
        // too.
        EXPECT_EQ(e.err, "tapquest: " + c.message + "\n");
        EXPECT_EQ(e.out, "") << "a refused command line runs nothing";
    }
}

// Refused when the run starts, not while parsing: the paths are looked at.
TEST(BadInput, UnusablePathsAreRefusedNamingThem) {
    const std::string dir = temp_dir();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In turn: a trace file in a folder that does not exist, a preferences path ending in a slash,
    // and an assets folder that does not exist. All are well-formed arguments, so parsing alone
    // cannot refuse them.
    const std::vector<Case> cases = {
        {{"--trace", dir + "/no-such-folder/trace.jsonl"},
         "--trace: cannot write " + dir + "/no-such-folder/trace.jsonl"},
        {{"--prefs", dir + "/prefs/"}, "preferences path " + dir + "/prefs/ names a folder, not a file"},
        {{"--assets", dir + "/no-assets"},
         "no game data in " + dir + "/no-assets (scenes/ is missing); give the folder that holds scenes/, art/, "
         "sounds/ and config/ with --assets DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Exit e = run_tapquest(headless(c.args), dir);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, "tapquest: " + c.message + "\n");
    }
}

// A trace that cannot be written stops the run with one line and status 2,
// as a trace file that cannot be opened does, in both executables (on
// /dev/full the first line already fails).
TEST(BadInput, ATraceThatCannotBeWrittenEndsTheRun) {
    // Writes to /dev/full fail with "No space left on device", which is the text expected below.
    // Systems without that device skip the test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string dir = temp_dir();
    // headless() is not used here, because it would also send the trace to standard output.
    const std::vector<std::string> args{"--autoplay", "--trace", "/dev/full"};
    std::vector<std::string> window_args{"--headless"};
    window_args.insert(window_args.end(), args.begin(), args.end());
    // Both binaries run while the list is being built, before the first result is checked. The
    // same arguments must give the same message from each.
    for (const Exit& e : {run_tapquest(window_args, dir), tqtest::run_headless_binary(args, dir)}) {
        EXPECT_EQ(e.status, 2) << e.describe();
        EXPECT_EQ(e.err, "tapquest: --trace: cannot write /dev/full: No space left on device\n");
        EXPECT_EQ(e.out, "");
    }
}

// ---- scene files -------------------------------------------------------------

TEST(BadInput, BrokenSceneFileIsRefusedNamingFileAndPointer) {
    // The expected pointers are worked out from the shipped scene, so objects and components can
    // be added or moved there without breaking this test.
    const json level1 = tqtest::read_scene("Level1");
    const std::string cls = level_class(level1);
    const std::string comp = "/components/" + std::to_string(component_index(level1, cls));
    const std::string choice = level1["solution"][0];
    std::string choice_button;
    // A std::function, because the search calls itself for children. The test for an empty name
    // keeps the first button found when several call the same operation.
    std::function<void(const json&)> find_button = [&](const json& list) {
        for (const auto& o : list) {
            if (o.contains("button") && o["button"]["op"] == choice && choice_button.empty()) choice_button = o["name"];
            if (o.contains("children")) find_button(o["children"]);
        }
    };
    find_button(level1["objects"]);
    ASSERT_FALSE(choice_button.empty());
    // Dereferencing is sound: the button was found by walking the same lists, so the name has a
    // pointer.
    const std::string button_at = *object_pointer(level1["objects"], choice_button, "/objects");
    const std::string player_at = *object_pointer(level1["objects"], "player", "/objects");
    // Two cases below remove or change this field. If the scene did not have it, removing it would
    // do nothing and the case would test an undamaged scene.
    ASSERT_TRUE(level1["components"][component_index(level1, cls)]["fields"].contains("player"));

    struct Case {
        std::string name;
        std::function<void(json&)> damage;
        std::string where_what;  // "<pointer>: <fault>"
    };
    // Looks the component up in the document it is given, since each case damages its own copy.
    // The json& return type matters: without it the lambda would return a copy and the damage
    // would be lost.
    auto field = [&](json& d) -> json& { return d["components"][component_index(d, cls)]["fields"]; };
    // One fault for each case, so the message can be compared whole. The duplicate and the unnamed
    // object are appended, which makes their index the old length of the list: with 12 objects,
    // the new one is "/objects/12".
    const std::vector<Case> cases = {
        {"missing field", [&](json& d) { field(d).erase("player"); },
         comp + "/fields: missing required field \"player\" of " + cls},
        {"unknown class", [&](json& d) { d["components"][component_index(d, cls)]["class"] = "Lvl_Nope"; },
         comp + "/class: unknown class \"Lvl_Nope\""},
        {"unknown field", [&](json& d) { field(d)["colour"] = 1; },
         comp + "/fields/colour: unknown field \"colour\" of " + cls},
        {"field of the wrong kind", [&](json& d) { field(d)["panelTime"] = "three"; },
         comp + "/fields/panelTime: expected a number, found text"},
        {"unknown object named by a field", [&](json& d) { field(d)["player"] = "nobody"; },
         comp + "/fields/player: unknown object \"nobody\""},
        {"unknown operation", [&](json& d) { d.at(json::json_pointer(button_at))["button"]["op"] = "Blu"; },
         button_at + "/button/op: unknown operation \"Blu\" of " + cls},
        {"duplicate object name", [&](json& d) { d["objects"].push_back({{"name", "player"}}); },
         "/objects/" + std::to_string(level1["objects"].size()) + "/name: duplicate object name \"player\""},
        {"object without a name", [&](json& d) { d["objects"].push_back(json::object()); },
         "/objects/" + std::to_string(level1["objects"].size()) + ": missing required key \"name\""},
        {"art file that does not exist", [&](json& d) {
             auto& o = d.at(json::json_pointer(player_at));
             o["art"] = "level1/no-such-art.svg";
             o["size"] = {10, 10};
         },
         player_at + "/art: no art file \"art/level1/no-such-art.svg\""},
        {"not an object", [&](json& d) { d = json::array(); },
         "/: a scene file is an object with \"objects\" and \"components\""},
        {"no objects", [&](json& d) { d.erase("objects"); }, "/: missing required key \"objects\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into `cases`, so this difference is the case's index.
        // It gives each case its own folder, and no file is left over from the case before.
        const std::string dir = temp_dir(std::to_string(&c - cases.data()));
        // A fresh copy for each case, so faults do not add up.
        json doc = level1;
        c.damage(doc);
        write_file(dir + "/Level1.json", doc.dump(1));
        Exit e = run_tapquest(headless({"--scenes", dir, "--scene", "Level1"}), dir);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, "tapquest: " + dir + "/Level1.json " + c.where_what + "\n");
        EXPECT_EQ(e.out, "") << "a refused first scene runs nothing";
    }
}

TEST(BadInput, SceneFileThatIsNotJsonIsRefusedSayingWhere) {
    const std::string text = read_file(kAssets + "/scenes/Level1.json");
    struct Case {
        std::string name;
        std::string bytes;
        std::string where;  // the parser's position, as it reports it
    };
    // The file cut short has no column to expect, because that depends on the shipped text. In the
    // stray comma case the closing brace after the comma is the 16th character. The binary case
    // gives its length, since a string built from the literal alone would end at the first byte, a
    // NUL.
    const std::vector<Case> cases = {
        {"cut short", text.substr(0, text.find("\"components\"")), "parse error at line "},
        {"empty", "", "parse error at line 1, column 1"},
        {"a stray comma", "{\"objects\": [],}", "parse error at line 1, column 16"},
        {"binary", std::string("\x00\xff\x10", 3), "parse error at line 1, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir(std::to_string(&c - cases.data()));
        write_file(dir + "/Level1.json", c.bytes);
        Exit e = run_tapquest(headless({"--scenes", dir, "--scene", "Level1"}), dir);
        EXPECT_EQ(e.status, 2);
        // The pointer is "/" for the whole document: nothing inside it can be named until it
        // parses.
        const std::string head = "tapquest: " + dir + "/Level1.json /: not valid JSON (";
        EXPECT_EQ(e.err.substr(0, head.size()), head) << e.err;
        EXPECT_NE(e.err.find(c.where), std::string::npos) << e.err;
        // The parser's own text is part of the message and must not spread it over several lines.
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << "one line: " << e.err;
    }
}

// A level reached by playing, not the first scene: refused when it is
// asked for; the run ends with its message.
TEST(BadInput, BrokenSceneReachedByPlayingEndsTheRunWithItsMessage) {
    // This folder will hold Level2 and nothing else, yet the run starts in Level1. Scenes that
    // --scenes does not supply come from the shipped ones.
    const std::string dir = temp_dir();
    json level2 = tqtest::read_scene("Level2");
    const std::string cls = level_class(level2);
    const std::size_t i = component_index(level2, cls);
    level2["components"][i]["class"] = "Lvl_Nope";
    write_file(dir + "/Level2.json", level2.dump(1));
    const json level1 = tqtest::read_scene("Level1");
    // The first step of Level1's solution wins it, and winning asks for Level2.
    Exit e = run_tapquest(headless({"--scenes", dir, "--scene", "Level1", "--choose", level1["solution"][0]}), dir);
    EXPECT_EQ(e.status, 2);
    const std::string message =
        dir + "/Level2.json /components/" + std::to_string(i) + "/class: unknown class \"Lvl_Nope\"";
    // Just the last line is compared, because the game may log other lines while Level1 is played.
    // The text carries "error: ", unlike the refusal of a first scene.
    EXPECT_EQ(last_line(e.err), "tapquest: error: " + message) << "said once, as the game's error log";
    // Level 1 played on up to the refused load, which the trace shows.
    EXPECT_NE(e.out.find("\"ev\":\"load_request\",\"name\":\"Level2\""), std::string::npos);
    // The load was asked for but the scene never started, so the file was refused before any of it
    // ran.
    EXPECT_EQ(e.out.find("\"ev\":\"scene_start\",\"name\":\"Level2\""), std::string::npos);
}

TEST(BadInput, MissingSceneIsNamed) {
    const std::string dir = temp_dir();
    // The autoplay test goes from Level10 straight to Level12, so Level11 is a plausible name
    // without a scene. Nowhere is a valid name that fits no level.
    for (const char* name : {"Level11", "Nowhere"}) {
        SCOPED_TRACE(name);
        Exit e = run_tapquest(headless({"--scenes", dir, "--scene", name}), dir);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, std::string("tapquest: no scene named ") + name + "\n");
    }
}

// Deep nesting is refused before the scene builder runs out of stack, even
// on a stack of 1 MB, as a phone gives a worker thread.
TEST(BadInput, DeeplyNestedSceneIsRefusedNotACrash) {
    const std::string dir = temp_dir();
    // Far more than the 32 levels that the next test pins down, so the refusal has to come early.
    constexpr int depth = 5000;
    std::string text = "{\"objects\": [";
    // Written as text and not built as a json value, so the test itself does not recurse through
    // 5000 levels to write it out.
    for (int i = 0; i < depth; ++i) text += "{\"name\": \"o" + std::to_string(i) + "\", \"children\": [";
    for (int i = 0; i < depth; ++i) text += "]}";
    text += "]}";
    write_file(dir + "/Level1.json", text);
    // 1 shifted left by 20 is 1,048,576 bytes, the stack limit that the game runs under.
    Exit e = run_tapquest(headless({"--scenes", dir, "--scene", "Level1", "--seconds", "1"}), dir, rlim_t{1} << 20);
    EXPECT_EQ(e.status, 2);
    // "<file> /objects/0/children/0/.../children/0: objects nest more than N deep"
    const std::string head = "tapquest: " + dir + "/Level1.json /objects/0/children/0";
    EXPECT_EQ(e.err.substr(0, head.size()), head) << e.err;
    // The number is left open here; the next test checks that it is 32.
    EXPECT_NE(e.err.find(": objects nest more than "), std::string::npos) << e.err;
    // Each level adds "/children/0", 11 characters. A pointer down to the last level would be
    // about 55,000 characters long, one that stops at the limit only a few hundred.
    EXPECT_LT(e.err.size(), 2000u) << "the pointer stops where the nesting is refused";
}

// Hostile scene files: each refused at load with its own message and exit
// status 2, on a 1 MB stack, before anything runs. Nothing here is slow to
// refuse; the chains and loops used to crash the game or freeze it.
TEST(BadInput, HostileSceneFilesAreRefusedWithTheirMessage) {
    // A chain listed leaf first: object i names object i+1 as its parent.
    auto chain = [](int n) {
        // Object i sits n - i levels deep, and the last object is the root. The first one past a
        // limit of 32 is at depth 33: index 8967 of 9000, and index 7 of 40.
        json objs = json::array();
        for (int i = 0; i < n; ++i) {
            json o = {{"name", "o" + std::to_string(i)}};
            // The last object gets no parent, or it would name one that does not exist and be
            // refused for that instead.
            if (i + 1 < n) o["parent"] = "o" + std::to_string(i + 1);
            objs.push_back(o);
        }
        return json{{"objects", objs}}.dump();
    };
    auto children = [](int levels) {  // `levels` objects, each the only child of the one before
        // Built from the innermost object outwards, so that c0 ends up as the root and the highest
        // number as the leaf.
        json o = {{"name", "c" + std::to_string(levels - 1)}};
        for (int i = levels - 2; i >= 0; --i) o = {{"name", "c" + std::to_string(i)}, {"children", {o}}};
        return o;
    };
    auto scene = [](json objects) { return json{{"objects", objects}}.dump(); };
    // One object with one animation "go" of one track, which is why the pointers below begin with
    // "/objects/0/anim/go/0".
    auto track = [](json t) { return json::array({{{"name", "a"}, {"anim", {{"go", {t}}}}}}); };
    // The root of the children already has the parent "top", so "/objects/1" is at depth 2. 31
    // more levels reach depth 33, one too many. Counting the nested children alone would give 32
    // and let the scene through.
    std::string deep = "/objects/1";
    for (int i = 0; i < 31; ++i) deep += "/children/0";
    json many = json::array();
    // Runs up to and including 10000, which makes 10,001 objects. The last one, at index 10000, is
    // the first over the limit.
    for (int i = 0; i <= 10000; ++i) many.push_back({{"name", "o" + std::to_string(i)}});

    struct Case {
        std::string name;
        std::string text;
        std::string where_what;
    };
    const std::vector<Case> cases = {
        {"parent chain of 9,000", chain(9000), "/objects/8967: objects nest more than 32 deep"},
        {"parent chain of 40", chain(40), "/objects/7: objects nest more than 32 deep"},
        {"31 levels of children under a root that has a parent",
         scene({{{"name", "top"}}, [&] { json r = children(32); r["parent"] = "top"; return r; }()}),
         deep + ": objects nest more than 32 deep"},
        {"loop of parents",
         scene({{{"name", "a"}, {"parent", "c"}}, {{"name", "b"}, {"parent", "a"}}, {{"name", "c"}, {"parent", "b"}}}),
         "/objects/0/parent: parent links make a loop: \"a\" -> \"c\" -> \"b\" -> \"a\""},
        {"loop through children",
         scene({{{"name", "a"}, {"parent", "z"}, {"children", {{{"name", "z"}}}}}}),
         "/objects/0/parent: parent links make a loop: \"a\" -> \"z\" -> \"a\""},
        {"tiny duration, yoyo forever",
         scene(track({{"prop", "x"}, {"to", 5}, {"dur", 1e-30}, {"yoyo", true}, {"repeat", 0}})),
         "/objects/0/anim/go/0/dur: a duration is 0 or from 0.001 to 3600 seconds"},
        {"tiny frame time",
         scene(track({{"frames", {"common/badge.svg", "common/button.svg"}}, {"frame_time", 1e-38}})),
         "/objects/0/anim/go/0/frame_time: a frame time is from 0.001 to 3600 seconds"},
        {"delay of a day", scene(track({{"prop", "x"}, {"to", 5}, {"dur", 1}, {"delay", 86400}})),
         "/objects/0/anim/go/0/delay: a delay is from 0 to 3600 seconds"},
        {"file over 4 MB", std::string(5 << 20, ' ') + "{\"objects\": []}", "/: more than 4 MB; a scene file is smaller"},
        {"text of 2 MB", scene({{{"name", "a"}, {"text", std::string(2'000'000, 'x')}}}),
         "/objects/0/text: text is 2000000 bytes long (at most 1000)"},
        {"button label of 2 KB",
         scene({{{"name", "a"}, {"button", {{"target", "x"}, {"op", "Home"}, {"label", std::string(2000, 'x')}}}}}),
         "/objects/0/button/label: text is 2000 bytes long (at most 1000)"},
        {"10,001 objects", scene(many), "/objects/10000: more than 10000 objects in one scene"},
        {"NUL byte after the JSON", std::string("{\"objects\": []}\n\0 and more", 27),
         "/: not valid JSON (parse error at line 2, column 1: a NUL byte)"},
        {"unknown key of 100 KB", scene({{{"name", "a"}, {std::string(100'000, 'k'), 1}}}),
         "/objects/0/" + std::string(100'000, 'k') + ": unknown key \"" + std::string(40, 'k') + "\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir(std::to_string(&c - cases.data()));
        write_file(dir + "/Level1.json", c.text);
        // The small stack makes a check that comes too late show up as a crash and not pass by
        // luck.
        Exit e = run_tapquest(headless({"--scenes", dir, "--scene", "Level1"}), dir, rlim_t{1} << 20);
        // A process killed by a signal has no normal exit status, so the signal is printed to tell
        // a crash from a wrong status.
        EXPECT_EQ(e.status, 2) << "signal " << e.signal;
        EXPECT_EQ(e.err, "tapquest: " + dir + "/Level1.json " + c.where_what + "\n");
        EXPECT_EQ(e.out, "") << "a refused first scene runs nothing";
    }
}

// ---- ad settings -------------------------------------------------------------

// A copy of the shipped assets that a test may break.
std::string copy_assets(const std::string& dir) {
    // The whole folder is copied, because --assets needs scenes, art, sounds and config together;
    // with a part missing, the run would be refused for that and not for the fault under test.
    const std::string copy = dir + "/assets";
    fs::copy(kAssets, copy, fs::copy_options::recursive);
    return copy;
}

TEST(BadInput, BrokenAdSettingsAreRefusedNamingTheFile) {
    const json shipped = json::parse(read_file(kAssets + "/config/ads.json"));
    struct Case {
        std::string name;
        // Left empty for the missing file case. Calling an empty std::function throws, so `remove`
        // must be tested first.
        std::function<std::string()> text;  // the new file's text
        std::string where_what;             // after the file name
        bool remove = false;                // no file at all
    };
    // Turns an edit of the shipped settings into a function that gives the new text.
    auto with = [&](const std::function<void(json&)>& f) {
        // Captures by value: `f` is a reference to a temporary that is gone by the time the case
        // runs, so a captured reference would dangle.
        return [=] {
            json d = shipped;
            f(d);
            return d.dump(2);
        };
    };
    // The cut text is 12 characters long, so the parser reports the end of input at column 13. The
    // last two edits reuse a valid value from another setting: each value is well formed and is
    // refused only because it is repeated.
    const std::vector<Case> cases = {
        {"not JSON", [] { return std::string("{\"sdk_key\": "); },
         " /: not valid JSON (parse error at line 1, column 13: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal)"},
        {"a list", [] { return std::string("[]"); }, " /: expected an object of ad settings, found a list"},
        {"missing setting", with([](json& d) { d.erase("banner_unit"); }), " /: missing required key \"banner_unit\""},
        {"unknown setting", with([](json& d) { d["colour"] = "red"; }), " /colour: unknown key \"colour\""},
        {"setting of the wrong kind", with([](json& d) { d["user_id"] = 7; }),
         " /user_id: expected text, found an integer"},
        {"short SDK key", with([](json& d) { d["sdk_key"] = "short"; }),
         " /sdk_key: an SDK key is 86 letters, digits, '-' or '_'"},
        {"bad ad unit", with([](json& d) { d["rewarded_unit"] = "XYZ"; }),
         " /rewarded_unit: an ad unit is 16 lowercase hex digits"},
        {"ad unit used twice", with([&](json& d) { d["rewarded_unit"] = shipped["interstitial_unit"]; }),
         " /rewarded_unit: ad unit used twice"},
        {"the same key twice", with([&](json& d) { d["init_sdk_key"] = shipped["sdk_key"]; }),
         " /init_sdk_key: must differ from sdk_key"},
        {"missing file", {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir(std::to_string(&c - cases.data()));
        const std::string assets = copy_assets(dir);
        const std::string file = assets + "/config/ads.json";
        // A missing file and a broken one take different paths: the first is reported for the
        // folder, the second names the file.
        if (c.remove) {
            fs::remove(file);
        } else {
            write_file(file, c.text());
        }
        Exit e = run_tapquest(headless({"--assets", assets}), dir);
        EXPECT_EQ(e.status, 2);
        if (c.remove) {
            // A data folder without its ad settings is not the game's data.
            EXPECT_EQ(e.err, "tapquest: no game data in " + assets +
                                 " (config/ads.json is missing); give the folder that holds scenes/, art/, "
                                 "sounds/ and config/ with --assets DIR\n");
        } else {
            EXPECT_EQ(e.err, "tapquest: " + file + c.where_what + "\n");
        }
    }
}

// ---- art -------------------------------------------------------------------------

// A shipped scene whose art file has gone from the assets folder.
TEST(BadInput, MissingArtFileIsNamed) {
    std::string scene, pointer, path;
    for (const char* s : {"Boot", "Menu", "Level1", "Level2", "Level3", "End"}) {
        // The break further down leaves just the inner loop; this one ends the search once a scene
        // has been chosen.
        if (!scene.empty()) break;
        std::vector<std::pair<std::string, std::string>> refs;
        art_references(tqtest::read_scene(s), "", refs);
        for (const auto& ref : refs) {
            // The file must be used once in the scene. With two uses, the message could name
            // either pointer and the expected text would not be certain.
            auto uses = std::count_if(refs.begin(), refs.end(), [&](const auto& r) { return r.second == ref.second; });
            // The file must also exist now, so that removing it from the copy is what causes the
            // refusal.
            if (uses == 1 && fs::is_regular_file(kAssets + "/art/" + ref.second)) {
                scene = s;
                pointer = ref.first;
                path = ref.second;
                break;
            }
        }
    }
    if (scene.empty()) GTEST_SKIP() << "no shipped scene uses an art file yet";
    const std::string dir = temp_dir();
    const std::string assets = copy_assets(dir);
    fs::remove(assets + "/art/" + path);
    Exit e = run_tapquest(headless({"--assets", assets, "--scene", scene}), dir);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.err,
              "tapquest: " + assets + "/scenes/" + scene + ".json " + pointer + ": no art file \"art/" + path + "\"\n");
}

// ---- preferences -------------------------------------------------------------

// A damaged file is moved aside untouched, with a warning naming both
// files; the game starts from nothing and plays on.
TEST(BadInput, DamagedPreferencesAreMovedAsideAndTheRunPlaysOn) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;  // what the warning says is wrong; "" when it is the parser's text
    };
    // Files that do not parse have no `reason`, since the parser words it. The others are checked
    // to the letter. An empty file counts as damaged too, and is not taken for a new player's
    // file.
    const std::vector<Case> cases = {
        {"garbage", "not preferences at all", ""},
        {"binary", std::string("\x00\xff garbage {", 12), ""},
        {"cut short", "{\"HighScore\": 8", ""},
        {"empty", "", "empty"},
        {"a list", "[8]", "expected an object, found a list"},
        {"text value", "{\"HighScore\": \"eight\"}", "/HighScore: expected an integer, found \"eight\""},
        {"fraction", "{\"HighScore\": 8.5}", "/HighScore: expected an integer, found 8.5"},
        {"nested", "{\"HighScore\": {\"value\": 8}}", "/HighScore: expected an integer, found an object"},
        {"key twice", "{\"HighScore\": 8, \"HighScore\": 9}", "/HighScore: key appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir(std::to_string(&c - cases.data()));
        const std::string prefs = dir + "/prefs.json";
        write_file(prefs, c.bytes);
        // Choosing Home on the title leads to the menu, which shows that the game works with the
        // preferences it started empty.
        Exit e = run_tapquest(headless({"--prefs", prefs, "--scene", "Boot", "--choose", "Home"}), dir);
        EXPECT_EQ(e.status, 0);
        // The warning must be the first line of standard error; what follows it is checked
        // separately below.
        const std::string warning = e.err.substr(0, e.err.find('\n'));
        const std::string head = "tapquest: warning: preferences file " + prefs + " is damaged (";
        const std::string tail = "); moved aside to " + prefs + ".damaged-1; starting empty";
        EXPECT_EQ(warning.substr(0, head.size()), head) << e.err;
        // A fatal check, because the subtraction below would wrap around for a warning shorter
        // than the tail, and substr would throw.
        ASSERT_GE(warning.size(), tail.size()) << e.err;
        EXPECT_EQ(warning.substr(warning.size() - tail.size()), tail) << e.err;
        if (!c.reason.empty()) {
            EXPECT_EQ(warning, head + c.reason + tail);
        } else {
            // 16 is the length of "not valid JSON (".
            EXPECT_EQ(warning.substr(head.size(), 16), "not valid JSON (") << e.err;
        }
        const std::string rest = e.err.substr(warning.size());
        EXPECT_TRUE(rest.find("warning") == std::string::npos && rest.find("error") == std::string::npos)
            << "one warning, nothing else: " << e.err;
        // Compared byte for byte, so a player can still recover what the file held.
        EXPECT_EQ(read_file(prefs + ".damaged-1"), c.bytes) << "the damaged file is kept as it was";
        // Played on: through the title to the menu.
        EXPECT_NE(e.out.find("\"ev\":\"scene_start\",\"name\":\"Menu\""), std::string::npos);
    }
}

// A run refused at any point leaves the stored progress as it was.
TEST(BadInput, StoredProgressSurvivesRefusedRuns) {
    const std::string dir = temp_dir();
    const std::string prefs = dir + "/prefs.json";
    // Kept as exact text, so that even a rewrite with the same value in another layout would be
    // noticed.
    const std::string stored = "{\n  \"HighScore\": 8\n}\n";
    write_file(prefs, stored);

    // Two scenes broken in different ways: Level3 is refused as the first scene, Level2 only after
    // Level1 has been won.
    const std::string scenes = dir + "/scenes";
    fs::create_directories(scenes);
    json level2 = tqtest::read_scene("Level2");
    level2["components"][component_index(level2, level_class(level2))]["class"] = "Lvl_Nope";
    write_file(scenes + "/Level2.json", level2.dump(1));
    json level3 = tqtest::read_scene("Level3");
    level3.erase("objects");
    write_file(scenes + "/Level3.json", level3.dump(1));
    const std::string win1 = tqtest::read_scene("Level1")["solution"][0];

    // The refusals come at different moments: at the first scene, in the middle of play, at a
    // scene that does not exist, at two bad arguments and at a missing data folder. In the second
    // run Level1 is won first, and that must not lower the stored 8.
    const std::vector<std::vector<std::string>> runs = {
        {"--prefs", prefs, "--scenes", scenes, "--scene", "Level3"},
        {"--prefs", prefs, "--scenes", scenes, "--scene", "Level1", "--choose", win1},
        {"--prefs", prefs, "--scene", "Level11"},
        {"--prefs", prefs, "--fps", "0"},
        {"--prefs", prefs, "--pref", "HighScore=x"},
        {"--prefs", prefs, "--assets", dir + "/no-assets"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Exit e = run_tapquest(headless(args), dir);
        EXPECT_EQ(e.status, 2) << e.err;
        // All runs share this one file, so a change made by any of them would also show in the
        // runs after it.
        EXPECT_EQ(read_file(prefs), stored);
        // Good preferences must not be taken for damaged ones because the run itself failed.
        EXPECT_FALSE(fs::exists(prefs + ".damaged-1"));
    }
    // And the game still reads it: the menu opens the first three groups.
    Exit e = run_tapquest(headless({"--prefs", prefs, "--scene", "Menu", "--seconds", "1"}), dir);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err.find("warning"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("error"), std::string::npos) << e.err;
    // Opening the menu reads the progress but does not change the file either.
    EXPECT_EQ(read_file(prefs), stored);
    // With a HighScore of 8 the third button is enabled, so the value was really read; the
    // unchanged file alone would not prove that.
    EXPECT_NE(e.out.find("\"ev\":\"button\",\"obj\":\"btn3\",\"enabled\":true"), std::string::npos);
}

}  // namespace
