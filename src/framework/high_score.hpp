// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The player's progress: one integer under "HighScore", written by the levels
// that close a group (1, 5, 10, 14) when they are left, read by the menu;
// and whether the last level was passed, written when the closing
// celebration starts (the last group has no level after it whose opening
// would show it passed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq {
class Engine;
}

inline constexpr const char* high_score_key = "HighScore";
// 1 once the player has seen the closing celebration.
inline constexpr const char* game_passed_key = "GamePassed";

// The keys that are progress: they never go down, except when the player
// starts over (services/prefs.hpp).
std::vector<std::string> progress_keys();

// Stored progress only ever grows: `score` is written when it is greater
// than what is stored (0 when nothing is).
void keep_high_score(tq::Engine& engine, std::int32_t score);
