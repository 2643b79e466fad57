// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 3: a laser fence stands between the thief and the vault, and the
// control desk has two keys. The blue key switches the beams off and the
// way is clear; the red key switches a second fence on around the thief.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_3 : public Level {
    TQ_COMPONENT(Lvl_3);

    tq::SceneObject* laser1 = nullptr;
    tq::SceneObject* laser2 = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* laserAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        laserAnim = animator_of(laser1);
    }
    void on_frame() override { count_down(*this); }

    void Blue() { start_sequence(BlueIenu()); }
    void Red() { start_sequence(RedIenu()); }

    // Both keys click twice: the button, then the desk's own key.
    Sequence BlueIenu() {
        co_await opening(btnPanel, 0.5, Click::button_then_computer);
        set(laserAnim, "off");
        TQ_PLAY(Laser);
        co_await wait(4);
        set(playerAnim, "walk");
        co_await wait(2);
        set(dotAnim, "dot");
        co_await wait(2);
        co_await fade_out_of_level(*this);
        leave(*this);
    }

    Sequence RedIenu() {
        co_await opening(btnPanel, 1, Click::button_then_computer);
        show(laser2);
        TQ_PLAY(Laser);
        co_await wait(4);
        set(playerAnim, "scare");
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_3) {
    c.field("player", &Lvl_3::player);
    c.field("laser1", &Lvl_3::laser1);
    c.field("fail", &Lvl_3::fail);
    c.field("laser2", &Lvl_3::laser2);
    c.field("btnPanel", &Lvl_3::btnPanel);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("laserAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_3::darkImg);
    c.field("dotAnim", &Lvl_3::dotAnim);
    register_countdown_fields(c);
    c.op("Blue", &Lvl_3::Blue);
    c.op("Red", &Lvl_3::Red);
}
