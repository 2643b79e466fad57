// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx synthesis: a validated recipe rendered to samples. Fully
// deterministic: the same recipe always gives the same samples, noise
// included, so regenerated assets never churn.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/recipe.hpp"

namespace tq::sfx {

// Peak level of a generated clip when no level is given, as a fraction of
// full scale. The game's clips take theirs from the loudness table.
inline constexpr double kPeakLevel = 0.9;

// Renders a validated recipe to samples, normalised to `peak_level` (a
// fraction of full scale). Throws RecipeError if the result is silent.
[[nodiscard]] std::vector<std::int16_t> synthesise(const Recipe& recipe, double peak_level = kPeakLevel);

}  // namespace tq::sfx
