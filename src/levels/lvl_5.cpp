// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 5: the player is starving and three things lie on the kitchen table.
// The apple is fresh and gives the strength to go on; the old fish comes
// straight back up; the ice block freezes the player solid. Winning this
// level closes the first group of levels, so it offers its score to the
// stored progress when it is left. The "rate this game" card comes up with
// the choices and stays.
#include <cstdint>
#include <string>

#include "framework/high_score.hpp"
#include "framework/level.hpp"

using namespace level;

class Lvl_5 : public Level {
    TQ_COMPONENT(Lvl_5);

    std::int32_t score = 0;
    tq::SceneObject* ratePanel = nullptr;
    tq::AnimController* dotAnim = nullptr;

public:
    void on_start() override { begin_level(*this); }
    void on_frame() override {
        count_down(*this, PanelOrder::request_then_stop, [this] { show(ratePanel); });
    }
    void on_destroy() override { keep_high_score(engine(), score); }

    void Apple() { start_sequence(AppleIenu()); }
    void Fish() { start_sequence(FishIenu()); }
    void Ice() { start_sequence(IceIenu()); }

    Sequence AppleIenu() {
        co_await opening(btnPanel);
        set(playerAnim, "apple");
        co_await wait(0.3);
        TQ_PLAY(Eat);
        co_await wait(3);
        co_await wait(1);
        set(dotAnim, "dot");
        co_await wait(1);
        // The curtain and the score together: the score is only kept if the
        // level is really left through this ending.
        set(darkImg, "in");
        clear(darkImg, "out");
        score = 4;
        co_await wait(1);
        leave(*this);
    }

    Sequence FishIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "fish");
        co_await wait(0.6);
        TQ_PLAY(Eat);
        co_await wait(2);
        TQ_PLAY(Vomit);
        co_await wait(3);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }

    Sequence IceIenu() {
        co_await opening(btnPanel, 1);
        set(playerAnim, "ice");
        co_await wait(0.3);
        TQ_PLAY(Ice);
        co_await wait(0.5);
        TQ_PLAY(Freeze);
        co_await wait(2);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_5) {
    c.field("score", &Lvl_5::score);
    c.field("player", &Lvl_5::player);
    c.field("fail", &Lvl_5::fail);
    c.field("btnPanel", &Lvl_5::btnPanel);
    c.field("ratePanel", &Lvl_5::ratePanel);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_5::darkImg);
    c.field("dotAnim", &Lvl_5::dotAnim);
    register_countdown_fields(c);
    c.op("Apple", &Lvl_5::Apple);
    c.op("Fish", &Lvl_5::Fish);
    c.op("Ice", &Lvl_5::Ice);
}
