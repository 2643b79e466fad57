// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Keys and gamepads: the focus order is reading order over what a tap could
// press; the arrows go where the screen says; a press is a tap (the trace
// shows the same `tap`), shown pressed while the key is held; the number
// keys press the panel's choices; a full-screen ad lets only its close
// button take the focus; a tap puts the ring away; a session played by keys
// alone goes from Boot to End and replays into the same trace byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/view.hpp"
#include "session/keys.hpp"
#include "session/session.hpp"
#include "support/binary.hpp"
#include "support/headless.hpp"

namespace {

using namespace tq;

constexpr std::int64_t frame_ns = (1'000'000'000 + 59) / 60;

std::vector<std::string> names(const std::vector<FocusTarget>& v) {
    std::vector<std::string> out;
    for (const FocusTarget& t : v) out.push_back(t.button ? std::string(t.button->name()) : "(ad close)");
    return out;
}

std::string focused_name(Session& s) {
    const FocusTarget* t = s.focus().focused();
    return !t ? "" : t->button ? std::string(t->button->name()) : "(ad close)";
}

// Runs frames until `done` holds (at most `limit` game seconds).
template <class Done>
bool run_until(Session& s, Done done, double limit = 30) {
    for (int i = 0; i < static_cast<int>(limit * 60); ++i) {
        if (done()) return true;
        if (!s.frame(frame_ns)) return false;
    }
    return done();
}

bool shown(Session& s, const char* name) {
    const SceneObject* o = s.engine().find_object(name);
    return o && o->active_in_hierarchy();
}

RunOptions level_options(const std::string& scene) {
    RunOptions o = tqtest::headless_options(scene);
    o.mode = RunOptions::Mode::window;  // no time limit
    o.prefs_path = tqtest::temp_dir() + "/prefs.json";  // never the player's own
    o.ads.fill = AdFillPolicy{AdFillPolicy::Mode::none};  // no full-screen ads in the way
    return o;
}

int taps_of(Session& s, const std::string& obj) {
    int n = 0;
    for (const auto& l : s.trace().recorded())
        if (l.value("ev", "") == "tap" && l.value("obj", "") == obj) ++n;
    return n;
}

TEST(Focus, OrderIsReadingOrderOverWhatATapCouldPress) {
    struct Case {
        const char* scene;
        std::vector<std::pair<std::string, std::int32_t>> prefs;
        const char* shown;  // what to wait for
        std::vector<std::string> order, choices;
    };
    const std::vector<Case> cases = {
        // The corner buttons on top, then the panel's choices left to right.
        {"Level1", {}, "btnPanel", {"homeBtn", "settingsBtn", "soundBtn", "btnBomb", "btnDrill"}, {"btnBomb", "btnDrill"}},
        {"Level2", {}, "btnPanel", {"homeBtn", "settingsBtn", "soundBtn", "btn1", "btn2", "btn3"}, {"btn1", "btn2", "btn3"}},
        // A fresh menu: the locked groups are choices (the number keys count
        // them) but cannot take the focus.
        {"Menu", {}, "btn1", {"settingsBtn", "soundBtn", "btn1"}, {"btn1", "btn2", "btn3", "btn4"}},
        {"Menu", {{"HighScore", 12}}, "btn1", {"settingsBtn", "soundBtn", "btn1", "btn2", "btn3", "btn4"}, {"btn1", "btn2", "btn3", "btn4"}},
        {"Boot", {}, "playBtn", {"playBtn"}, {"playBtn"}},
    };
    for (const Case& c : cases) {
        RunOptions o = level_options(c.scene);
        o.seed_prefs = c.prefs;
        Session s;
        ASSERT_TRUE(s.open(o, nullptr, false));
        ASSERT_TRUE(run_until(s, [&] { return shown(s, c.shown) && s.engine().frames_in_scene() > 2; })) << c.scene;
        // Level 2's choices have other names; the order is what counts.
        std::vector<std::string> order = names(s.focus().order()), choices = names(s.focus().choices());
        if (std::string(c.scene) == "Level2") {
            ASSERT_EQ(order.size(), c.order.size()) << c.scene;
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(order[i], c.order[i]);
            float last_x = -1;
            for (std::size_t i = 3; i < order.size(); ++i) {
                const float x = s.focus().order()[i].centre.x;
                EXPECT_GT(x, last_x) << "choices left to right";
                last_x = x;
            }
            EXPECT_EQ(choices.size(), c.choices.size());
        } else {
            EXPECT_EQ(order, c.order) << c.scene;
            EXPECT_EQ(choices, c.choices) << c.scene;
        }
    }
}

TEST(Focus, MovesGoAlongTheOrderAndTheArrowsWhereTheScreenSays) {
    Session s;
    ASSERT_TRUE(s.open(level_options("Level1"), nullptr, false));
    ASSERT_TRUE(run_until(s, [&] { return shown(s, "btnPanel") && s.engine().frames_in_scene() > 2; }));
    EXPECT_EQ(focused_name(s), "") << "no ring before a key is used";
    EXPECT_FALSE(s.focus_ring());
    struct Step {
        FocusMove move;
        const char* lands;
    };
    // From nothing the first move lands on the first choice.
    const std::vector<Step> steps = {
        {FocusMove::next, "btnBomb"},     {FocusMove::next, "btnDrill"},  {FocusMove::next, "homeBtn"},  // wraps
        {FocusMove::previous, "btnDrill"}, {FocusMove::left, "btnBomb"},  {FocusMove::left, "btnBomb"},  // nothing there
        {FocusMove::up, "homeBtn"},       {FocusMove::right, "settingsBtn"}, {FocusMove::right, "soundBtn"},
        {FocusMove::left, "settingsBtn"}, {FocusMove::down, "btnDrill"},
        {FocusMove::down, "btnDrill"},    {FocusMove::previous, "btnBomb"},
    };
    for (const Step& st : steps) {
        s.move_focus(st.move);
        EXPECT_EQ(focused_name(s), st.lands) << "after " << focus_move_name(st.move);
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_EQ(focused_name(s), st.lands) << "a frame keeps it";
    }
    // The ring sits round the focused button's hit box.
    const auto ring = s.focus_ring();
    ASSERT_TRUE(ring);
    const SceneObject* bomb = s.engine().find_object("btnBomb");
    const Placement p = placement(*bomb, s.engine().camera_center(), s.engine().layout());
    EXPECT_FLOAT_EQ(ring->centre.x, p.centre.x);
    EXPECT_FLOAT_EQ(ring->centre.y, p.centre.y);
    EXPECT_FLOAT_EQ(ring->size.x, bomb->button->size.x);
    // focus_to names a place in the order (the page's mirror).
    s.focus_to(2);
    EXPECT_EQ(focused_name(s), "soundBtn");
    s.focus_to(99);
    EXPECT_EQ(focused_name(s), "soundBtn") << "no such place: the focus stays";
}

TEST(Focus, APressIsATapOfTheFocusedButtonShownPressedWhileHeld) {
    Session s;
    ASSERT_TRUE(s.open(level_options("Level1"), nullptr, false));
    ASSERT_TRUE(run_until(s, [&] { return shown(s, "btnPanel") && s.engine().frames_in_scene() > 2; }));
    KeyInput keys;
    keys.down(s, GameKey::press);  // nothing focused: shows the focus first
    keys.up(s, GameKey::press);
    ASSERT_EQ(focused_name(s), "btnBomb");
    ASSERT_TRUE(s.frame(frame_ns));
    EXPECT_EQ(taps_of(s, "btnBomb"), 0) << "the first Enter only shows the focus";

    keys.down(s, GameKey::press);
    SceneObject* bomb = s.engine().find_object("btnBomb");
    EXPECT_TRUE(bomb->button->pressed) << "held: drawn pressed, as under a finger";
    View v;
    v.build(s.engine(), s.ad_screens(), {}, {}, s.focus_ring());
    bool pressed_drawn = false, rings = false;
    for (const ViewItem& it : v.items()) {
        if (it.object == "btnBomb" && it.look == ViewLook::pressed) pressed_drawn = true;
        if (it.kind == ViewKind::ring) rings = true;
    }
    EXPECT_TRUE(pressed_drawn);
    EXPECT_TRUE(rings);
    ASSERT_TRUE(s.frame(frame_ns));
    EXPECT_EQ(taps_of(s, "btnBomb"), 0) << "nothing happens while the key is held";
    keys.up(s, GameKey::press);
    EXPECT_FALSE(bomb->button->pressed);
    ASSERT_TRUE(s.frame(frame_ns));
    EXPECT_EQ(taps_of(s, "btnBomb"), 1);
    // The same event a pointer's tap leaves.
    bool same = false;
    for (const auto& l : s.trace().recorded())
        if (l.value("ev", "") == "tap" && l.value("obj", "") == "btnBomb") same = l.value("op", "") == "Bomb";
    EXPECT_TRUE(same);
    // The panel went with the press: so did the focus.
    ASSERT_TRUE(s.frame(frame_ns));
    EXPECT_EQ(focused_name(s), "");
}

TEST(Focus, AHoldEndsWithoutAPressWhenItsButtonGoes) {
    Session s;
    ASSERT_TRUE(s.open(level_options("Level1"), nullptr, false));
    ASSERT_TRUE(run_until(s, [&] { return shown(s, "btnPanel") && s.engine().frames_in_scene() > 2; }));
    KeyInput keys;
    keys.down(s, GameKey::choice_2);
    SceneObject* drill = s.engine().find_object("btnDrill");
    EXPECT_TRUE(drill->button->pressed);
    s.tap_at(s.focus().choice(1)->centre);  // a finger takes Bomb meanwhile
    ASSERT_TRUE(run_until(s, [&] { return !shown(s, "btnPanel"); }, 2));
    keys.update(s);
    EXPECT_FALSE(drill->button->pressed);
    keys.up(s, GameKey::choice_2);
    ASSERT_TRUE(run_until(s, [&] { return false; }, 0.5) || true);
    EXPECT_EQ(taps_of(s, "btnDrill"), 0);
    EXPECT_EQ(taps_of(s, "btnBomb"), 1);
}

TEST(Focus, NumberKeysPressThePanelsChoicesOnlyWhenATapCould) {
    {
        // A fresh menu: 2 is a locked group, nothing happens; 1 opens group 1.
        Session s;
        ASSERT_TRUE(s.open(level_options("Menu"), nullptr, false));
        ASSERT_TRUE(run_until(s, [&] { return s.engine().frames_in_scene() > 2; }));
        s.press_choice(2);
        s.press_choice(5);  // no fifth key
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_EQ(taps_of(s, "btn2"), 0);
        s.press_choice(1);
        EXPECT_EQ(focused_name(s), "btn1") << "the focus follows a number key";
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_EQ(taps_of(s, "btn1"), 1);
    }
    {
        // Level 1 under its interstitial: nothing but the ad's close button.
        RunOptions o = level_options("Level1");
        o.ads = SimulatedAdSettings{};
        Session s;
        ASSERT_TRUE(s.open(o, nullptr, false));
        ASSERT_TRUE(run_until(s, [&] { return s.ads().current_ad().has_value(); }));
        s.press_choice(1);
        s.move_focus(FocusMove::next);
        EXPECT_EQ(focused_name(s), "") << "the close button does not work yet";
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_EQ(taps_of(s, "btnBomb"), 0);
        ASSERT_TRUE(run_until(s, [&] { return adscreen::can_close(*s.ad_screens().card); }, 3));
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_EQ(names(s.focus().order()), std::vector<std::string>{"(ad close)"});
        EXPECT_EQ(focused_name(s), "(ad close)") << "the keys are in use: the close button takes the focus";
        s.press_focused();
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_FALSE(s.ads().current_ad()) << "the press closed the ad";
        ASSERT_TRUE(s.frame(frame_ns));
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_EQ(focused_name(s), "btnBomb") << "back on the panel's first choice";
        // A tap puts the ring away.
        s.tap_at(Vec2{5, 1000});
        EXPECT_FALSE(s.focus_ring());
        ASSERT_TRUE(s.frame(frame_ns));
        EXPECT_FALSE(s.focus_ring());
    }
}

TEST(Focus, ThePlayerPlaysBootToEndByKeysAndTheReplayIsByteForByte) {
    const std::string dir = tqtest::temp_dir();
    RunOptions o = tqtest::headless_options("Boot");
    o.record_trace = false;
    o.mode = RunOptions::Mode::window;
    o.prefs_path = dir + "/prefs.json";
    o.record_path = dir + "/keys.rec";
    o.trace_path = dir + "/keys.jsonl";
    o.game_version = "test";
    int presses = 0;
    {
        Session s;
        ASSERT_TRUE(s.open(o, nullptr, false));
        KeyInput keys;
        // The player knows the answers (the scene's solution) and walks the
        // focus to each with Tab, or presses its number, then Enter;
        // the ads close with Enter as soon as they can.
        std::size_t step = 0;
        std::int64_t starts = -1;
        bool alternate = false;
        for (int frame = 0; frame < 60 * 600 && s.engine().scene_name() != "End"; ++frame) {
            if (s.engine().scene_starts() != starts) starts = s.engine().scene_starts(), step = 0;
            const Focus& f = s.focus();
            const auto& solution = s.engine().scene_solution();
            if (frame % 6 == 0) {
                if (!f.order().empty() && !f.order().front().button) {
                    if (f.focused()) {
                        keys.down(s, GameKey::press);
                        keys.up(s, GameKey::press);
                    } else {
                        keys.down(s, GameKey::next);
                    }
                    ++presses;
                } else if (step < solution.size()) {
                    const std::string& op = solution[step];
                    for (std::size_t i = 0; i < f.choices().size(); ++i) {
                        const FocusTarget& t = f.choices()[i];
                        if (!t.pressable || t.button->button->op != op) continue;
                        if (alternate && i < 4) {
                            const GameKey k = static_cast<GameKey>(static_cast<int>(GameKey::choice_1) + static_cast<int>(i));
                            keys.down(s, k);
                            keys.up(s, k);
                            ++step;
                        } else if (f.focused() && f.focused()->same(t)) {
                            keys.down(s, GameKey::press);
                            keys.up(s, GameKey::press);
                            ++step;
                        } else {
                            keys.down(s, GameKey::next);
                        }
                        ++presses;
                        alternate = !alternate;
                        break;
                    }
                }
            }
            keys.update(s);
            ASSERT_TRUE(s.frame(frame_ns + (frame % 5) * 100'003));
        }
        EXPECT_EQ(s.engine().scene_name(), "End") << "after " << presses << " keys";
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(s.frame(frame_ns));
    }
    const std::string rec = tqtest::read_file(dir + "/keys.rec");
    for (const char* in : {"[\"focus\",\"next\"]", "[\"press\"]", "[\"choice\","})
        EXPECT_NE(rec.find(in), std::string::npos) << in;
    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/keys.rec";
    r.trace_path = dir + "/replay.jsonl";
    r.game_version = "test";
    ASSERT_EQ(run_headless(r), 0);
    EXPECT_EQ(tqtest::read_file(dir + "/replay.jsonl"), tqtest::read_file(dir + "/keys.jsonl"));
}

TEST(Focus, TheRingIsTwoBandsOverEverythingRoundTheHitBox) {
    Session s;
    ASSERT_TRUE(s.open(level_options("Level1"), nullptr, false));
    ASSERT_TRUE(run_until(s, [&] { return shown(s, "btnPanel") && s.engine().frames_in_scene() > 2; }));
    View plain, ringed;
    plain.build(s.engine(), s.ad_screens());
    s.move_focus(FocusMove::next);
    ringed.build(s.engine(), s.ad_screens(), {}, {}, s.focus_ring());
    EXPECT_NE(plain.digest(), ringed.digest());
    ASSERT_EQ(ringed.items().size(), plain.items().size() + 2);
    const ViewItem& dark = ringed.items()[ringed.items().size() - 2];
    const ViewItem& bright = ringed.items().back();
    const FocusRing ring = *s.focus_ring();
    for (const ViewItem* it : {&dark, &bright}) {
        EXPECT_EQ(it->kind, ViewKind::ring);
        EXPECT_EQ(it->layer, ViewLayer::focus);
        EXPECT_FLOAT_EQ(it->x, ring.centre.x);
        EXPECT_FLOAT_EQ(it->y, ring.centre.y);
        // Outside the hit box, never over the button itself.
        EXPECT_GE(it->w - 2 * it->line, ring.size.x);
        EXPECT_GE(it->h - 2 * it->line, ring.size.y);
    }
    EXPECT_GT(dark.line, bright.line);
    EXPECT_GT(bright.shade.r + bright.shade.g, dark.shade.r + dark.shade.g + 200) << "a bright band on a dark one";
}

}  // namespace

namespace {

// The fewest keys from Boot to winning Level 1, with its interstitial
// closed by a key: the number keys (1, 1, Enter on the ad, 1), and a pad's
// A alone (once to show the focus; each new screen's first choice, or the
// ad's close button, takes it from there).
TEST(Focus, Level1FromBootTakesFourKeysOrFivePressesOfA) {
    const std::vector<std::vector<tq::GameKey>> plans = {
        {tq::GameKey::choice_1, tq::GameKey::choice_1, tq::GameKey::press, tq::GameKey::choice_1},
        {tq::GameKey::press, tq::GameKey::press, tq::GameKey::press, tq::GameKey::press, tq::GameKey::press},
    };
    for (const auto& plan : plans) {
        RunOptions o = level_options("Boot");
        o.ads = SimulatedAdSettings{};
        o.ads.ad_duration = 30;  // it would not end on its own before the keys are done
        Session s;
        ASSERT_TRUE(s.open(o, nullptr, false));
        KeyInput keys;
        auto started = [&](const char* scene) {
            for (const auto& l : s.trace().recorded())
                if (l.value("ev", "") == "scene_start" && l.value("name", "") == scene) return true;
            return false;
        };
        std::size_t next = 0;
        // A player waits for something to press: one key each time the screen offers one.
        for (int frame = 0; frame < 60 * 60 && !started("Level2"); ++frame) {
            const Focus& f = s.focus();
            const bool ready = (frame % 30 == 0) && next < plan.size() &&
                               (f.order().size() && (!f.order().front().button || f.choice(1) || f.focused()));
            if (ready) {
                keys.down(s, plan[next]);
                keys.up(s, plan[next]);
                ++next;
            }
            ASSERT_TRUE(s.frame(frame_ns));
        }
        EXPECT_TRUE(started("Level2")) << plan.size() << " keys were not enough";
        EXPECT_LT(s.engine().real_time(), 20.0) << "the ad was closed by a key, not left to end";
        EXPECT_EQ(next, plan.size());
        EXPECT_EQ(taps_of(s, "btnBomb"), 1);
    }
}

}  // namespace
