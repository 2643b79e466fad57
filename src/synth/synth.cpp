// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The synthesiser: oscillators, noise, filters and envelopes, each layer and
// each repetition rendered into one mix, then normalised.

#include "synth/synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace tq::sfx {

namespace {

// Renders a recipe into 16-bit samples. The Synthesis constructor sizes a mix buffer and expands
// the layers and their repetitions into a list of soundings; advance() then renders these one
// after another, each adding itself to the shared mix. Scaling waits until samples are read out,
// because the loudest point is known only once the last sounding is in. So finish() belongs after
// advance() has returned true, while ready() tells how much of the start of the mix is already
// final. synthesise() runs the whole sequence in one call.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Steepness of the "exp" falls: about -43 dB by the end before the final
// straight run to zero.
constexpr double kExpSteepness = 5.0;

// SplitMix64: small, fast and the same on every platform, unlike the
// standard library's distributions.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }

    // Uniform in [-1, 1).
    double white() { return static_cast<double>(next() >> 11U) * 0x1.0p-52 - 1.0; }

private:
    std::uint64_t state_;
};

// Each sounding of each layer gets its own noise stream, so editing one layer
// never changes the noise of another.
std::uint64_t noise_seed(std::uint32_t seed, std::size_t layer, int repetition) {
    // The seed fills the upper 32 bits, and layer and repetition are multiplied by odd constants,
    // so neighbouring indices land far apart. The last pass through Noise scrambles the combined
    // value again. Changing any constant here changes the noise in every rendered sound.
    Noise mixer((static_cast<std::uint64_t>(seed) << 32U) ^ 0x5DEECE66DULL);
    std::uint64_t s = mixer.next() ^ (static_cast<std::uint64_t>(layer) * 0xD1B54A32D192ED03ULL);
    s ^= static_cast<std::uint64_t>(repetition) * 0xABC98388FB8FAC03ULL;
    return Noise(s).next();
}

// Pink-ish noise: white noise through a bank of one-pole filters
// (approximately -3 dB/octave across the audible band at 44.1 kHz).
class PinkFilter {
public:
    double operator()(double white) {
        b_[0] = 0.99886 * b_[0] + white * 0.0555179;
        b_[1] = 0.99332 * b_[1] + white * 0.0750759;
        b_[2] = 0.96900 * b_[2] + white * 0.1538520;
        b_[3] = 0.86650 * b_[3] + white * 0.3104856;
        b_[4] = 0.55000 * b_[4] + white * 0.5329522;
        b_[5] = -0.7616 * b_[5] - white * 0.0168980;
        const double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
        // Holds this sample's white value for the next call, so it must be set after the sum above
        // has used the previous one.
        b_[6] = white * 0.115926;
        return pink * 0.2;
    }

private:
    std::array<double, 7> b_{};
};

