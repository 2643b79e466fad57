// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The recipe reader: JSON text to a validated Recipe, every fault named by
// file and JSON pointer.

#include "synth/recipe.hpp"

#include <nlohmann/json.hpp>

#include "services/checked_json.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace tq::sfx {

namespace {

using nlohmann::json;

// Builds the flat list of layers that makes up a clip. load_recipe reads a file and hands its text
// to parse_recipe, which parses the JSON and calls parse_document; that runs parse_layer on each
// entry, which draws on the smaller parsers for sweeps, wobbles, envelopes, repeats and notes.
// Faults go through JsonNode::fail, and the code after such a call relies on it not returning.
// Checks widen as values become known: an envelope against its layer, a layer against the clip's
// length, the clip against the time limit.
constexpr double kNyquist = kSampleRate / 2.0;
// Applied to a layer's duration, to the longest note of a "notes" layer and, once the layers are
// in, to the whole clip.
constexpr double kMaxClipSeconds = 60.0;
// Bounds both a repeat's count and the steps after a note's colon, so either fits an int with room
// to spare.
constexpr int kMaxRepeats = 10000;

// Six significant digits for messages: 0.25 gives "0.25" and 1234567 gives "1.23457e+06". to_chars
// ignores the locale, so the decimal point stays a point, and the longest result is far shorter
// than the buffer.
std::string format_number(double value) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

// The recipe's own ranges, over the checked reader's kinds.
double positive(const JsonNode& node) {
    const double v = node.number();
    if (!(v > 0.0)) {
        node.fail("must be greater than 0 (got " + format_number(v) + ")");
    }
    return v;
}

double non_negative(const JsonNode& node) {
    const double v = node.number();
    if (v < 0.0) {
        node.fail("must not be negative (got " + format_number(v) + ")");
    }
    return v;
}

double fraction(const JsonNode& node) {
    const double v = node.number();
    if (v < 0.0 || v > 1.0) {
        node.fail("must be between 0 and 1 (got " + format_number(v) + ")");
    }
    return v;
}

// Both bounds are inclusive, and highest must not be negative because it is compared as unsigned
// below. The number() call comes first so that a value of another kind is reported by the reader
// before the range is.
std::int64_t whole(const JsonNode& node, std::int64_t lowest, std::int64_t highest) {
    const json& value = node.value();
    const std::string range =
        "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    (void)node.number();
    // The JSON library stores non-negative integers as unsigned and negative ones as signed, so
    // each needs its own comparison. Testing against highest first makes the cast to signed exact.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(highest) || static_cast<std::int64_t>(v) < lowest) {
            node.fail(range + " (got " + std::to_string(v) + ")");
        }
        return static_cast<std::int64_t>(v);
    }
    // A number written with a fraction or exponent is stored as floating point and refused even
    // when its value is whole: a count of 3.0 fails, 3 passes.
    if (!value.is_number_integer()) {
        node.fail(range + " (got " + format_number(value.get<double>()) + ")");
    }
    const auto v = value.get<std::int64_t>();
    if (v < lowest || v > highest) {
        node.fail(range + " (got " + std::to_string(v) + ")");
    }
    return v;
}

Curve parse_curve(const JsonNode& node) {
    const std::string& name = node.text();
    if (name == "linear") {
        return Curve::Linear;
    }
    if (name == "exp") {
        return Curve::Exponential;
    }
    node.fail("unknown curve " + json_quoted(name) + " (use \"linear\" or \"exp\")");
}

// Hz or a note name, below the Nyquist frequency.
double parse_hertz(const JsonNode& node) {
    double hz = 0.0;
    if (node.value().is_string()) {
        const std::string& name = node.text();
        const auto note = note_frequency(name);
        if (!note) {
            node.fail("unknown note " + json_quoted(name));
        }
        hz = *note;
    } else {
        hz = positive(node);
    }
    // Checked for both spellings, since a note name in a high octave can also reach the limit at a
    // low sample rate.
    if (hz >= kNyquist) {
        node.fail("must be below " + format_number(kNyquist) + " Hz (got " + format_number(hz) + ")");
    }
    return hz;
}

