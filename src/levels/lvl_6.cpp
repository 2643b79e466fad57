// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 6: a burst steam pipe blocks the corridor. Taping the crack does not
// hold and the steam scalds the player; turning the valve wheel shuts the
// steam off and the way is clear. The corridor hisses and footsteps echo
// from the moment the level opens, whatever the player does.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_6 : public Level {
    TQ_COMPONENT(Lvl_6);

    tq::SceneObject* realSmoke = nullptr;
    tq::SceneObject* smoke = nullptr;
    tq::SceneObject* tape = nullptr;
    tq::SceneObject* wheel = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* wheelAnim = nullptr;

public:
    // Written out rather than through begin_level: the footsteps start
    // between the countdown and the lookups, the hiss after them.
    void on_start() override {
        set(darkImg, "out");
        clear(darkImg, "in");
        timerOn = true;
        start_sequence(Walk6Ienu());
        playerAnim = animator_of(player);
        wheelAnim = animator_of(wheel);
        start_sequence(SteamIenu());
    }
    void on_frame() override { count_down(*this); }

    void Tape() { start_sequence(TapeIenu()); }
    void Wheel() { start_sequence(WheelIenu()); }

    // Footsteps down the corridor as the level opens.
    Sequence Walk6Ienu() {
        co_await wait(1.5);
        TQ_PLAY(Walk6);
    }

    // The pipe hisses four times while the player looks at it.
    Sequence SteamIenu() {
        co_await wait(1);
        TQ_PLAY(Steam);
        co_await wait(2);
        TQ_PLAY(Steam);
        co_await wait(2);
        TQ_PLAY(Steam);
        co_await wait(2);
        TQ_PLAY(Steam);
    }

    Sequence TapeIenu() {
        co_await opening(btnPanel);
        show(tape);
        TQ_PLAY(Tape);
        show(smoke);
        TQ_PLAY(Steam);
        co_await wait(1.5);
        set(playerAnim, "tape");
        co_await wait(1);
        TQ_PLAY(Steam);
        co_await wait(2);
        TQ_PLAY(Steam);
        co_await wait(2);
        co_await fail_screen(*this);
        restart_level();
    }

    Sequence WheelIenu() {
        co_await opening(btnPanel, 1);
        set(wheelAnim, "wheel");
        co_await wait(1);
        hide(realSmoke);
        set(playerAnim, "wheel");
        TQ_PLAY(Wheel);
        co_await wait(2);
        set(dotAnim, "dots");
        co_await wait(1);
        co_await wait(2);
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_6) {
    c.field("player", &Lvl_6::player);
    c.field("btnPanel", &Lvl_6::btnPanel);
    c.field("realSmoke", &Lvl_6::realSmoke);
    c.field("smoke", &Lvl_6::smoke);
    c.field("tape", &Lvl_6::tape);
    c.field("wheel", &Lvl_6::wheel);
    c.field("fail", &Lvl_6::fail);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("wheelAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_6::darkImg);
    c.field("dotAnim", &Lvl_6::dotAnim);
    register_countdown_fields(c);
    c.op("Tape", &Lvl_6::Tape);
    c.op("Wheel", &Lvl_6::Wheel);
}
