// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 14: a chasm lies between the player and the old temple in the rock.
// Strap on the wings and glide across; wave a torch at the dark and walk
// straight off the edge. At the temple a sealed stone door: kneel and pray
// and it rolls open, or light a bomb and bring the rock down on yourself.
// Clearing this level opens the last group of levels.
#include <cstdint>
#include <string>

#include "framework/high_score.hpp"
#include "framework/level.hpp"

using namespace level;

class Lvl_14 : public Level {
    TQ_COMPONENT(Lvl_14);

    std::int32_t score = 0;
    tq::SceneObject* bomb = nullptr;
    tq::SceneObject* fly = nullptr;
    tq::SceneObject* torchLight = nullptr;
    tq::SceneObject* cam = nullptr;
    tq::SceneObject* btnPanel2 = nullptr;
    tq::SceneObject* cave = nullptr;
    tq::SceneObject* stone = nullptr;
    tq::SceneObject* explosion = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* camAnim = nullptr;
    tq::AnimController* caveAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        camAnim = animator_of(cam);
        caveAnim = animator_of(cave);
    }
    void on_frame() override { count_down(*this); }
    void on_destroy() override { keep_high_score(engine(), score); }

    void Fly() { start_sequence(FlyIenu()); }
    void Torch() { start_sequence(TorchIenu()); }
    void Bomb() { start_sequence(BombIenu()); }
    void Pray() { start_sequence(PrayIenu()); }

    // The wings unfold, the player glides over the chasm and the view
    // follows to the temple door.
    Sequence FlyIenu() {
        co_await opening(btnPanel);
        show(fly);
        co_await wait(5);
        set(playerAnim, "fly");
        co_await wait(3.5);
        set(dotAnim, "dot1");
        set(camAnim, "cam");
        request_interstitial();
        co_await wait(6);
        show(btnPanel2);
    }

    // The torch lights up the dark, and the player walks off the edge.
    Sequence TorchIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "torch");
        co_await wait(1);
        show(torchLight);
        TQ_PLAY(Laser);
        co_await wait(2);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // The bomb's fuse burns down at the door; the blast brings the rock down.
    Sequence BombIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "bomb");
        co_await wait(3.5);
        show(bomb);
        co_await wait(5);
        hide(bomb);
        show(explosion);
        TQ_PLAY(Explosion);
        co_await wait(1);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // A prayer at the temple door, and the stone rolls aside.
    Sequence PrayIenu() {
        co_await opening(btnPanel2, 1);
        set(playerAnim, "pray");
        co_await wait(2);
        TQ_PLAY(Pray);
        co_await wait(2.5);
        set(caveAnim, "cave");
        TQ_PLAY(StoneDoor);
        co_await wait(2);
        set(dotAnim, "dot2");
        co_await wait(3);
        score = 12;
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_14) {
    c.field("score", &Lvl_14::score);
    c.field("player", &Lvl_14::player);
    c.field("fail", &Lvl_14::fail);
    c.field("bomb", &Lvl_14::bomb);
    c.field("fly", &Lvl_14::fly);
    c.field("torchLight", &Lvl_14::torchLight);
    c.field("cam", &Lvl_14::cam);
    c.field("btnPanel", &Lvl_14::btnPanel);
    c.field("btnPanel2", &Lvl_14::btnPanel2);
    c.field("cave", &Lvl_14::cave);
    c.field("stone", &Lvl_14::stone, tq::Need::optional);
    c.field("explosion", &Lvl_14::explosion);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("camAnim", tq::FieldKind::animator);
    c.internal("caveAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_14::darkImg);
    c.field("dotAnim", &Lvl_14::dotAnim);
    register_countdown_fields(c);
    c.op("Fly", &Lvl_14::Fly);
    c.op("Torch", &Lvl_14::Torch);
    c.op("Bomb", &Lvl_14::Bomb);
    c.op("Pray", &Lvl_14::Pray);
}
