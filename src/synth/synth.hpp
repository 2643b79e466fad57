// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx synthesis: a validated recipe rendered to samples. Fully
// deterministic: the same recipe always gives the same samples, noise
// included, so regenerated assets never churn.
#pragma once

#include <cstddef>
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

// The same, a little at a time: a caller with frames to keep (the page, whose
// music is a long clip) renders a few soundings of the recipe in each idle
// moment. The samples are those synthesise() gives.
class Synthesis {
public:
    // Throws RecipeError if the clip is shorter than one sample.
    explicit Synthesis(Recipe recipe, double peak_level = kPeakLevel);

    // Renders soundings (at least one) until about `samples` samples more
    // have been made; true once every sounding is rendered.
    bool advance(std::size_t samples);
    [[nodiscard]] bool done() const { return layer_ >= recipe_.layers.size(); }
    // The clip, once done. Throws RecipeError if it is silent.
    [[nodiscard]] std::vector<std::int16_t> finish() const;

private:
    Recipe recipe_;
    double peak_level_;
    std::vector<double> mix_;
    std::size_t layer_ = 0;
    int repetition_ = 0;
};

}  // namespace tq::sfx
