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
//
// In time order, the soundings are rendered from the clip's start on (those
// a looped clip carries round past its end into its start first), so that
// its beginning is final while the rest is still to make: the page plays
// the music from there on, given the clip's peak ahead (part()).
class Synthesis {
public:
    enum class Order { Layers, Time };

    // Throws RecipeError if the clip is shorter than one sample.
    explicit Synthesis(Recipe recipe, double peak_level = kPeakLevel, Order order = Order::Layers);

    // Renders soundings (at least one) until about `samples` samples more
    // have been made; true once every sounding is rendered.
    bool advance(std::size_t samples);
    [[nodiscard]] bool done() const { return next_ >= soundings_.size(); }
    // How many samples from the clip's start no sounding still to render
    // reaches (in layer order, none until done).
    [[nodiscard]] std::size_t ready() const;
    // The largest magnitude of the mix rendered so far (the clip's peak, once done).
    [[nodiscard]] double peak() const;
    // Samples [from, to) of the clip (to <= ready()), normalised as for a
    // clip whose peak is `peak`: finish()'s own samples when that is peak().
    [[nodiscard]] std::vector<std::int16_t> part(std::size_t from, std::size_t to, double peak) const;
    // The clip, once done. Throws RecipeError if it is silent.
    [[nodiscard]] std::vector<std::int16_t> finish() const;

private:
    struct Sounding {
        std::size_t layer;
        int repetition;
        std::size_t first;  // its first sample
        bool wraps;         // a looped clip's sounding that runs past the end into the start
    };
    Recipe recipe_;
    double peak_level_;
    Order order_;
    std::vector<double> mix_;
    std::vector<Sounding> soundings_;
    std::size_t next_ = 0;
};

}  // namespace tq::sfx