// A frequency or cutoff: constant, note name or {"from", "to", "curve"}.
Sweep parse_sweep(const JsonNode& node) {
    const json& value = node.value();
    if (value.is_number() || value.is_string()) {
        const double hz = parse_hertz(node);
        // A constant is stored as a sweep with equal ends, so later code has one form to handle
        // and the curve makes no difference.
        return Sweep{hz, hz, Curve::Linear};
    }
    if (!value.is_object()) {
        node.fail("expected Hz, a note name or a {\"from\", \"to\"} sweep, found " + json_kind(value));
    }
    node.object("a sweep").keys({"from", "to", "curve"});
    Sweep sweep;
    sweep.from = parse_hertz(node.at("from"));
    sweep.to = parse_hertz(node.at("to"));
    // Without a "curve" key the sweep keeps the default set by its type.
    if (node.has("curve")) {
        sweep.curve = parse_curve(node.at("curve"));
    }
    return sweep;
}

// Only the limit on depth differs between the two users: tremolo passes true and is held to 0 to
// 1, while vibrato passes false and has no upper limit here.
Wobble parse_wobble(const JsonNode& node, bool depth_is_fraction) {
    node.object("an object with \"rate\" and \"depth\"").keys({"rate", "depth"});
    Wobble wobble;
    wobble.rate = positive(node.at("rate"));
    wobble.depth = depth_is_fraction ? fraction(node.at("depth")) : non_negative(node.at("depth"));
    return wobble;
}

// The presence of "sustain" selects the kind: with it the envelope has four stages, without it
// only attack and decay. The duration passed in is the layer's, or that of the shortest note in a
// "notes" layer.
Envelope parse_envelope(const JsonNode& node, double duration) {
    node.object("an envelope object").keys({"attack", "decay", "sustain", "release", "curve"});
    Envelope env;
    if (node.has("curve")) {
        env.curve = parse_curve(node.at("curve"));
    }
    const auto seconds = [&](std::string_view key, double fallback) {
        return node.has(key) ? non_negative(node.at(key)) : fallback;
    };
    const std::string layer_length = format_number(duration) + " s";

    // Omitted times still count towards the total. With "sustain" alone, attack 0.005 and release
    // 0.01 need 0.015 s, so a layer of 0.01 s is refused.
    if (node.has("sustain")) {
        env.kind = Envelope::Kind::Adsr;
        env.attack = seconds("attack", 0.005);
        env.decay = seconds("decay", 0.0);
        env.sustain = fraction(node.at("sustain"));
        env.release = seconds("release", 0.01);
        const double total = env.attack + env.decay + env.release;
        if (total > duration + 1e-9) {
            node.fail("attack + decay + release (" + format_number(total) +
                      " s) is longer than the layer (" + layer_length + ")");
        }
        return env;
    }

    // Refused rather than ignored, so a forgotten "sustain" does not silently drop the release.
    if (node.has("release")) {
        node.at("release").fail("a release needs a \"sustain\" level to fall from");
    }
    env.kind = Envelope::Kind::AttackDecay;
    env.attack = seconds("attack", 0.0);
    if (env.attack > duration + 1e-9) {
        node.at("attack").fail("attack (" + format_number(env.attack) + " s) is longer than the layer (" +
                               layer_length + ")");
    }
    if (node.has("decay")) {
        env.decay = non_negative(node.at("decay"));
        const double total = env.attack + env.decay;
        // The small allowance absorbs floating-point error: attack 0.1 plus decay 0.2 adds up to
        // slightly more than 0.3, yet must fit a layer of 0.3 s.
        if (total > duration + 1e-9) {
            node.fail("attack + decay (" + format_number(total) + " s) is longer than the layer (" +
                      layer_length + ")");
        }
    } else {
        // Cannot be confused with a written decay, because non_negative refuses values below zero.
        env.decay = -1.0;  // the rest of the layer
    }
    return env;
}

Repeat parse_repeat(const JsonNode& node) {
    node.object("a repeat object").keys({"count", "interval", "pitch_step", "gain_step"});
    Repeat repeat;
    // The count includes the first playing, so 1 means no repetition; "interval" is required even
    // then. The cast is exact because the count is at most kMaxRepeats.
    repeat.count = static_cast<int>(whole(node.at("count"), 1, kMaxRepeats));
    repeat.interval = positive(node.at("interval"));
    if (node.has("pitch_step")) {
        // Any sign is accepted, so the pitch can step down as well as up; a gain step must stay
        // above zero.
        repeat.pitch_step = node.at("pitch_step").number();
    }
    if (node.has("gain_step")) {
        repeat.gain_step = positive(node.at("gain_step"));
    }
    return repeat;
}

