// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "menu/celebration.hpp"

#include "engine/engine.hpp"
#include "framework/high_score.hpp"

// Sets the confetti animator's "party" flag once, at scene start.
TQ_REGISTER_CLASS(Celebration) { c.field("confetti", &Celebration::confetti); }

void Celebration::on_start() {
    confetti->set_bool("party", true);
    // Only the last level's win comes here: the menu checks the last group.
    if (engine().pref(game_passed_key, 0) != 1) engine().set_pref(game_passed_key, 1);
}
