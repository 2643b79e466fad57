// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What a screen reader is told of the screen (session/screen_reader.hpp):
// the buttons a tap reaches, named and where their hit boxes are, pressed
// as a tap presses them; what an ad covers left out; the level, the failure
// and the end said aloud once each, in the session's language.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "session/screen_reader.hpp"
#include "session/session.hpp"
#include "support/headless.hpp"

namespace {

using tq::SpokenItem;

constexpr std::int64_t frame_ns = (1'000'000'000 + 59) / 60;

// Runs frames (building the reader's view after each, as the page does)
// until `done`, for at most `seconds` of game.
bool run_until(tq::Session& s, tq::ScreenReaderView& r, const std::function<bool()>& done, double seconds = 30) {
    for (int i = 0; i < seconds * 60; ++i) {
        if (!s.frame(frame_ns)) return false;
        r.build(s);
        if (done()) return true;
    }
    return false;
}

const SpokenItem* named(const tq::ScreenReaderView& r, std::string_view name) {
    for (const SpokenItem& it : r.items())
        if (it.name == name) return &it;
    return nullptr;
}

std::vector<std::string> buttons(const tq::ScreenReaderView& r) {
    std::vector<std::string> out;
    for (const SpokenItem& it : r.items())
        if (it.kind == SpokenItem::Kind::button) out.emplace_back(it.name);
    return out;
}

// Everything said aloud from now until `done`.
std::vector<std::string> said_until(tq::Session& s, tq::ScreenReaderView& r, const std::function<bool()>& done) {
    std::vector<std::string> out;
    std::uint64_t count = r.said_count();
    run_until(s, r, [&] {
        if (r.said_count() != count) out.emplace_back(r.said()), count = r.said_count();
        return done();
    });
    return out;
}

struct ScreenReader : ::testing::Test {
    tq::Session s;
    tq::ScreenReaderView r;
    void open(const std::string& lang = "en", const std::string& scene = "Level1") {
        tq::RunOptions o = tqtest::headless_options(scene);
        o.mode = tq::RunOptions::Mode::window;  // no time limit, no scripted end
        o.lang = lang;
        ASSERT_TRUE(s.open(o, nullptr, false));
    }
    bool panel_shown() { return named(r, "Bomb") != nullptr; }
};

TEST_F(ScreenReader, ThePanelsChoicesAreButtonsOverTheirHitBoxesInReadingOrder) {
    open();
    ASSERT_TRUE(run_until(s, r, [&] { return panel_shown(); }));
    EXPECT_EQ(buttons(r), (std::vector<std::string>{"Home", "Settings", "Sound", "Bomb", "Drill"}));
    const SpokenItem* question = named(r, "How do you get out?");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->kind, SpokenItem::Kind::heading);
    // The level's number is plain text, above the question; the choices'
    // own labels are not there twice.
    const SpokenItem* level = named(r, "Level 1");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->kind, SpokenItem::Kind::text);
    EXPECT_LT(level->box.centre.y, question->box.centre.y);
    for (const char* name : {"Bomb", "Drill"}) {
        const SpokenItem* b = named(r, name);
        ASSERT_NE(b, nullptr);
        const tq::SceneObject* hit = s.engine().button_at(b->box.centre);
        ASSERT_NE(hit, nullptr) << name;
        EXPECT_EQ(hit->order, b->id) << name;
        // The box is the hit test's: just inside it reaches the button, just outside does not.
        const tq::Vec2 in{b->box.centre.x + b->box.half.x - 1, b->box.centre.y - b->box.half.y + 1};
        const tq::Vec2 out{b->box.centre.x + b->box.half.x + 1, b->box.centre.y};
        EXPECT_EQ(s.engine().button_at(in), hit) << name;
        EXPECT_NE(s.engine().button_at(out), hit) << name;
    }
}

TEST_F(ScreenReader, APressIsTheTapATapMakesAndTheOutcomeIsSaidOnce) {
    open();
    ASSERT_TRUE(run_until(s, r, [&] { return panel_shown(); }));
    const std::size_t before = s.trace().recorded().size();
    ASSERT_TRUE(r.press(s, named(r, "Drill")->id));
    ASSERT_TRUE(s.frame(frame_ns));
    const auto& lines = s.trace().recorded();
    bool tapped = false;
    for (std::size_t i = before; i < lines.size(); ++i)
        if (lines[i]["ev"] == "tap") tapped = lines[i]["obj"] == "btnDrill" && lines[i]["op"] == "Drill";
    EXPECT_TRUE(tapped) << "no tap on btnDrill traced";
    // The wrong choice: the fail card's words, once; then the level again.
    const auto said = said_until(s, r, [&] { return s.engine().scene_starts() > 1 && panel_shown(); });
    EXPECT_EQ(said, (std::vector<std::string>{"Caught! Try again", "Level 1"}));
    // Not there, not pressed.
    EXPECT_FALSE(r.press(s, 123456789));
}

TEST_F(ScreenReader, ALevelWithTwoPanelsIsNamedOnceInTheSessionsLanguage) {
    open("fr", "Level12");
    ASSERT_TRUE(run_until(s, r, [&] { return r.said_count() > 0; }));
    EXPECT_EQ(r.said(), "Niveau 12");
}

TEST_F(ScreenReader, TheSettingsCardIsAllThereIsWhileItIsUp) {
    open();
    ASSERT_TRUE(run_until(s, r, [&] { return panel_shown(); }));
    ASSERT_TRUE(r.press(s, named(r, "Settings")->id));
    ASSERT_TRUE(run_until(s, r, [&] { return named(r, "Close") != nullptr; }, 5));
    EXPECT_EQ(named(r, "How do you get out?"), nullptr);
    const auto on_card = buttons(r);
    for (const char* behind : {"Bomb", "Drill", "Home", "Sound", "Settings"})
        EXPECT_EQ(std::count(on_card.begin(), on_card.end(), behind), 0) << behind << " is there behind the card";
    EXPECT_EQ(std::count(on_card.begin(), on_card.end(), "Music louder"), 1);
}

TEST_F(ScreenReader, UnderAFullScreenAdOnlyItsCloseIsThereAndItCloses) {
    open();
    // The wrong choice brings a full-screen ad after the fail card.
    ASSERT_TRUE(run_until(s, r, [&] { return panel_shown(); }));
    ASSERT_TRUE(r.press(s, named(r, "Drill")->id));
    ASSERT_TRUE(run_until(s, r, [&] { return s.ads().current_ad().has_value(); }, 60));
    ASSERT_EQ(r.items().size(), 1u);
    const SpokenItem& close = r.items()[0];
    EXPECT_EQ(close.kind, SpokenItem::Kind::button);
    EXPECT_EQ(close.name, "Close the ad");
    EXPECT_FALSE(close.enabled);  // the close works after a while
    EXPECT_FALSE(r.press(s, close.id));
    ASSERT_TRUE(run_until(s, r, [&] { return r.items()[0].enabled; }, 10));
    EXPECT_TRUE(r.press(s, tq::ScreenReaderView::ad_close_id));
    ASSERT_TRUE(run_until(s, r, [&] { return !s.ads().current_ad(); }, 1));
    EXPECT_NE(named(r, "Home"), nullptr);
}

}  // namespace