// Matches exact lower-case names and returns nothing for others, leaving the caller to report the
// fault at the "source" key.
std::optional<Source> source_named(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Source>, 6> kSources{{
        {"sine", Source::Sine},
        {"square", Source::Square},
        {"triangle", Source::Triangle},
        {"saw", Source::Saw},
        {"white", Source::White},
        {"pink", Source::Pink},
    }};
    for (const auto& [key, source] : kSources) {
        if (key == name) {
            return source;
        }
    }
    return std::nullopt;
}

bool is_noise(Source source) { return source == Source::White || source == Source::Pink; }

// One note of a "notes" layer: when it starts, how long it sounds, its
// pitches (a chord sounds several).
struct Note {
    double start = 0.0;
    double length = 0.0;
    std::vector<double> hertz;
};

// "G5 E5:2 - C4+E4+G4:4": notes and rests one step long, or STEPS long after a
// colon; "+" joins the pitches of a chord, "-" is a rest.
std::vector<Note> parse_notes(const JsonNode& node, double step) {
    // Words are split at any white space, so extra blanks change nothing. With a step of 0.1, "G5
    // E5:2 - C4+E4+G4:4" gives G5 at 0 for 0.1 s, E5 at 0.1 for 0.2 s, a rest, then the chord at
    // 0.4 for 0.4 s.
    const std::string& text = node.text();
    std::vector<Note> notes;
    double at = 0.0;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const auto colon = word.find(':');
        // With no colon, find returns npos and substr takes the whole word. The steps belong to
        // the whole chord, so they come once, after the last pitch.
        const std::string pitch = word.substr(0, colon);
        int steps = 1;
        if (colon != std::string::npos) {
            const std::string count = word.substr(colon + 1);
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), steps);
            // The end test refuses trailing characters: "C4:2x" would otherwise pass as two steps.
            if (error != std::errc{} || end != count.data() + count.size() || steps < 1 || steps > kMaxRepeats) {
                node.fail("note " + json_quoted(word) + ": the steps after \":\" must be a whole number from 1 to " +
                          std::to_string(kMaxRepeats));
            }
        }
        const double length = steps * step;
        if (pitch != "-") {
            Note note{at, length, {}};
            std::size_t from = 0;
            // The comparison includes the end so that an empty last pitch is looked at too: "C4+"
            // leaves from equal to the size, the lookup gets an empty name and the word is
            // refused. For "C4", plus + 1 passes the size and the loop ends.
            while (from <= pitch.size()) {
                const auto plus = std::min(pitch.find('+', from), pitch.size());
                const auto hz = note_frequency(std::string_view(pitch).substr(from, plus - from));
                if (!hz || *hz >= kNyquist) {
                    node.fail("unknown note " + json_quoted(word));
                }
                note.hertz.push_back(*hz);
                from = plus + 1;
            }
            notes.push_back(std::move(note));
        }
        // Rests move the time on as well. A rest at the end adds no note, so by itself it does not
        // lengthen the clip.
        at += length;
    }
    // Reached by empty text and by text made only of rests. This guarantee lets parse_layer call
    // front() and take an empty list to mean that there is no "notes" key.
    if (notes.empty()) {
        node.fail("no notes to play");
    }
    return notes;
}

