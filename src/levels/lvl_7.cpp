// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 7: a huge crate blocks the doorway. A drop of the shrinking potion
// makes it small enough to step over; the growing potion makes it tower over
// the player; setting it on fire only fills the room with flames.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_7 : public Level {
    TQ_COMPONENT(Lvl_7);

    tq::SceneObject* box = nullptr;
    tq::SceneObject* chem1 = nullptr;
    tq::SceneObject* chem2 = nullptr;
    tq::SceneObject* fire = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* boxAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        boxAnim = animator_of(box);
    }
    void on_frame() override { count_down(*this); }

    void Big() { start_sequence(BigIenu()); }
    void Small() { start_sequence(SmallIenu()); }
    void Fire() { start_sequence(FireIenu()); }

    // The growing potion: the crate swells to the ceiling.
    Sequence BigIenu() {
        co_await opening(btnPanel);
        show(chem1);
        co_await wait(1);
        TQ_PLAY(Drop);
        co_await wait(2);
        set(boxAnim, "big");
        hide(chem1);
        co_await wait(3);
        set(playerAnim, "scare");
        co_await wait(2);
        co_await fail_screen(*this);
        restart_level();
    }

    // The shrinking potion: the crate becomes a toy and the player walks on.
    Sequence SmallIenu() {
        co_await opening(btnPanel);
        show(chem2);
        co_await wait(1);
        TQ_PLAY(Drop);
        co_await wait(2);
        set(boxAnim, "small");
        hide(chem2);
        co_await wait(3);
        set(playerAnim, "walk");
        set(dotAnim, "dot");
        co_await wait(4.5);
        co_await fade_out_of_level(*this);
        leave(*this);
    }

    Sequence FireIenu() {
        co_await opening(btnPanel, 1);
        show(fire);
        TQ_PLAY(Fire);
        co_await wait(2);
        set(playerAnim, "scare");
        co_await wait(3);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_7) {
    c.field("player", &Lvl_7::player);
    c.field("box", &Lvl_7::box);
    c.field("chem1", &Lvl_7::chem1);
    c.field("chem2", &Lvl_7::chem2);
    c.field("fire", &Lvl_7::fire);
    c.field("btnPanel", &Lvl_7::btnPanel);
    c.field("fail", &Lvl_7::fail);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("boxAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_7::darkImg);
    c.field("dotAnim", &Lvl_7::dotAnim);
    register_countdown_fields(c);
    c.op("Big", &Lvl_7::Big);
    c.op("Small", &Lvl_7::Small);
    c.op("Fire", &Lvl_7::Fire);
}
