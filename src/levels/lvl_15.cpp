// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 15: a bat hangs over the way down into the cave. Put on a bat
// costume and it takes the player for a rival and carries them off; light a
// torch and it flees into the dark. Below, a stone door with a jewel-shaped
// socket: the gem fits and the door opens, a coin only drops through.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_15 : public Level {
    TQ_COMPONENT(Lvl_15);

    tq::SceneObject* btnPanel2 = nullptr;
    tq::SceneObject* batHang = nullptr;
    tq::SceneObject* batFly1 = nullptr;
    tq::SceneObject* batFly2 = nullptr;
    tq::SceneObject* torch = nullptr;
    tq::SceneObject* cam = nullptr;
    tq::SceneObject* smoke = nullptr;
    tq::SceneObject* gem = nullptr;
    tq::SceneObject* coin = nullptr;
    tq::SceneObject* gemHole = nullptr;
    tq::SceneObject* coinHole = nullptr;
    tq::SceneObject* rock = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* camAnim = nullptr;
    tq::AnimController* rockAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        camAnim = animator_of(cam);
        rockAnim = animator_of(rock);
    }
    void on_frame() override { count_down(*this); }

    void Batman() { start_sequence(BatmanIenu()); }
    void Torch() { start_sequence(TorchIenu()); }
    void Coin() { start_sequence(CoinIenu()); }
    void Gem() { start_sequence(GemIenu()); }

    // The costume wakes the bat; a scuffle, and both are gone.
    Sequence BatmanIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "batman");
        co_await wait(3);
        hide(batHang);
        show(batFly1);
        TQ_PLAY(Bat);
        co_await wait(2);
        show(smoke);
        TQ_PLAY(Bat);
        co_await wait(0.1);
        hide(player);
        hide(batFly1);
        co_await wait(1.5);
        co_await fail_screen(*this);
        restart_level();
    }

    // The flame scares the bat off; the player goes down to the door.
    Sequence TorchIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "torch");
        co_await wait(1);
        show(torch);
        TQ_PLAY(Fire);
        co_await wait(2);
        hide(batHang);
        show(batFly2);
        TQ_PLAY(Bat);
        co_await wait(2);
        hide(torch);
        co_await wait(1);
        hide(batFly2);
        set(camAnim, "cam");
        set(dotAnim, "dot1");
        co_await wait(4);
        request_interstitial();
        show(btnPanel2);
    }

    // The coin rolls into the slot and rattles away; the door stays shut.
    Sequence CoinIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "coin");
        show(coinHole);
        co_await wait(5);
        show(coin);
        co_await wait(1.7);
        TQ_PLAY(CoinDrop);
        co_await wait(2.3);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // The gem sits in its socket and the stone door grinds open.
    Sequence GemIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "gem");
        show(gemHole);
        co_await wait(5);
        show(gem);
        co_await wait(3);
        set(rockAnim, "cave");
        TQ_PLAY(StoneDoor);
        co_await wait(1);
        set(dotAnim, "dot2");
        co_await wait(1);
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_15) {
    c.field("player", &Lvl_15::player);
    c.field("fail", &Lvl_15::fail);
    c.field("btnPanel", &Lvl_15::btnPanel);
    c.field("btnPanel2", &Lvl_15::btnPanel2);
    c.field("batHang", &Lvl_15::batHang);
    c.field("batFly1", &Lvl_15::batFly1);
    c.field("batFly2", &Lvl_15::batFly2);
    c.field("torch", &Lvl_15::torch);
    c.field("cam", &Lvl_15::cam);
    c.field("smoke", &Lvl_15::smoke);
    c.field("gem", &Lvl_15::gem);
    c.field("coin", &Lvl_15::coin);
    c.field("gemHole", &Lvl_15::gemHole);
    c.field("coinHole", &Lvl_15::coinHole);
    c.field("rock", &Lvl_15::rock);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("camAnim", tq::FieldKind::animator);
    c.internal("rockAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_15::darkImg);
    c.field("dotAnim", &Lvl_15::dotAnim);
    register_countdown_fields(c);
    c.op("Batman", &Lvl_15::Batman);
    c.op("Torch", &Lvl_15::Torch);
    c.op("Coin", &Lvl_15::Coin);
    c.op("Gem", &Lvl_15::Gem);
}
