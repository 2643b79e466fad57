// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 1: a locked door and a cop outside. Blow the wall with a bomb and the
// way opens; drill the lock and the noise brings the cop in.
#include <cstdint>
#include <string>

#include "framework/high_score.hpp"
#include "framework/level.hpp"

using namespace level;

// Plays a two-choice puzzle as timed coroutines. Start-up fetches the dots' animator, each frame
// drives the countdown, and the two registered operations each start one sequence. A sequence
// first awaits the opening on the button panel, then alternates scene changes with waits. The bomb
// branch ends in a fade and leaves the level; the drill branch ends in the fail screen and a
// restart. The score goes to the high-score keeper on destruction.
class Lvl_1 : public Level {
    TQ_COMPONENT(Lvl_1);

    std::int32_t score = 0;
    tq::SceneObject* cop = nullptr;
    tq::SceneObject* bomb = nullptr;
    tq::SceneObject* doorOpened = nullptr;
    tq::SceneObject* doorClosed = nullptr;
    tq::SceneObject* explosion = nullptr;
    tq::SceneObject* dots = nullptr;
    tq::SceneObject* adsCtrl = nullptr;

private:
    tq::AnimController* dotsAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        // Derived from the registered dots object, so it has to be filled here before BombIenu
        // gets as far as playing it.
        dotsAnim = animator_of(dots);
    }
    void on_frame() override { count_down(*this, PanelOrder::stop_then_request); }
    void on_destroy() override { keep_high_score(engine(), score); }

    void Bomb() { start_sequence(BombIenu()); }
    void Drill() { start_sequence(DrillIenu()); }

    Sequence BombIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "bomb");
        co_await wait(1);
        show(bomb);
        co_await wait(0.7);
        hide(bomb);
        show(explosion);
        TQ_PLAY(Explosion);
        co_await wait(2);
        co_await wait(1);
        set(dotsAnim, "dots");
        co_await wait(2);
        // Reached 6.7 after the opening (1 + 0.7 + 2 + 1 + 2). No wait separates the hide from the
        // show, so the two door objects swap together.
        hide(doorClosed);
        show(doorOpened);
        TQ_PLAY(DoorOpen);
        co_await wait(3);
        show(doorClosed);
        hide(doorOpened);
        TQ_PLAY(DoorClose);
        co_await wait(1);
        co_await fade_out_of_level(*this);
        leave(*this);
    }

    Sequence DrillIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "drill");
        // Counted from the end of the opening: drill sound at 3.5, door and cop at 7, fail screen
        // at 9.
        co_await wait(3.5);
        TQ_PLAY(Drill);
        co_await wait(3.5);
        hide(doorClosed);
        show(cop);
        TQ_PLAY(DoorOpen);
        co_await wait(2);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_1) {
    c.field("score", &Lvl_1::score);
    c.field("player", &Lvl_1::player);
    c.field("cop", &Lvl_1::cop);
    c.field("bomb", &Lvl_1::bomb);
    c.field("doorOpened", &Lvl_1::doorOpened);
    c.field("doorClosed", &Lvl_1::doorClosed);
    c.field("explosion", &Lvl_1::explosion);
    c.field("btnPanel", &Lvl_1::btnPanel);
    c.field("dots", &Lvl_1::dots);
    c.field("fail", &Lvl_1::fail);
    c.field("adsCtrl", &Lvl_1::adsCtrl, tq::Need::optional);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("dotsAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_1::darkImg);
    register_countdown_fields(c);
    c.op("Bomb", &Lvl_1::Bomb);
    c.op("Drill", &Lvl_1::Drill);
}