// A layer as written; a "notes" layer stands for one layer per note and pitch.
std::vector<Layer> parse_layer(const JsonNode& node) {
    node.object("a layer object").keys({"comment", "start", "duration", "source", "freq", "notes", "step", "duty",
                                        "vibrato", "tremolo", "envelope", "gain", "lowpass", "highpass", "repeat"});
    Layer layer;
    if (node.has("comment")) {
        (void)node.at("comment").text();
    }
    if (node.has("start")) {
        layer.start = non_negative(node.at("start"));
    }

    const JsonNode source = node.at("source");
    const std::string& source_name = source.text();
    const auto parsed = source_named(source_name);
    if (!parsed) {
        source.fail("unknown source " + json_quoted(source_name));
    }
    layer.source = *parsed;

    std::vector<Note> notes;
    if (node.has("notes")) {
        // Keys that contradict "notes" are refused one by one, each at its own place in the file,
        // instead of one quietly winning over the other.
        if (is_noise(layer.source)) {
            node.at("notes").fail("noise has no pitch; a noise layer repeats with \"repeat\"");
        }
        if (node.has("freq")) {
            node.at("freq").fail("a layer with \"notes\" takes its pitches from them");
        }
        if (node.has("duration")) {
            node.at("duration").fail("a layer with \"notes\" takes its lengths from them");
        }
        if (!node.has("step")) {
            node.fail("missing required key \"step\" (the length of one step of the notes, in seconds)");
        }
        notes = parse_notes(node.at("notes"), positive(node.at("step")));
        // Using the shortest note means that an envelope accepted once fits each of the layers
        // made below.
        layer.duration = notes.front().length;  // the shortest, which the envelope must fit
        double longest = 0.0;
        for (const Note& note : notes) {
            layer.duration = std::min(layer.duration, note.length);
            longest = std::max(longest, note.length);
        }
        // The longest note needs its own test, as layer.duration holds the shortest. Once it
        // passes, the general limit below cannot fail for a "notes" layer, which has no "duration"
        // key to point at.
        if (longest > kMaxClipSeconds) {
            node.at("notes").fail("a note lasts " + format_number(longest) + " s; the limit is " +
                                  format_number(kMaxClipSeconds) + " s");
        }
    } else {
        if (node.has("step")) {
            node.at("step").fail("a step is the length of one step of \"notes\"");
        }
        layer.duration = positive(node.at("duration"));
    }
    if (layer.duration > kMaxClipSeconds) {
        node.at("duration").fail("must be at most " + format_number(kMaxClipSeconds) + " s (got " +
                                 format_number(layer.duration) + ")");
    }

    if (is_noise(layer.source)) {
        if (node.has("freq")) {
            node.at("freq").fail("noise has no pitch; use \"lowpass\"/\"highpass\" to colour it");
        }
    } else if (notes.empty()) {
        // The pitch of a "notes" layer is filled in later, one value per copy, so "freq" is
        // demanded only when there are no notes.
        if (!node.has("freq")) {
            node.fail("missing required key \"freq\" (the pitch of a " + source_name + " layer)");
        }
        layer.freq = parse_sweep(node.at("freq"));
    }
    if (node.has("duty")) {
        const JsonNode duty = node.at("duty");
        if (layer.source != Source::Square) {
            duty.fail("only square waves have a duty cycle");
        }
        layer.duty = duty.number();
        // Both ends are excluded: at 0 or 1 a square wave would never change level.
        if (!(layer.duty > 0.0 && layer.duty < 1.0)) {
            duty.fail("must be between 0 and 1, exclusive (got " + format_number(layer.duty) + ")");
        }
    }
    if (node.has("vibrato")) {
        if (is_noise(layer.source)) {
            node.at("vibrato").fail("noise has no pitch to wobble");
        }
        layer.vibrato = parse_wobble(node.at("vibrato"), false);
    }
    if (node.has("tremolo")) {
        layer.tremolo = parse_wobble(node.at("tremolo"), true);
    }
    if (node.has("envelope")) {
        layer.envelope = parse_envelope(node.at("envelope"), layer.duration);
    }
    if (node.has("gain")) {
        layer.gain = non_negative(node.at("gain"));
    }
    if (node.has("lowpass")) {
        layer.lowpass = parse_sweep(node.at("lowpass"));
    }
    if (node.has("highpass")) {
        layer.highpass = parse_sweep(node.at("highpass"));
    }
    if (node.has("repeat")) {
        layer.repeat = parse_repeat(node.at("repeat"));
    }
    if (notes.empty()) {
        return {layer};
    }
    // Each pitch becomes a full copy of the layer with its own start, length and frequency. The
    // other settings carry over unchanged: a chord of three at gain 0.5 gives three layers of 0.5
    // each, and a "repeat" repeats the tune as a whole because the copies share its interval.
    std::vector<Layer> layers;
    for (const Note& note : notes) {
        for (const double hz : note.hertz) {
            Layer sounding = layer;
            // Added to the layer's own start, which shifts the whole tune.
            sounding.start += note.start;
            sounding.duration = note.length;
            sounding.freq = Sweep{hz, hz, Curve::Linear};
            layers.push_back(sounding);
        }
    }
    return layers;
}

