// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every button a finger can press is large enough for one: at least 144
// design pixels square, which is 48 CSS pixels (what touch guidelines ask)
// across a 360 px wide phone, and no two buttons shown at the same time
// share any of their hit areas. Checked on the buttons as the game shows
// them, frame after frame, through a whole autoplay and through each level's
// failing choices, and on the full-screen ad's close button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"
#include "engine/view.hpp"
#include "session/session.hpp"
#include "support/headless.hpp"

namespace {

constexpr float min_target = 144;

struct Target {
    std::string scene, name;
    float x0, y0, x1, y1;
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
};

// The hit areas of the buttons a tap could reach now, placed as the engine's
// hit test places them.
std::vector<Target> shown_targets(const tq::Engine& e) {
    std::vector<Target> out;
    const tq::Vec2 cam = e.camera_center();
    for (const auto& up : e.objects()) {
        const tq::SceneObject& o = *up;
        if (!o.button || !o.button->enabled || !o.active_in_hierarchy()) continue;
        // Under an open card only its own buttons take taps.
        if (const tq::SceneObject* card = e.open_card_object()) {
            const tq::SceneObject* a = &o;
            while (a && a != card) a = a->parent();
            if (!a) continue;
        }
        const tq::Placement p = tq::placement(o, cam, {});
        const float hw = o.button->size.x * std::fabs(p.scale.x) / 2, hh = o.button->size.y * std::fabs(p.scale.y) / 2;
        out.push_back({e.scene_name(), o.name(), p.centre.x - hw, p.centre.y - hh, p.centre.x + hw, p.centre.y + hh});
    }
    return out;
}

bool overlap(const Target& a, const Target& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Plays a session and checks the buttons shown on every frame; the smallest
// target seen is kept for the message.
struct Checker {
    std::map<std::string, std::string> faults;  // one per scene and button pair
    float smallest = 1e9f;
    std::string smallest_name;
    int frames_with_buttons = 0;

    void check(const tq::Engine& e) {
        const std::vector<Target> ts = shown_targets(e);
        if (!ts.empty()) ++frames_with_buttons;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            const Target& a = ts[i];
            if (std::min(a.w(), a.h()) < smallest) smallest = std::min(a.w(), a.h()), smallest_name = a.scene + " " + a.name;
            if (a.w() < min_target - 0.01f || a.h() < min_target - 0.01f) {
                std::ostringstream m;
                m << a.w() << "x" << a.h() << " design px";
                faults.emplace(a.scene + " " + a.name + " is small", m.str());
            }
            for (std::size_t j = i + 1; j < ts.size(); ++j)
                if (overlap(a, ts[j])) faults.emplace(a.scene + " " + a.name + " overlaps " + ts[j].name, "");
        }
    }
};

void play(tq::RunOptions o, Checker& c) {
    tq::Session s;
    ASSERT_TRUE(s.open(o, nullptr, false));
    const std::int64_t dt = (1'000'000'000 + 59) / 60;
    while (s.frame(dt)) c.check(s.engine());
}

std::string report(const Checker& c) {
    std::string out;
    for (const auto& [what, detail] : c.faults) out += "  " + what + (detail.empty() ? "" : ": " + detail) + "\n";
    return out;
}

TEST(TouchTargets, EveryButtonShownInAWholeGameIsLargeAndApart) {
    Checker c;
    tq::RunOptions o = tqtest::headless_options("Boot");
    o.autoplay = true;
    play(o, c);
    ASSERT_GT(c.frames_with_buttons, 1000);
    EXPECT_TRUE(c.faults.empty()) << "targets under " << min_target << " design px or overlapping:\n" << report(c);
    std::cout << "smallest target over the autoplay: " << c.smallest << " design px (" << c.smallest_name
              << "), " << c.smallest / 3 << " CSS px on a 360 px wide phone\n";
}

// The choice operations a level's file binds to its level class, in file order.
void level_ops(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_object()) {
        if (auto b = j.find("button"); b != j.end() && b->is_object() && b->contains("op") &&
                                       b->value("target", "").rfind("Lvl_", 0) == 0)
            out.push_back((*b)["op"].get<std::string>());
        for (const auto& [k, v] : j.items()) level_ops(v, out);
    } else if (j.is_array()) {
        for (const auto& v : j) level_ops(v, out);
    }
}

TEST(TouchTargets, TheFailCardsToo) {
    // A losing choice of every level shows what the autoplay never shows:
    // the fail card, and the level again after it.
    Checker c;
    int levels = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TQ_SOURCE_DIR) + "/assets/scenes")) {
        const std::string scene = entry.path().stem().string();
        if (scene.rfind("Level", 0) != 0) continue;
        std::ifstream in(entry.path());
        const nlohmann::json doc = nlohmann::json::parse(in);
        std::vector<std::string> ops;
        level_ops(doc, ops);
        const auto& win = doc.at("solution");
        auto lose = std::find_if(ops.begin(), ops.end(), [&](const std::string& op) {
            return std::find(win.begin(), win.end(), op) == win.end();
        });
        ASSERT_NE(lose, ops.end()) << scene << " has no losing choice";
        tq::RunOptions o = tqtest::headless_options(scene);
        o.choose = {*lose};
        play(o, c);
        ++levels;
    }
    EXPECT_EQ(levels, 15);
    EXPECT_TRUE(c.faults.empty()) << report(c);
}

// The settings card's three pages, opened from the gear in the menu and in
// a level (the autoplay never opens it): only the card's own buttons can be
// pressed then, and they too are large and apart.
TEST(TouchTargets, TheSettingsCardsPagesToo) {
    Checker c;
    for (const char* scene : {"Menu", "Level12"}) {
        tq::RunOptions o = tqtest::headless_options(scene);
        o.seconds = 1e6;
        tq::Session s;
        ASSERT_TRUE(s.open(o, nullptr, false));
        const std::int64_t dt = (1'000'000'000 + 59) / 60;
        auto press = [&](const std::string& op) {
            for (const auto& up : s.engine().objects())
                if (up->button && up->button->op == op && up->active_in_hierarchy()) s.engine().tap_button(*up);
            for (int i = 0; i < 3; ++i) s.frame(dt);
            c.check(s.engine());
        };
        s.frame(dt);
        for (const char* op : {"OpenSettings", "ShowLanguages", "Lang0", "StartOver"}) press(op);
        ASSERT_NE(s.engine().open_card_object(), nullptr) << scene;
    }
    EXPECT_TRUE(c.faults.empty()) << report(c);
}

TEST(TouchTargets, TheAdCloseButtonIsLargeWhileDrawnSmaller) {
    const tq::adscreen::Box& hit = tq::adscreen::close_hit_box;
    const tq::adscreen::Box& drawn = tq::adscreen::close_box;
    EXPECT_GE(hit.w, min_target);
    EXPECT_GE(hit.h, min_target);
    // Centred on what is drawn, and inside the screen.
    EXPECT_FLOAT_EQ(hit.x + hit.w / 2, drawn.x + drawn.w / 2);
    EXPECT_FLOAT_EQ(hit.y + hit.h / 2, drawn.y + drawn.h / 2);
    EXPECT_LE(hit.x + hit.w, tq::design_width);
    EXPECT_GE(hit.y, 0);
}

}  // namespace
