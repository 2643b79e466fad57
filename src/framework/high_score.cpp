// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "framework/high_score.hpp"

#include "engine/engine.hpp"

// An equal score causes no write, and with nothing stored a score of 0 or less leaves the key
// absent.
void keep_high_score(tq::Engine& engine, std::int32_t score) {
    std::int32_t stored = engine.pref(high_score_key, 0);
    if (score > stored) engine.set_pref(high_score_key, score);
}

std::vector<std::string> progress_keys() { return {high_score_key, game_passed_key}; }
