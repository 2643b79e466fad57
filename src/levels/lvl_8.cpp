// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 8: a security camera guards the corridor, fed by three coloured
// wires. Cut green and the camera's laser goes dead, so the player walks
// past; blue is live and electrocutes the player; red runs the lights and the
// room goes dark. The camera whirs into a zoom a few seconds in, whatever the
// player does.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_8 : public Level {
    TQ_COMPONENT(Lvl_8);

    tq::SceneObject* cctv = nullptr;
    tq::SceneObject* dark = nullptr;
    tq::SceneObject* blue = nullptr;
    tq::SceneObject* blueCut = nullptr;
    tq::SceneObject* red = nullptr;
    tq::SceneObject* redCut = nullptr;
    tq::SceneObject* green = nullptr;
    tq::SceneObject* greenCut = nullptr;
    tq::SceneObject* skull = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* cctvAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        cctvAnim = animator_of(cctv);
        start_sequence(Zoom());
    }
    void on_frame() override { count_down(*this); }

    void Red() { start_sequence(RedIenu()); }
    void Blue() { start_sequence(BlueIenu()); }
    void Green() { start_sequence(GreenIenu()); }

    // The camera zooms in on the room once, 4 s in; no button starts it.
    Sequence Zoom() {
        co_await wait(4);
        TQ_PLAY(Zoom);
    }

    Sequence RedIenu() {
        co_await opening(btnPanel);
        hide(red);
        show(redCut);
        TQ_PLAY(ScissorCut);
        co_await wait(2);
        TQ_PLAY(BulbOff);
        show(dark);
        co_await wait(2);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    Sequence BlueIenu() {
        co_await opening(btnPanel);
        hide(blue);
        show(blueCut);
        TQ_PLAY(ScissorCut);
        co_await wait(2);
        hide(player);
        show(skull);
        TQ_PLAY(ElectricShock);
        co_await wait(2);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    Sequence GreenIenu() {
        co_await opening(btnPanel, 1);
        hide(green);
        show(greenCut);
        TQ_PLAY(ScissorCut);
        co_await wait(2);
        set(cctvAnim, "cctv");
        TQ_PLAY(Laser);
        set(playerAnim, "walk");
        co_await wait(2);
        set(dotAnim, "dot");
        co_await wait(2);
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_8) {
    c.field("player", &Lvl_8::player);
    c.field("cctv", &Lvl_8::cctv);
    c.field("fail", &Lvl_8::fail);
    c.field("dark", &Lvl_8::dark);
    c.field("blue", &Lvl_8::blue);
    c.field("blueCut", &Lvl_8::blueCut);
    c.field("red", &Lvl_8::red);
    c.field("redCut", &Lvl_8::redCut);
    c.field("green", &Lvl_8::green);
    c.field("greenCut", &Lvl_8::greenCut);
    c.field("skull", &Lvl_8::skull);
    c.field("btnPanel", &Lvl_8::btnPanel);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("cctvAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_8::darkImg);
    c.field("dotAnim", &Lvl_8::dotAnim);
    register_countdown_fields(c);
    c.op("Red", &Lvl_8::Red);
    c.op("Blue", &Lvl_8::Blue);
    c.op("Green", &Lvl_8::Green);
}
