// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx recipes: what a sound is made of, read from its JSON file.
//
// Each sound lives in assets/sounds/<name>.json as a small recipe; the build
// turns it into <name>.wav (mono, 16-bit PCM, 44100 Hz). Synthesis is fully
// deterministic: the same recipe always gives the same samples, noise
// included, so regenerated assets never churn.
//
// Recipe format
// =============
// A recipe is a JSON object. A clip is a list of layers mixed together; the
// mix is then scaled so its peak sits at 0.9 of full scale (a clip that ends
// up silent is an error). Unknown keys are errors, so typos never pass
// silently. Times are in seconds, frequencies in Hz.
//
//   {
//     "comment": "free text, ignored",                          (optional)
//     "seed":    1,        noise seed, integer 0..4294967295     (default 1)
//     "length":  2.0,      clip length; default: end of the last layer
//     "loop":    false,    true: sound ringing past "length" wraps round to
//                          the start, for seamless music loops (needs "length")
//     "layers":  [ LAYER, ... ]                                  (at least one)
//   }
//
// Without "loop", no layer may end after "length"; with it, every sounding
// must start before "length". A clip is at most 60 s long.
//
// LAYER:
//   "comment":  free text, ignored
//   "start":    offset of the layer in the clip, >= 0            (default 0)
//   "duration": length of one sounding of the layer, > 0
//                                          (required, but for "notes" layers)
//   "source":   "sine" | "square" | "triangle" | "saw"   tones, or
//               "white" | "pink"                          noise  (required)
//   "freq":     pitch, tones only (required for them, refused for noise):
//                 440            a fixed frequency in Hz
//                 "A4", "C#5", "Eb3"   a note name (A4 = 440 Hz)
//                 {"from": 200, "to": 800, "curve": "exp"}
//                                a sweep over the layer's duration; "from" and
//                                "to" take Hz or note names; "curve" is
//                                "linear" (default) or "exp"
//   "notes":    instead of "freq" and "duration", tones only: a tune, in steps
//               of "step" seconds (required with it), e.g.
//                 "G5 E5 G5 C6 B5:2 G5:2 - C4+E4+G4:4"
//               each word a note name sounding one step, or as many as the
//               number after a colon; "-" rests; "+" joins the pitches of a
//               chord. Each note and pitch is a sounding of the layer of its
//               own, lasting its steps, starting where the tune has got to;
//               everything else about the layer (envelope, filters, repeat:
//               the whole tune again each interval) applies to each. The
//               envelope must fit the shortest note.
//   "duty":     square only: fraction of the cycle spent high, in (0, 1)
//                                                               (default 0.5)
//   "vibrato":  {"rate": 6, "depth": 0.3}   pitch wobble, rate in Hz, depth in
//                                           semitones either way
//   "tremolo":  {"rate": 8, "depth": 0.5}   loudness wobble, depth 0..1 is how
//                                           far the level dips at the trough
//   "envelope": loudness over the layer's duration; giving "sustain" makes it
//               an ADSR, otherwise it is attack/decay:
//                 {"attack": a, "decay": d}
//                     rise over a (default 0), then fall to silence over d
//                     (default: the rest of the layer); a + d must fit in the
//                     duration
//                 {"attack": a, "decay": d, "sustain": s, "release": r}
//                     ADSR: rise over a, fall to level s (0..1) over d, hold,
//                     then fall to silence over the last r seconds; a + d + r
//                     must fit in the duration. a, d, r default to 0.005, 0,
//                     0.01 here.
//               both take "curve": "exp" (default, natural-sounding falls) or
//               "linear"; attacks are always linear.
//               Without an envelope a layer is simply gated on and off with a
//               couple of milliseconds of fade to avoid clicks.
//   "gain":     loudness of this layer in the mix, >= 0           (default 1)
//   "lowpass":  cutoff of a one-pole low-pass filter: Hz, or a sweep object
//               like "freq" (note names allowed)
//   "highpass": cutoff of a one-pole high-pass filter, same forms; both
//               filters together make a gentle band-pass. One-pole filters
//               fall off gently (6 dB per octave), so noise low-passed far
//               down loses a lot of level and may want a gain well above 1.
//   "repeat":   {"count": 4, "interval": 0.25, "pitch_step": 2, "gain_step": 0.8}
//               play the layer "count" times (integer >= 1), each "interval"
//               seconds after the previous one (overlaps are fine); each
//               repetition is "pitch_step" semitones higher (default 0) and
//               "gain_step" times as loud (default 1) as the one before.
//
// Each layer, and each repetition of it, draws its own noise from the seed,
// so editing one layer never changes the noise of another.
//
// The clip length implied by a recipe is "length" when given, otherwise the
// latest end among the layers: start + (count - 1) * interval + duration.
//
// Errors name the file and the JSON pointer of the offending value, e.g.
//   assets/sounds/drill.json /layers/2/source: unknown source "sqare"

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "services/checked_json.hpp"

