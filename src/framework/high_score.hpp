// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The player's progress: one integer under "HighScore", written by the levels
// that close a group (1, 5, 10, 14) when they are left, read by the menu.
#pragma once

#include <cstdint>

namespace tq {
class Engine;
}

inline constexpr const char* high_score_key = "HighScore";

// Stored progress only ever grows: `score` is written when it is greater
// than what is stored (0 when nothing is).
void keep_high_score(tq::Engine& engine, std::int32_t score);
