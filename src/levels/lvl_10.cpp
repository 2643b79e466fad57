// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Level 10: the last wall of the yard stands between the player and freedom.
// A ladder gets the player over the top; the rope gives way halfway up.
// Clearing this level opens the next group of levels.
#include <cstdint>
#include <string>

#include "framework/high_score.hpp"
#include "framework/level.hpp"

using namespace level;

// Offers one winning and one losing choice, each a coroutine started by its registered operation,
// while the frame callback keeps the countdown going. The ladder branch sets the score and leaves
// the level after a fade; the rope branch shows the fail screen and restarts without touching the
// score. Destruction then hands over whatever score the object holds.
class Lvl_10 : public Level {
    TQ_COMPONENT(Lvl_10);

    std::int32_t score = 0;
    tq::SceneObject* ladder = nullptr;
    tq::SceneObject* rope = nullptr;
    tq::SceneObject* ladderPlayer = nullptr;
    tq::SceneObject* ropePlayer = nullptr;
    // Registered directly as a field, so on_start needs no animator lookup for it.
    tq::AnimController* dotAnim = nullptr;

private:
    [[maybe_unused]] tq::AnimController* copAnim = nullptr;

public:
    void on_start() override { begin_level(*this); }
    void on_frame() override { count_down(*this); }
    void on_destroy() override { keep_high_score(engine(), score); }

    void Ladder() { start_sequence(LadderIenu()); }
    void Rope() { start_sequence(RopeIenu()); }

    Sequence LadderIenu() {
        co_await opening(btnPanel, 0.5, Click::none);
        show(ladder);
        co_await wait(0.5);
        set(playerAnim, "ladder");
        co_await wait(3);
        set(dotAnim, "dot");
        // Set before the closing waits and the fade, because on_destroy reads it when the level
        // goes away; until this point it keeps its starting value, 0 by default.
        score = 8;
        // At 3.5 after the opening (0.5 + 3) the ladder figure replaces the player; with no wait
        // between the two calls, the swap happens in one step.
        hide(player);
        show(ladderPlayer);
        co_await wait(1);
        co_await wait(1);
        co_await fade_out_of_level(*this);
        leave(*this);
    }

    Sequence RopeIenu() {
        co_await opening(btnPanel, 0.5, Click::none);
        show(rope);
        co_await wait(1.5);
        set(playerAnim, "rope");
        // The fail screen follows at 6.5 after the opening (1.5 + 4 + 1).
        co_await wait(4);
        co_await wait(1);
        co_await fail_screen(*this);
        restart_level();
    }
};

TQ_REGISTER_CLASS(Lvl_10) {
    c.field("score", &Lvl_10::score);
    c.field("player", &Lvl_10::player);
    c.field("ladder", &Lvl_10::ladder);
    c.field("rope", &Lvl_10::rope);
    c.field("ladderPlayer", &Lvl_10::ladderPlayer);
    c.field("ropePlayer", &Lvl_10::ropePlayer, tq::Need::optional);
    c.field("btnPanel", &Lvl_10::btnPanel);
    c.field("fail", &Lvl_10::fail);
    c.internal("playerAnim", tq::FieldKind::animator);
    c.internal("copAnim", tq::FieldKind::animator);
    c.field("darkImg", &Lvl_10::darkImg);
    c.field("dotAnim", &Lvl_10::dotAnim);
    register_countdown_fields(c);
    c.op("Ladder", &Lvl_10::Ladder);
    c.op("Rope", &Lvl_10::Rope);
}