namespace tq::sfx {

inline constexpr int kSampleRate = 44100;

enum class Source { Sine, Square, Triangle, Saw, White, Pink };
enum class Curve { Linear, Exponential };

// A value that moves from `from` to `to` over a layer's duration (constant
// when both are equal).
struct Sweep {
    double from = 0.0;
    double to = 0.0;
    Curve curve = Curve::Linear;

    // Value at position u in [0, 1] through the layer.
    [[nodiscard]] double at(double u) const;
};

// A slow sine modulation: vibrato depth is in semitones, tremolo depth 0..1.
struct Wobble {
    double rate = 0.0;
    double depth = 0.0;
};

struct Envelope {
    enum class Kind {
        Gate,         // on/off with a short de-click fade
        AttackDecay,  // rise, then fall to silence
        Adsr,
    };
    Kind kind = Kind::Gate;
    double attack = 0.0;
    double decay = 0.0;  // AttackDecay: negative means "the rest of the layer"
    double sustain = 1.0;
    double release = 0.0;
    Curve curve = Curve::Exponential;

    // Level (0..1) at time t into a sounding lasting `duration` seconds.
    [[nodiscard]] double level(double t, double duration) const;
};

struct Repeat {
    int count = 1;
    double interval = 0.0;
    double pitch_step = 0.0;  // semitones added per repetition
    double gain_step = 1.0;   // gain multiplier per repetition
};

struct Layer {
    double start = 0.0;
    double duration = 0.0;
    Source source = Source::Sine;
    Sweep freq;  // unused by noise sources
    double duty = 0.5;
    std::optional<Wobble> vibrato;
    std::optional<Wobble> tremolo;
    Envelope envelope;
    double gain = 1.0;
    std::optional<Sweep> lowpass;
    std::optional<Sweep> highpass;
    Repeat repeat;

    // Time at which the last repetition of this layer stops sounding.
    [[nodiscard]] double end() const;
};

struct Recipe {
    std::string file;  // used in error messages
    std::uint32_t seed = 1;
    std::optional<double> length;
    bool loop = false;
    std::vector<Layer> layers;

    // Length of the clip in seconds, as the recipe implies it.
    [[nodiscard]] double seconds() const;
    // Length of the clip in samples at kSampleRate.
    [[nodiscard]] std::size_t sample_count() const;
};

// Thrown for anything wrong with a recipe or the loudness table: the
// checked JSON reader's fault, "<file> <pointer>: <detail>" ("/" for the
// whole recipe).
using RecipeError = JsonFault;

// Frequency of a note name such as "A4", "C#5" or "Bb2" (octaves -1..9),
// or nothing if the text is not a note name.
[[nodiscard]] std::optional<double> note_frequency(std::string_view name);

// Parses and validates recipe text; `file` is only used in messages.
// Throws RecipeError.
[[nodiscard]] Recipe parse_recipe(std::string_view json_text, std::string file);

// Reads and parses a recipe file. Throws RecipeError (also when unreadable).
[[nodiscard]] Recipe load_recipe(const std::filesystem::path& path);

// Whole samples in `seconds` at kSampleRate, rounded to the nearest.
[[nodiscard]] std::size_t to_samples(double seconds);

}  // namespace tq::sfx