// Band-limiting correction for a waveform jump at phase 0 (PolyBLEP).
double blep(double phase, double step) {
    // Just after the jump the correction climbs from -1 to 0, and just before it from 0 to 1, each
    // within one step. With step 0.02, phase 0.01 gives -0.25 and phase 0.99 gives 0.25. The two
    // windows stay apart only while step is below 0.5, which the caller's cap of 0.49 ensures.
    if (phase < step) {
        const double x = phase / step;
        return x + x - x * x - 1.0;
    }
    if (phase > 1.0 - step) {
        const double x = (phase - 1.0) / step;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

double wrap01(double phase) { return phase - std::floor(phase); }

// All waveforms start at phase 0; sine, triangle and saw start at zero level.
double oscillator(Source source, double phase, double step, double duty) {
    switch (source) {
        case Source::Sine:
            return std::sin(kTwoPi * phase);
        case Source::Triangle:
            if (phase < 0.25) {
                return 4.0 * phase;
            }
            if (phase < 0.75) {
                return 2.0 - 4.0 * phase;
            }
            return 4.0 * phase - 4.0;
        case Source::Saw: {
            // Half a cycle of shift puts the zero crossing at phase 0 and the jump at phase 0.5.
            // The jump goes downwards, so the correction is subtracted.
            const double p = wrap01(phase + 0.5);
            return 2.0 * p - 1.0 - blep(p, step);
        }
        case Source::Square: {
            // The wave rises at phase 0 and falls at duty, hence one correction added and one
            // subtracted, the second measured from the falling edge.
            double v = phase < duty ? 1.0 : -1.0;
            v += blep(phase, step);
            v -= blep(wrap01(phase - duty), step);
            return v;
        }
        case Source::White:
        case Source::Pink:
            break;
    }
    return 0.0;
}

// For a cutoff of zero or more the result lies between 0 and 1, so the filter state moves towards
// its input without overshooting. 1000 Hz gives about 0.133.
double one_pole_coefficient(double cutoff) { return 1.0 - std::exp(-kTwoPi * cutoff / kSampleRate); }

double fall(double from, double to, double u, Curve curve) {
    u = std::clamp(u, 0.0, 1.0);
    double shape = 1.0 - u;
    if (curve == Curve::Exponential) {
        // A bare exponential would still stand at about 0.0067 when u is 1; subtracting that and
        // rescaling makes the fall start exactly at from and end exactly at to. Halfway, the shape
        // is about 0.076, against 0.5 for the linear curve.
        const double floor = std::exp(-kExpSteepness);
        shape = (std::exp(-kExpSteepness * u) - floor) / (1.0 - floor);
    }
    return to + (from - to) * shape;
}

// Adds one repetition of one layer to the mix. Noise, filter states and phase all start afresh
// here, so a sounding does not depend on which ones were rendered before it.
void render_sounding(const Recipe& recipe, std::size_t layer_index, int repetition, std::vector<double>& mix) {
    const Layer& layer = recipe.layers[layer_index];
    const std::size_t clip = mix.size();
    // The constructor computes the same start and count for its list; the two must agree, or
    // ready() would report samples as final that can still change.
    const std::size_t first = to_samples(layer.start + repetition * layer.repeat.interval);
    const std::size_t count = std::max<std::size_t>(1, to_samples(layer.duration));
    if (!recipe.loop && first >= clip) {
        return;
    }

    // Both factors are 1 for repetition 0. With a pitch_step of 2 and a gain_step of 0.8,
    // repetition 3 is 6 semitones up, a factor of about 1.414, at 0.512 of the gain. The pitch
    // factor does not touch the filter cutoffs.
    const double pitch = std::pow(2.0, repetition * layer.repeat.pitch_step / 12.0);
    const double gain = layer.gain * std::pow(layer.repeat.gain_step, repetition);

    Noise rng(noise_seed(recipe.seed, layer_index, repetition));
    PinkFilter pink;
    double phase = 0.0;
    double low = 0.0;
    double high_state = 0.0;
    // A constant cutoff needs its exponential only once; for a swept one this value goes unused
    // and the loop computes a coefficient per sample.
    const double fixed_low = layer.lowpass ? one_pole_coefficient(layer.lowpass->from) : 0.0;
    const double fixed_high = layer.highpass ? one_pole_coefficient(layer.highpass->from) : 0.0;

    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double u = std::min(1.0, t / layer.duration);

        double v = 0.0;
        if (layer.source == Source::White) {
            v = rng.white();
        } else if (layer.source == Source::Pink) {
            v = pink(rng.white());
        } else {
            double f = layer.freq.at(u) * pitch;
            if (layer.vibrato) {
                f *= std::pow(2.0, layer.vibrato->depth * std::sin(kTwoPi * layer.vibrato->rate * t) / 12.0);
            }
            const double step = std::min(f / kSampleRate, 0.49);
            v = oscillator(layer.source, phase, step, layer.duty);
            // Phase is accumulated rather than computed from t, so a sweep or vibrato changes the
            // pitch without a jump in the waveform.
            phase = wrap01(phase + step);
        }

        if (layer.lowpass) {
            const bool swept = layer.lowpass->from != layer.lowpass->to;
            const double a = swept ? one_pole_coefficient(layer.lowpass->at(u)) : fixed_low;
            low += a * (v - low);
            v = low;
        }
        if (layer.highpass) {
            const bool swept = layer.highpass->from != layer.highpass->to;
            const double a = swept ? one_pole_coefficient(layer.highpass->at(u)) : fixed_high;
            // The state follows the slow part of the signal, and subtracting it leaves the high
            // part.
            high_state += a * (v - high_state);
            v -= high_state;
        }

        double level = gain * layer.envelope.level(t, layer.duration);
        if (layer.tremolo) {
            // The wobble starts at full level and reaches 1 - depth half a period later.
            level *= 1.0 - layer.tremolo->depth * (0.5 - 0.5 * std::cos(kTwoPi * layer.tremolo->rate * t));
        }

        std::size_t index = first + i;
        if (index >= clip) {
            if (!recipe.loop) {
                break;
            }
            // The modulo also handles a sounding longer than the clip, which wraps more than once.
            // The constructor rejects an empty mix, so clip is not zero here.
            index %= clip;
        }
        mix[index] += v * level;
    }
}

}  // namespace

double Sweep::at(double u) const {
    if (from == to) {
        return from;
    }
    if (curve == Curve::Exponential) {
        // Equal steps in u give equal ratios: 200 to 800 passes 400 halfway, where the linear
        // curve passes 500. Both ends must be above zero.
        return from * std::pow(to / from, u);
    }
    return from + (to - from) * u;
}