Recipe parse_document(const json& document, std::string file) {
    Recipe recipe;
    // The parameter is empty after the move, so the name is taken from recipe.file from here on.
    recipe.file = std::move(file);
    const JsonNode root(recipe.file, document);
    root.object("a recipe object").keys({"comment", "seed", "length", "loop", "layers"});
    if (root.has("comment")) {
        (void)root.at("comment").text();
    }
    if (root.has("seed")) {
        // The upper bound is the largest 32-bit unsigned value, so the cast loses nothing.
        recipe.seed = static_cast<std::uint32_t>(whole(root.at("seed"), 0, 4294967295LL));
    }
    if (root.has("length")) {
        recipe.length = positive(root.at("length"));
    }
    // Must follow the reading of "length", which the check below looks at.
    if (root.has("loop")) {
        recipe.loop = root.at("loop").flag();
        if (recipe.loop && !recipe.length) {
            root.at("loop").fail("a looping clip needs a \"length\"");
        }
    }

    const JsonNode layers = root.at("layers");
    if (!layers.value().is_array()) {
        layers.fail("expected a list of layers, found " + json_kind(layers.value()));
    }
    if (layers.value().empty()) {
        layers.fail("a clip needs at least one layer");
    }
    for (std::size_t i = 0; i < layers.value().size(); ++i) {
        const JsonNode node = layers.at(i);
        for (Layer& layer : parse_layer(node)) {
            if (recipe.length) {
                const double length = *recipe.length;
                // A loop needs only the last repeat to start before its end, and the sound may run
                // past it. With length 2, start 0.5 and interval 0.5, a count of 3 starts last at
                // 1.5 and passes; a count of 4 starts at 2.0 and fails. A plain clip must also
                // finish in time, give or take half a sample for rounding.
                if (recipe.loop) {
                    const double last_start =
                        layer.start + (layer.repeat.count - 1) * layer.repeat.interval;
                    if (last_start >= length) {
                        node.fail("starts playing at " + format_number(last_start) +
                                  " s, not before the loop length of " + format_number(length) + " s");
                    }
                } else if (layer.end() > length + 0.5 / kSampleRate) {
                    node.fail("ends at " + format_number(layer.end()) + " s, after the clip length of " +
                              format_number(length) + " s");
                }
            }
            recipe.layers.push_back(std::move(layer));
        }
    }

    // Done last because without a "length" the duration is known only once the layers are in. A
    // written "length" over the limit is caught here too.
    if (recipe.seconds() > kMaxClipSeconds) {
        root.fail("the clip would be " + format_number(recipe.seconds()) + " s long; the limit is " +
                  format_number(kMaxClipSeconds) + " s");
    }
    return recipe;
}

}  // namespace

// The end of the last playing: start 1, count 3, interval 0.5 and duration 0.2 give 2.2. This
// assumes that repeats keep the same duration.
double Layer::end() const { return start + (repeat.count - 1) * repeat.interval + duration; }

double Recipe::seconds() const {
    // A written length wins even when the layers stop earlier, so the clip can end in silence.
    if (length) {
        return *length;
    }
    double latest = 0.0;
    for (const Layer& layer : layers) {
        latest = std::max(latest, layer.end());
    }
    return latest;
}

std::size_t Recipe::sample_count() const { return to_samples(seconds()); }

std::optional<double> note_frequency(std::string_view name) {
    // Semitones above C, indexed from A, because octave numbers change at C and not at A.
    static constexpr std::array<int, 7> kSemitone{9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        return std::nullopt;
    }
    int semitone = kSemitone[static_cast<std::size_t>(name[0] - 'A')];
    std::size_t pos = 1;
    if (name[pos] == '#') {
        ++semitone;
        // An accidental may cross the octave: Cb4 becomes -1 + 60 = 59, the same as B3, and B#3
        // becomes 60, the same as C4.
        ++pos;
    } else if (name[pos] == 'b') {
        --semitone;
        ++pos;
    }
    const std::string_view octave_text = name.substr(pos);
    int octave = 0;
    const auto [end, error] = std::from_chars(octave_text.data(), octave_text.data() + octave_text.size(), octave);
    // The whole rest must be an octave from -1 to 9, so "C", "C#" and "C4x" are refused.
    if (error != std::errc{} || end != octave_text.data() + octave_text.size() || octave < -1 || octave > 9 ||
        octave_text.empty() || octave_text[0] == '+') {
        return std::nullopt;
    }
    // A4 gives 12 * 5 + 9 = 69 and so exactly 440 Hz; C4 gives 60, about 261.63 Hz.
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Recipe parse_recipe(std::string_view json_text, std::string file) {
    // A statement of its own, so that the name is used here before the next line moves it away.
    const json document = read_json(file, json_text);
    return parse_document(document, std::move(file));
}

Recipe load_recipe(const std::filesystem::path& path) {
    // Binary mode hands the bytes to the parser without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RecipeError(path.string(), "", std::string("cannot read the file: ") + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw RecipeError(path.string(), "", "cannot read the file");
    }
    return parse_recipe(text.str(), path.string());
}

// Rounds to the nearest sample instead of cutting off, so a product that lands just under a whole
// number does not lose one. Callers pass non-negative times, as the result is unsigned.
std::size_t to_samples(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

}  // namespace tq::sfx
