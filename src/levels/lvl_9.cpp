// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 9: a cop steps into the alley with the player in plain sight. Kneel
// and raise your hands, and the cop walks on by; draw a gun and the cop is
// quicker.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_9 : public Level {
    TQ_COMPONENT(Lvl_9);

    tq::SceneObject* cop = nullptr;
    tq::SceneObject* kneel = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* copAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        // The cop pointer must already be filled here, because both sequences later drive the
        // animator taken from it.
        copAnim = animator_of(cop);
    }
    void on_frame() override { count_down(*this); }

    void Gun() { start_sequence(GunIenu()); }
    void Kneel() { start_sequence(KneelIenu()); }

    Sequence GunIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "gun");
        set(copAnim, "cop");
        co_await wait(6);
        // With the wait above, the fail screen comes at least 7 s after the gun is drawn.
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    Sequence KneelIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "kneel");
        co_await wait(1.9);
        set(copAnim, "walk");
        show(kneel);
        // Counted from the kneeling pose, the kneel object shows at 1.9 s and goes at 6.4 s, the
        // dot animation starts at 7.4 s and the fade at 9.4 s.
        co_await wait(4.5);
        hide(kneel);
        co_await wait(1);
        set(dotAnim, "dot");
        co_await wait(2);
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_9) {
    c.field("player", &Lvl_9::player);
    c.field("fail", &Lvl_9::fail);
    c.field("cop", &Lvl_9::cop);
    c.field("kneel", &Lvl_9::kneel);
    c.field("btnPanel", &Lvl_9::btnPanel);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("copAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_9::darkImg);
    c.field("dotAnim", &Lvl_9::dotAnim);
    register_countdown_fields(c);
    c.op("Gun", &Lvl_9::Gun);
    c.op("Kneel", &Lvl_9::Kneel);
}
