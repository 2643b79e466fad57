// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 12: a campfire burns across the forest path. Put it out with a bucket
// of sand and walk on; spray perfume on it and the smoke knocks you over.
// Further along, a log barricade blocks the way beside a leaking fuel can:
// burn the log from a safe distance with a magnifying glass, or strike a
// match in the fuel and catch fire yourself.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_12 : public Level {
    TQ_COMPONENT(Lvl_12);

    tq::SceneObject* cam = nullptr;
    tq::SceneObject* match = nullptr;
    tq::SceneObject* fire = nullptr;
    tq::SceneObject* log = nullptr;
    tq::SceneObject* dust = nullptr;
    tq::SceneObject* lens = nullptr;
    tq::SceneObject* perfume = nullptr;
    tq::SceneObject* shit = nullptr;
    tq::SceneObject* smoke = nullptr;
    tq::SceneObject* sand = nullptr;
    tq::SceneObject* bucket = nullptr;
    tq::SceneObject* btnPanel2 = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* camAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        camAnim = animator_of(cam);
    }
    void on_frame() override { count_down(*this); }

    void Perfume() { start_sequence(PerfumeIenu()); }
    void Bucket() { start_sequence(BucketIenu()); }
    void Match() { start_sequence(MatchIenu()); }
    void Lens() { start_sequence(LensIenu()); }

    // The perfume goes up in a cloud of smoke; no click on this button.
    Sequence PerfumeIenu() {
        co_await opening(btnPanel, 0.5, Click::none);
        show(perfume);
        co_await wait(1.5);
        TQ_PLAY(Perfume);
        show(smoke);
        co_await wait(4);
        hide(perfume);
        co_await wait(1);
        set(playerAnim, "perfume");
        co_await wait(5);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // Sand smothers the campfire; the player walks on and the view follows.
    Sequence BucketIenu() {
        co_await opening(btnPanel);
        show(bucket);
        co_await wait(1.5);
        show(sand);
        TQ_PLAY(Sand);
        co_await wait(2);
        hide(bucket);
        co_await wait(1);
        set(playerAnim, "sand");
        co_await wait(2);
        request_interstitial();
        set(dotAnim, "dot1");
        co_await wait(1);
        set(camAnim, "cam");
        co_await wait(3);
        show(btnPanel2);
    }

    // A match struck in the spilt fuel: the player catches fire.
    Sequence MatchIenu() {
        co_await opening(btnPanel2);
        show(match);
        co_await wait(8);
        set(playerAnim, "fire");
        co_await wait(1);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    // The sun through the lens sets the log alight from afar; it burns away.
    Sequence LensIenu() {
        co_await opening(btnPanel2);
        show(lens);
        co_await wait(5);
        show(fire);
        TQ_PLAY(Fire);
        co_await wait(3);
        hide(fire);
        hide(lens);
        hide(log);
        co_await wait(2);
        set(playerAnim, "lens");
        co_await wait(4);
        set(dotAnim, "dot2");
        co_await wait(1);
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_12) {
    c.field("player", &Lvl_12::player);
    c.field("cam", &Lvl_12::cam);
    c.field("match", &Lvl_12::match);
    c.field("fire", &Lvl_12::fire);
    c.field("log", &Lvl_12::log);
    c.field("dust", &Lvl_12::dust, tq::Need::optional);
    c.field("lens", &Lvl_12::lens);
    c.field("perfume", &Lvl_12::perfume);
    c.field("shit", &Lvl_12::shit, tq::Need::optional);
    c.field("smoke", &Lvl_12::smoke);
    c.field("sand", &Lvl_12::sand);
    c.field("bucket", &Lvl_12::bucket);
    c.field("btnPanel", &Lvl_12::btnPanel);
    c.field("btnPanel2", &Lvl_12::btnPanel2);
    c.field("fail", &Lvl_12::fail);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("camAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_12::darkImg);
    c.field("dotAnim", &Lvl_12::dotAnim);
    register_countdown_fields(c);
    c.op("Perfume", &Lvl_12::Perfume);
    c.op("Bucket", &Lvl_12::Bucket);
    c.op("Match", &Lvl_12::Match);
    c.op("Lens", &Lvl_12::Lens);
}
