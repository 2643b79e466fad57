// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 16: a spike trap guards the narrow pass. Throw a stone on the plate
// and the spikes snap shut on it and break; put on a cap and walk in, and
// the spikes strike anyway. Beyond the pass a zombie blocks the way out:
// toss it a piece of meat and it wanders off chewing, offer it a bag of
// coins and it wants the player instead.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_16 : public Level {
    TQ_COMPONENT(Lvl_16);

    tq::SceneObject* btnPanel2 = nullptr;
    tq::SceneObject* spike1 = nullptr;
    tq::SceneObject* spike2 = nullptr;
    tq::SceneObject* cap = nullptr;
    tq::SceneObject* stone = nullptr;
    tq::SceneObject* cam = nullptr;
    tq::SceneObject* zombie = nullptr;
    tq::SceneObject* meat = nullptr;
    tq::SceneObject* coins = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* camAnim = nullptr;
    tq::AnimController* spike1Anim = nullptr;
    tq::AnimController* zombieAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        camAnim = animator_of(cam);
        spike1Anim = animator_of(spike1);
        zombieAnim = animator_of(zombie);
    }
    void on_frame() override { count_down(*this); }

    void Stone() { start_sequence(StoneIenu()); }
    void Cap() { start_sequence(CapIenu()); }
    void Meat() { start_sequence(MeatIenu()); }
    void Coin() { start_sequence(CoinIenu()); }

    // The stone sets the trap off and the spikes break on it; the player
    // walks through and the view follows to the zombie.
    Sequence StoneIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "stone");
        co_await wait(1);
        show(stone);
        co_await wait(1);
        hide(spike1);
        show(spike2);
        hide(stone);
        TQ_PLAY(StoneBreak);
        co_await wait(2);
        set(dotAnim, "dot1");
        co_await wait(3);
        set(camAnim, "cam");
        co_await wait(5);
        request_interstitial();
        show(btnPanel2);
    }

    // A cap is no helmet: the spikes strike and knock it off.
    Sequence CapIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "cap");
        co_await wait(3);
        set(spike1Anim, "spike");
        co_await wait(0.7);
        TQ_PLAY(Punch);
        show(cap);
        co_await wait(3);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // The zombie takes the meat and shuffles off with it.
    Sequence MeatIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "meat");
        co_await wait(1);
        show(meat);
        co_await wait(1);
        set(zombieAnim, "meat");
        TQ_PLAY(Zombie);
        co_await wait(5);
        set(dotAnim, "dot2");
        co_await wait(1);
        co_await wait(3);
        co_await fade_out_of_level(*this);
        leave(*this);
    }

    // Zombies have no use for money: it lunges at the player.
    Sequence CoinIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "coin");
        co_await wait(0.5);
        show(coins);
        co_await wait(1.3);
        TQ_PLAY(CoinsBag);
        set(zombieAnim, "coin");
        TQ_PLAY(Zombie);
        co_await wait(3);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_16) {
    c.field("player", &Lvl_16::player);
    c.field("fail", &Lvl_16::fail);
    c.field("btnPanel", &Lvl_16::btnPanel);
    c.field("btnPanel2", &Lvl_16::btnPanel2);
    c.field("spike1", &Lvl_16::spike1);
    c.field("spike2", &Lvl_16::spike2);
    c.field("cap", &Lvl_16::cap);
    c.field("stone", &Lvl_16::stone);
    c.field("cam", &Lvl_16::cam);
    c.field("zombie", &Lvl_16::zombie);
    c.field("meat", &Lvl_16::meat);
    c.field("coins", &Lvl_16::coins);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("camAnim", tq::FieldKind::animator);
    c.internal("spike1Anim", tq::FieldKind::animator);
    c.internal("zombieAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_16::darkImg);
    c.field("dotAnim", &Lvl_16::dotAnim);
    register_countdown_fields(c);
    c.op("Stone", &Lvl_16::Stone);
    c.op("Cap", &Lvl_16::Cap);
    c.op("Meat", &Lvl_16::Meat);
    c.op("Coin", &Lvl_16::Coin);
}