double Envelope::level(double t, double duration) const {
    switch (kind) {
        case Kind::Gate: {
            // Limiting each fade to a quarter of the duration keeps them from overlapping in very
            // short soundings; one of 0.004 s gets 0.001 s at either end.
            const double in = std::min(0.002, duration / 4.0);
            const double out = std::min(0.005, duration / 4.0);
            if (t < in) {
                return t / in;
            }
            if (t > duration - out) {
                return std::max(0.0, (duration - t) / out);
            }
            return 1.0;
        }
        case Kind::AttackDecay: {
            if (t < attack) {
                return t / attack;
            }
            // With a duration of 0.5 and an attack of 0.1, a negative decay becomes 0.4. A decay
            // that ends sooner leaves silence for the rest.
            const double length = decay < 0.0 ? duration - attack : decay;
            const double x = t - attack;
            if (length <= 0.0 || x >= length) {
                return 0.0;
            }
            return fall(1.0, 0.0, x / length, curve);
        }
        case Kind::Adsr: {
            if (t < attack) {
                return t / attack;
            }
            const double x = t - attack;
            if (x < decay) {
                return fall(1.0, sustain, x / decay, curve);
            }
            const double release_start = duration - release;
            // Without a release the sustain level holds to the end, which also avoids dividing by
            // zero below.
            if (t < release_start || release <= 0.0) {
                return sustain;
            }
            return fall(sustain, 0.0, (t - release_start) / release, curve);
        }
    }
    return 0.0;
}

// The mix is sized from recipe_, as the parameter has already been moved from; recipe_ must
// therefore be declared before mix_ in the class.
Synthesis::Synthesis(Recipe recipe, double peak_level, Order order)
    : recipe_(std::move(recipe)), peak_level_(peak_level), order_(order), mix_(recipe_.sample_count(), 0.0) {
    if (mix_.empty()) {
        throw RecipeError(recipe_.file, "", "the clip is shorter than one sample");
    }
    const std::size_t clip = mix_.size();
    for (std::size_t l = 0; l < recipe_.layers.size(); ++l) {
        const Layer& layer = recipe_.layers[l];
        for (int r = 0; r < layer.repeat.count; ++r) {
            const std::size_t first = to_samples(layer.start + r * layer.repeat.interval);
            const std::size_t count = std::max<std::size_t>(1, to_samples(layer.duration));
            soundings_.push_back({l, r, first, recipe_.loop && first + count > clip});
        }
    }
    if (order == Order::Time) {
        std::stable_sort(soundings_.begin(), soundings_.end(), [](const Sounding& a, const Sounding& b) {
            // Wrapping soundings write to the start of the clip, so they go first; after them,
            // everything before the next start is final.
            return a.wraps != b.wraps ? a.wraps : a.first < b.first;
        });
    }
}

// Renders whole soundings until the budget is met, and at least one per call, so even a budget of
// 0 makes progress. With a budget of 1000 and soundings of 400 samples, three are rendered.
bool Synthesis::advance(std::size_t samples) {
    std::size_t made = 0;
    while (!done() && (made == 0 || made < samples)) {
        const Sounding& s = soundings_[next_++];
        render_sounding(recipe_, s.layer, s.repetition, mix_);
        made += std::max<std::size_t>(1, to_samples(recipe_.layers[s.layer].duration));
    }
    return done();
}

std::size_t Synthesis::ready() const {
    if (done()) {
        return mix_.size();
    }
    // In time order nothing yet to render reaches before the next sounding's
    // start, once the ones that wrap are rendered.
    const Sounding& s = soundings_[next_];
    if (order_ != Order::Time || s.wraps) {
        return 0;
    }
    return std::min(s.first, mix_.size());
}

double Synthesis::peak() const {
    double peak = 0.0;
    for (const double v : mix_) {
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

std::vector<std::int16_t> Synthesis::part(std::size_t from, std::size_t to, double peak) const {
    to = std::min(to, mix_.size());
    const double scale = peak_level_ * 32767.0 / peak;
    std::vector<std::int16_t> samples;
    samples.reserve(to > from ? to - from : 0);
    for (std::size_t i = from; i < to; ++i) {
        const double scaled = std::clamp(std::round(mix_[i] * scale), -32768.0, 32767.0);
        samples.push_back(static_cast<std::int16_t>(scaled));
    }
    return samples;
}

std::vector<std::int16_t> Synthesis::finish() const {
    const double p = peak();
    // Rejecting tiny peaks keeps part() from dividing by zero or blowing rounding residue up to
    // full level.
    if (!(p > 1e-9)) {
        throw RecipeError(recipe_.file, "", "the clip is silent");
    }
    return part(0, mix_.size(), p);
}

std::vector<std::int16_t> synthesise(const Recipe& recipe, double peak_level) {
    Synthesis synthesis(recipe, peak_level);
    synthesis.advance(SIZE_MAX);
    return synthesis.finish();
}

}  // namespace tq::sfx
