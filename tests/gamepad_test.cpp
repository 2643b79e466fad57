// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Gamepads in the window: a pad SDL sees (its virtual joystick, with a game
// controller mapping, plugged in while the game runs) drives the game from
// Boot through Level 1 with the D-pad, the stick and A, through SDL's own
// events; Start opens the settings and B closes them; its rumble gives a short buzz on each press and a long one on the
// fail screen; unplugged, it is let go of.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "frontend/gamepads.hpp"
#include "session/session.hpp"
#include "support/binary.hpp"
#include "support/headless.hpp"

namespace {

using namespace tq;

constexpr std::int64_t frame_ns = (1'000'000'000 + 59) / 60;

struct Rumbles {
    std::vector<Uint32> lows;  // one per rumble, low motor's strength
};

int rumble(void* data, Uint16 low, Uint16 /*high*/) {
    if (low) static_cast<Rumbles*>(data)->lows.push_back(low);
    return 0;
}

class VirtualPad {
public:
    explicit VirtualPad(Rumbles& r) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "Tapquest test pad";
        d.userdata = &r;
        d.Rumble = rumble;
        index_ = SDL_JoystickAttachVirtualEx(&d);
        if (index_ >= 0) joy_ = SDL_JoystickOpen(index_);
    }
    ~VirtualPad() { unplug(); }
    bool ok() const { return joy_ != nullptr; }
    bool is_controller() const { return SDL_IsGameController(index_) == SDL_TRUE; }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy_, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joy_, a, v); }
    void unplug() {
        if (!joy_) return;
        SDL_JoystickClose(joy_);
        joy_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
    }

private:
    int index_ = -1;
    SDL_Joystick* joy_ = nullptr;
};

struct Sdl {
    bool ok = SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) == 0;
    ~Sdl() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    }
};

class PadGame {
public:
    PadGame() {
        o_ = tqtest::headless_options("Boot");
        o_.mode = RunOptions::Mode::window;
        o_.prefs_path = tqtest::temp_dir() + "/prefs.json";
        o_.ads.fill = AdFillPolicy{AdFillPolicy::Mode::none};
        ok_ = static_cast<bool>(s_.open(o_, nullptr, false));
    }
    bool ok() const { return ok_; }
    Session& session() { return s_; }
    // SDL's events, as the window's loop takes them, then one frame.
    void frame() {
        SDL_Event ev;
        SDL_PumpEvents();
        while (SDL_PollEvent(&ev)) pads.handle(ev, s_, keys);
        keys.update(s_);
        ASSERT_TRUE(s_.frame(frame_ns));
        pads.buzz(cues.after_frame(s_));
    }
    template <class Done>
    bool until(Done done, double seconds = 20) {
        for (int i = 0; i < seconds * 60; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    // A button pressed and let go of, a few frames each.
    void tap(VirtualPad& pad, SDL_GameControllerButton b) {
        pad.button(b, true);
        for (int i = 0; i < 3; ++i) frame();
        pad.button(b, false);
        for (int i = 0; i < 3; ++i) frame();
    }
    bool started(const char* scene, int times = 1) {
        int n = 0;
        for (const auto& l : s_.trace().recorded())
            if (l.value("ev", "") == "scene_start" && l.value("name", "") == scene) ++n;
        return n >= times;
    }
    std::string focused() {
        const FocusTarget* t = s_.focus().focused();
        return t && t->button ? std::string(t->button->name()) : "";
    }

    Gamepads pads;
    KeyInput keys;
    HapticCues cues;

private:
    RunOptions o_;
    Session s_;
    bool ok_ = false;
};

TEST(Gamepad, AVirtualPadPlaysBootThroughLevelOneAndRumbles) {
    Sdl sdl;
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    PadGame g;
    ASSERT_TRUE(g.ok());
    ASSERT_TRUE(g.pads.available()) << SDL_GetError();
    g.frame();
    EXPECT_EQ(g.pads.open_count(), 0u);

    Rumbles rumbles;
    VirtualPad pad(rumbles);  // plugged in while the game runs
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    ASSERT_TRUE(pad.is_controller()) << "SDL has a game controller mapping for its virtual pad";
    ASSERT_TRUE(g.until([&] { return g.pads.open_count() == 1; }, 2));

    ASSERT_TRUE(g.until([&] { return g.session().engine().frames_in_scene() > 30; }));
    g.tap(pad, SDL_CONTROLLER_BUTTON_A);  // shows the focus: on Play
    EXPECT_EQ(g.focused(), "playBtn");
    g.tap(pad, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(g.until([&] { return g.started("Menu"); }));
    ASSERT_TRUE(g.until([&] { return g.focused() == "btn1"; })) << "the first choice takes the focus";
    g.tap(pad, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(g.until([&] { return g.started("Level1"); }));
    ASSERT_TRUE(g.until([&] { return g.focused() == "btnBomb"; }));
    // The stick to the right: the wrong choice, and its fail screen.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    g.frame();
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    g.frame();
    EXPECT_EQ(g.focused(), "btnDrill");
    const std::size_t before_fail = rumbles.lows.size();
    g.tap(pad, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(g.until([&] { return g.started("Level1", 2); })) << "the level starts over";
    // (SDL passes a rumble on to the pad only when it differs from the one
    // still running: the test's frames take no real time, so each press's
    // buzz after the first only keeps it going.)
    ASSERT_FALSE(rumbles.lows.empty());
    EXPECT_EQ(rumbles.lows.front(), Gamepads::press_rumble.low) << "a press buzzes";
    ASSERT_EQ(rumbles.lows.size(), before_fail + 1) << "the fail screen, once";
    EXPECT_EQ(rumbles.lows.back(), Gamepads::failure_rumble.low);
    // The D-pad: left of Drill is Bomb, the right choice.
    ASSERT_TRUE(g.until([&] { return g.focused() == "btnBomb"; }));
    g.tap(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(g.focused(), "btnDrill");
    g.tap(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(g.focused(), "btnBomb");
    g.tap(pad, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(g.until([&] { return g.started("Level2"); })) << "level 1 won by the pad";
    // Start opens the settings card, as its gear would; B, the back key, closes it.
    auto card_up = [&] {
        const SceneObject* card = g.session().engine().open_card_object();
        return card && card->active_in_hierarchy();
    };
    ASSERT_TRUE(g.until([&] { return g.session().engine().frames_in_scene() > 30; }));
    g.tap(pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_TRUE(card_up()) << "Start opens the settings";
    g.tap(pad, SDL_CONTROLLER_BUTTON_B);
    bool back = false;
    for (const auto& l : g.session().trace().recorded()) back = back || l.value("ev", "") == "back";
    EXPECT_TRUE(back);
    EXPECT_FALSE(card_up()) << "B closes it";

    pad.unplug();
    ASSERT_TRUE(g.until([&] { return g.pads.open_count() == 0; }, 2)) << "unplugged: let go of";
}

}  // namespace
