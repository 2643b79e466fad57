// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 2: a corridor of three doors - the weapon store, the office and the
// guard room. Only the office leads out: slip in and close the door behind
// you. Knock at the guards and a cop comes out; grab a bomb from the weapon
// store and it goes off in your hands.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_2 : public Level {
    TQ_COMPONENT(Lvl_2);

    tq::SceneObject* cop = nullptr;
    tq::SceneObject* bomb = nullptr;
    tq::SceneObject* weaponDoor = nullptr;
    tq::SceneObject* officeDoor = nullptr;
    tq::SceneObject* guardDoor = nullptr;
    tq::SceneObject* explosion = nullptr;
    tq::AnimController* dotAnim = nullptr;

public:
    void on_start() override { begin_level(*this); }
    void on_frame() override { count_down(*this); }

    // Not a coroutine, so it cannot await the scene itself; it passes the Sequence to
    // start_sequence.
    void Office() { start_sequence(OfficeIenu()); }
    void Cop() { start_sequence(CopIenu()); }
    void Bomb() { start_sequence(BombIenu()); }

    // The door shows after a wait of 4 and hides 4.5 later, at 8.5; one more wait puts the fade at
    // 9.5, counted from the end of opening.
    Sequence OfficeIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "office");
        co_await wait(4);
        show(officeDoor);
        TQ_PLAY(DoorOpen);
        set(dotAnim, "dot");
        co_await wait(4.5);
        hide(officeDoor);
        TQ_PLAY(DoorClose);
        co_await wait(1);
        co_await fade_out_of_level(*this);
        // Comes after the awaited fade, so the level is not left while the fade is still running.
        leave(*this);
    }

    Sequence CopIenu() {
        co_await opening(btnPanel, 1);
        show(guardDoor);
        TQ_PLAY(DoorOpen);
        co_await wait(1);
        show(cop);
        co_await wait(2);
        set(playerAnim, "cop");
        co_await wait(1.5);
        hide(guardDoor);
        TQ_PLAY(DoorClose);
        co_await wait(2);
        co_await fail_screen(*this);
        restart_level();
    }

    // The weapon door stays open through the blast and shuts at 4, counted from the end of
    // opening.
    Sequence BombIenu() {
        co_await opening(btnPanel, 1);
        show(weaponDoor);
        TQ_PLAY(DoorOpen);
        co_await wait(1);
        show(bomb);
        set(playerAnim, "bomb");
        co_await wait(1.5);
        // No wait separates hiding the bomb from showing the explosion, so the swap leaves no gap.
        hide(bomb);
        show(explosion);
        TQ_PLAY(Explosion);
        co_await wait(1.5);
        hide(weaponDoor);
        TQ_PLAY(DoorClose);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_2) {
    c.field("player", &Lvl_2::player);
    c.field("fail", &Lvl_2::fail);
    c.field("cop", &Lvl_2::cop);
    c.field("bomb", &Lvl_2::bomb);
    c.field("weaponDoor", &Lvl_2::weaponDoor);
    c.field("officeDoor", &Lvl_2::officeDoor);
    c.field("guardDoor", &Lvl_2::guardDoor);
    c.field("explosion", &Lvl_2::explosion);
    c.field("btnPanel", &Lvl_2::btnPanel);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_2::darkImg);
    c.field("dotAnim", &Lvl_2::dotAnim);
    register_countdown_fields(c);
    c.op("Office", &Lvl_2::Office);
    c.op("Cop", &Lvl_2::Cop);
    c.op("Bomb", &Lvl_2::Bomb);
}
