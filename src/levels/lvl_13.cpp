// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 13: a river runs between the player and the cliff stairs. Tip the
// ice cubes in and the river freezes over to walk across; try to jump it and
// land in the water. At the top a gate opens only to a basket: throw the
// ball through the hoop, or sling a stone that bounces back off the rim.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_13 : public Level {
    TQ_COMPONENT(Lvl_13);

    tq::SceneObject* iceWater = nullptr;
    tq::SceneObject* iceCubes = nullptr;
    tq::SceneObject* bg1 = nullptr;
    tq::SceneObject* cam = nullptr;
    tq::SceneObject* btnPanel2 = nullptr;
    tq::SceneObject* ball = nullptr;
    tq::SceneObject* stone = nullptr;
    tq::SceneObject* fence = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* camAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        camAnim = animator_of(cam);
    }
    void on_frame() override { count_down(*this); }

    void Ice() { start_sequence(IceIenu()); }
    void Jump() { start_sequence(JumpIenu()); }
    void Throw() { start_sequence(ThrowIenu()); }
    void Catapault() { start_sequence(CatapaultIenu()); }

    // The ice freezes the river; the player crosses and climbs to the gate.
    Sequence IceIenu() {
        co_await opening(btnPanel);
        show(iceCubes);
        TQ_PLAY(WaterDrop);
        co_await wait(3);
        show(iceWater);
        TQ_PLAY(Freeze);
        co_await wait(1);
        set(playerAnim, "walk");
        co_await wait(3.5);
        request_interstitial();
        set(dotAnim, "dot1");
        set(camAnim, "cam");
        co_await wait(6);
        show(btnPanel2);
    }

    // Too wide to jump: the player falls short into the river.
    Sequence JumpIenu() {
        co_await opening(btnPanel, 1);
        show(bg1);
        set(playerAnim, "jump");
        co_await wait(0.8);
        TQ_PLAY(WaterSplash);
        co_await wait(2);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // A basket with the ball and the gate swings open.
    Sequence ThrowIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "throw");
        co_await wait(1);
        show(ball);
        co_await wait(0.5);
        TQ_PLAY(Ball);
        co_await wait(2.5);
        hide(fence);
        set(dotAnim, "dot2");
        co_await wait(1.5);
        co_await fade_out_of_level(*this);
        leave(*this);
    }

    // The slung stone bounces off the rim straight back at the player.
    Sequence CatapaultIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "catapault");
        co_await wait(0.8);
        show(stone);
        co_await wait(1);
        TQ_PLAY(Punch);
        co_await wait(0.6);
        hide(stone);
        co_await wait(1);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_13) {
    c.field("player", &Lvl_13::player);
    c.field("fail", &Lvl_13::fail);
    c.field("iceWater", &Lvl_13::iceWater);
    c.field("iceCubes", &Lvl_13::iceCubes);
    c.field("bg1", &Lvl_13::bg1);
    c.field("cam", &Lvl_13::cam);
    c.field("btnPanel", &Lvl_13::btnPanel);
    c.field("btnPanel2", &Lvl_13::btnPanel2);
    c.field("ball", &Lvl_13::ball);
    c.field("stone", &Lvl_13::stone);
    c.field("fence", &Lvl_13::fence);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("camAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_13::darkImg);
    c.field("dotAnim", &Lvl_13::dotAnim);
    register_countdown_fields(c);
    c.op("Ice", &Lvl_13::Ice);
    c.op("Jump", &Lvl_13::Jump);
    c.op("Throw", &Lvl_13::Throw);
    c.op("Catapault", &Lvl_13::Catapault);
}
