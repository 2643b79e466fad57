// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What every level shares, written once so that each level file reads like
// its step tables: the fields every level has (class Level), the start
// hook's curtain and countdown, the frame hook's countdown, the opening step,
// the endings, and the one-line actions the steps are made of. Each level
// class derives from Level, declares its own further fields and registers
// all of its fields, the shared ones included, in its own order.
//
// Services are reached through their class-wide instances at the moment of
// each call, never kept.
#pragma once

#include <string>

#include "ads/ad_interstitial.hpp"
#include "ads/ad_rewarded.hpp"
#include "framework/levels_ctrl.hpp"
#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "engine/sequence.hpp"
#include "sound/audio_ctrl.hpp"

namespace level {

using tq::Sequence;
using tq::wait;

inline void show(tq::SceneObject* o) { o->set_active(true); }
inline void hide(tq::SceneObject* o) { o->set_active(false); }
inline void set(tq::AnimController* a, const char* param) { a->set_bool(param, true); }
inline void clear(tq::AnimController* a, const char* param) { a->set_bool(param, false); }
inline tq::AnimController* animator_of(tq::SceneObject* o) { return o->animator(); }

// play(&AudioCtrl::Explosion): one effect from the current scene's bank.
#define TQ_PLAY(op) AudioCtrl::instance.call(&AudioCtrl::op, #op)

inline void request_interstitial() {
    AdInterstitial::instance.call(&AdInterstitial::ShowInterstitial, "ShowInterstitial");
}
inline void request_rewarded() { AdRewarded::instance.call(&AdRewarded::ShowRewarded, "ShowRewarded"); }
inline void restart_level() { LevelsCtrl::instance.call(&LevelsCtrl::Restart, "Restart"); }

// How the countdown's last frame is ordered.
enum class PanelOrder {
    request_then_stop,  // show the panel, request an interstitial, stop counting
    stop_then_request,  // level 1: show the panel, stop counting, request
};

class Level;
void begin_level(Level& l);
template <class Before>
void count_down(Level& l, PanelOrder order, Before before_panel);

// The fields every level has: set by the scene file (`player`, `btnPanel`,
// `fail`, `darkImg`, `nextscene`, `panelTime`) or kept by the shared start
// hook and countdown (`playerAnim`, `timerOn`, the level's own to read).
class Level : public tq::Component {
public:
    tq::SceneObject* player = nullptr;
    tq::SceneObject* btnPanel = nullptr;
    tq::SceneObject* fail = nullptr;
    tq::AnimController* darkImg = nullptr;
    std::string nextscene;
    float panelTime = 0;

protected:
    tq::AnimController* playerAnim = nullptr;
    bool timerOn = false;

    friend void begin_level(Level& l);
    template <class Before>
    friend void count_down(Level& l, PanelOrder order, Before before_panel);
};

// Start hook, steps 1 to 4 up to `playerAnim`: the curtain fades to the
// scene, the countdown starts, the player's controller is looked up. The
// level looks up its further controllers after this.
inline void begin_level(Level& l) {
    set(l.darkImg, "out");
    clear(l.darkImg, "in");
    l.timerOn = true;
    l.playerAnim = animator_of(l.player);
}

// Frame hook: counts `panelTime` down, keeps `btnPanel` hidden until it is
// spent, then shows it and requests an interstitial. `before_panel` runs
// right before the panel is shown (level 5's rating card).
template <class Before>
void count_down(Level& l, PanelOrder order, Before before_panel) {
    if (!l.timerOn) return;
    l.panelTime -= l.engine().delta_time();
    if (l.panelTime > 0) {
        hide(l.btnPanel);
        return;
    }
    before_panel();
    show(l.btnPanel);
    if (order == PanelOrder::stop_then_request) {
        l.timerOn = false;
        request_interstitial();
    } else {
        request_interstitial();
        l.timerOn = false;
    }
}

inline void count_down(Level& l, PanelOrder order = PanelOrder::request_then_stop) {
    count_down(l, order, [] {});
}

// Step 0 of a choice: hide the tapped panel, click, wait. Variants: a wait of
// 1 s, no click, or the computer's click after the button's.
enum class Click { button, none, button_then_computer };

inline tq::WaitSeconds opening(tq::SceneObject* panel, double seconds = 0.5, Click click = Click::button) {
    hide(panel);
    if (click != Click::none) TQ_PLAY(ButtonClick);
    if (click == Click::button_then_computer) TQ_PLAY(ComputerClick);
    return wait(seconds);
}

// Success ending, step k: the curtain fades in. Step k+1 is `leave(l)`.
inline tq::WaitSeconds fade_out_of_level(Level& l) {
    set(l.darkImg, "in");
    clear(l.darkImg, "out");
    return wait(1);
}

inline void leave(Level& l) {
    l.engine().load_scene(l.nextscene);
}

// Failure ending, step k: the fail screen, its sound, a rewarded ad. Step
// k+1 is `restart_level()`.
inline tq::WaitSeconds fail_screen(Level& l) {
    show(l.fail);
    l.engine().note_failure_shown();
    TQ_PLAY(Fail);
    request_rewarded();
    return wait(2);
}

// The countdown's fields close every level's field list, in this order.
template <class L>
void register_countdown_fields(tq::ClassBuilder<L>& c) {
    c.scene("nextscene", &L::nextscene);
    c.field("panelTime", &L::panelTime);
    c.internal("timerOn", tq::FieldKind::flag);
}

}  // namespace level
