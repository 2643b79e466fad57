// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 4: a cop dozes on guard in front of the exit. A flute tune puts him
// fast asleep and the thief tiptoes past; a mosquito only makes him swat
// about until he turns round and sees who let it in.
#include <cstdint>
#include <string>

#include "framework/level.hpp"

using namespace level;

class Lvl_4 : public Level {
    TQ_COMPONENT(Lvl_4);

    tq::SceneObject* cop = nullptr;
    tq::SceneObject* mosquito = nullptr;
    tq::AnimController* dotAnim = nullptr;

private:
    tq::AnimController* copAnim = nullptr;

public:
    void on_start() override {
        begin_level(*this);
        copAnim = animator_of(cop);
    }
    void on_frame() override { count_down(*this); }

    void Mosquito() { start_sequence(MosquitoIenu()); }
    void Flute() { start_sequence(FluteIenu()); }

    // The choices share their names with the bank's sounds; TQ_PLAY always
    // names the sound.
    Sequence MosquitoIenu() {
        co_await opening(btnPanel);
        show(mosquito);
        TQ_PLAY(Mosquito);
        co_await wait(0.5);
        set(copAnim, "mosquito");
        co_await wait(2.5);
        set(playerAnim, "mosquito");
        co_await wait(6);
        TQ_PLAY(Mosquito);
        co_await wait(2.5);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    Sequence FluteIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "flute");
        TQ_PLAY(Flute);
        co_await wait(2.5);
        set(copAnim, "flute");
        TQ_PLAY(Sleep);
        co_await wait(1);
        set(dotAnim, "dot");
        co_await wait(5.5);
        co_await fade_out_of_level(*this);
        leave(*this);
    }
};

TQ_REGISTER_CLASS(Lvl_4) {
    c.field("player", &Lvl_4::player);
    c.field("cop", &Lvl_4::cop);
    c.field("mosquito", &Lvl_4::mosquito);
    c.field("fail", &Lvl_4::fail);
    c.field("btnPanel", &Lvl_4::btnPanel);
    c.field("darkImg", &Lvl_4::darkImg);
    c.field("dotAnim", &Lvl_4::dotAnim);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("copAnim", tq::FieldKind::animator);
    register_countdown_fields(c);
    c.op("Mosquito", &Lvl_4::Mosquito);
    c.op("Flute", &Lvl_4::Flute);
}
