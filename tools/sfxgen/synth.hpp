// SPDX-License-Identifier: Zlib
// tq::sfx synthesis: a validated recipe rendered to samples. Fully
// deterministic: the same recipe always gives the same samples, noise
// included, so regenerated assets never churn.
#pragma once

#include <cstdint>
#include <vector>

#include "sfxgen/recipe.hpp"

namespace tq::sfx {

// Peak level of every generated clip, as a fraction of full scale.
inline constexpr double kPeakLevel = 0.9;

// Renders a validated recipe to samples, normalised to kPeakLevel.
// Throws RecipeError if the result is silent.
[[nodiscard]] std::vector<std::int16_t> synthesise(const Recipe& recipe);

}  // namespace tq::sfx
