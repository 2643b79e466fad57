// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The recipe reader: JSON text to a validated Recipe, every fault named by
// file and JSON pointer.

#include "sfxgen/recipe.hpp"

#include <nlohmann/json.hpp>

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

// Reading runs from the outside in: load_recipe fetches the bytes, parse_recipe turns them into
// JSON, and parse_document walks the root object and gives each layer to parse_layer, which uses
// smaller parsers for sweeps, wobbles, envelopes and repeats. They all work on Node values, which
// carry their own position, so a fault found at any depth throws a RecipeError that says where it
// lies. The first fault ends the reading. Checks that span several fields run after the fields
// they depend on. Layer::end and Recipe::seconds supply the timing both for these checks and for
// the sample count.
constexpr double kNyquist = kSampleRate / 2.0;
// Limits the duration of a single play of a layer as well as the length of the whole clip.
constexpr double kMaxClipSeconds = 60.0;
constexpr int kMaxRepeats = 10000;

// Gives at most six significant digits for messages, so 0.30000000000000004 reads as 0.3. The
// longest such text, like -1.23457e-308, is far shorter than the buffer, so the conversion cannot
// run out of room.
std::string format_number(double value) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One step of a JSON pointer, with '~' and '/' escaped.
std::string pointer_token(std::string_view key) {
    // A single pass over the input keeps the '~' that an escape adds from being escaped again:
    // "a/b~c" becomes "a~1b~0c".
    std::string out;
    for (const char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

std::string describe_type(const json& value) {
    if (value.is_number()) {
        return "a number";
    }
    if (value.is_string()) {
        return "a string";
    }
    if (value.is_boolean()) {
        return "a boolean";
    }
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_object()) {
        return "an object";
    }
    // Parsed JSON text has no other kind left at this point.
    return "null";
}

// A JSON value together with where it sits in the recipe, so every complaint
// can say exactly where the problem is.
class Node {
public:
    // The file name and the JSON value are borrowed, so both must outlive the Node and every child
    // made from it. Only the pointer text is owned.
    Node(const std::string& file, const json& value, std::string pointer)
        : file_(&file), value_(&value), pointer_(std::move(pointer)) {}

    [[nodiscard]] const json& value() const { return *value_; }
    [[nodiscard]] const std::string& pointer() const { return pointer_; }

    // Being noreturn, this can be the last statement of a function that must return a value, as in
    // parse_curve.
    [[noreturn]] void fail(std::string detail) const {
        throw RecipeError(*file_, pointer_, std::move(detail));
    }

    // A missing key makes the json library throw its own exception instead of a RecipeError, so
    // call has or require, or check the type, before this.
    [[nodiscard]] Node at(std::string_view key) const {
        return Node(*file_, value_->at(std::string(key)), pointer_ + "/" + pointer_token(key));
    }

    [[nodiscard]] Node at(std::size_t index) const {
        return Node(*file_, value_->at(index), pointer_ + "/" + std::to_string(index));
    }

    // Answers false for a value that is not an object, where a plain lookup would throw. A key
    // whose value is null counts as present and is then refused by the typed reader.
    [[nodiscard]] bool has(std::string_view key) const {
        return value_->is_object() && value_->contains(std::string(key));
    }

    // Requires an object whose keys all come from `allowed`.
    void expect_object(std::string_view what, std::initializer_list<std::string_view> allowed) const {
        if (!value_->is_object()) {
            fail("expected " + std::string(what) + ", got " + describe_type(*value_));
        }
        for (const auto& item : value_->items()) {
            const std::string& key = item.key();
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                // The error points at the stray key itself, so a misspelt "gian" in the first
                // layer is reported at /layers/0/gian instead of leaving the gain at its default
                // unnoticed.
                Node(*file_, item.value(), pointer_ + "/" + pointer_token(key))
                    .fail("unknown key " + in_quotes(key));
            }
        }
    }

    // A missing key has no position of its own, so the error points at the object that should hold
    // it. The optional reason is appended after a space.
    void require(std::string_view key, std::string_view why = {}) const {
        if (!has(key)) {
            std::string detail = "missing " + in_quotes(key);
            if (!why.empty()) {
                detail += " " + std::string(why);
            }
            fail(std::move(detail));
        }
    }

    [[nodiscard]] double number() const {
        if (!value_->is_number()) {
            fail("expected a number, got " + describe_type(*value_));
        }
        const double v = value_->get<double>();
        // The range checks built on this rely on it: fraction, for one, would let a NaN through,
        // because both of its comparisons would be false.
        if (!std::isfinite(v)) {
            fail("expected a finite number");
        }
        return v;
    }

    [[nodiscard]] double positive() const {
        const double v = number();
        if (!(v > 0.0)) {
            fail("must be greater than 0 (got " + format_number(v) + ")");
        }
        return v;
    }

    [[nodiscard]] double non_negative() const {
        const double v = number();
        if (v < 0.0) {
            fail("must not be negative (got " + format_number(v) + ")");
        }
        return v;
    }

    [[nodiscard]] double fraction() const {
        const double v = number();
        if (v < 0.0 || v > 1.0) {
            fail("must be between 0 and 1 (got " + format_number(v) + ")");
        }
        return v;
    }

    // The reference points into the JSON document, not into this Node, so it stays valid after a
    // temporary Node is gone.
    [[nodiscard]] const std::string& string() const {
        if (!value_->is_string()) {
            fail("expected a string, got " + describe_type(*value_));
        }
        return value_->get_ref<const std::string&>();
    }

    [[nodiscard]] bool boolean() const {
        if (!value_->is_boolean()) {
            fail("expected true or false, got " + describe_type(*value_));
        }
        return value_->get<bool>();
    }

    // Both bounds are included. The json library stores non-negative whole numbers as unsigned and
    // negative ones as signed, so the two are checked on separate paths. highest must not be
    // negative, because it is converted to unsigned for the first comparison.
    [[nodiscard]] std::int64_t integer(std::int64_t lowest, std::int64_t highest) const {
        const std::string range =
            "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
        if (!value_->is_number()) {
            fail("expected a number, got " + describe_type(*value_));
        }
        if (value_->is_number_unsigned()) {
            const auto v = value_->get<std::uint64_t>();
            // The upper bound is tested first, while v is still unsigned. Cast too early,
            // 18446744073709551615 would become -1 and could pass a range that allows -1.
            if (v > static_cast<std::uint64_t>(highest) || static_cast<std::int64_t>(v) < lowest) {
                fail(range + " (got " + std::to_string(v) + ")");
            }
            return static_cast<std::int64_t>(v);
        }
        // A number written with a fraction or an exponent is stored as floating point, so even 3.0
        // is refused here.
        if (!value_->is_number_integer()) {
            fail(range + " (got " + format_number(value_->get<double>()) + ")");
        }
        const auto v = value_->get<std::int64_t>();
        if (v < lowest || v > highest) {
            fail(range + " (got " + std::to_string(v) + ")");
        }
        return v;
    }

private:
    const std::string* file_;
    const json* value_;
    std::string pointer_;
};

Curve parse_curve(const Node& node) {
    const std::string& name = node.string();
    if (name == "linear") {
        return Curve::Linear;
    }
    if (name == "exp") {
        return Curve::Exponential;
    }
    node.fail("unknown curve " + in_quotes(name) + " (use \"linear\" or \"exp\")");
}

// Hz or a note name, below the Nyquist frequency.
double parse_hertz(const Node& node) {
    double hz = 0.0;
    if (node.value().is_string()) {
        const std::string& name = node.string();
        const auto note = note_frequency(name);
        if (!note) {
            node.fail("unknown note " + in_quotes(name));
        }
        hz = *note;
    } else {
        hz = node.positive();
    }
    // Notes and plain numbers meet here, so a high note is held to the same limit as a number. The
    // limit itself is refused too.
    if (hz >= kNyquist) {
        node.fail("must be below " + format_number(kNyquist) + " Hz (got " + format_number(hz) + ")");
    }
    return hz;
}

// A frequency or cutoff: constant, note name or {"from", "to", "curve"}.
Sweep parse_sweep(const Node& node) {
    const json& value = node.value();
    if (value.is_number() || value.is_string()) {
        const double hz = parse_hertz(node);
        // A constant becomes a sweep with equal ends, so callers receive one type for either form.
        return Sweep{hz, hz, Curve::Linear};
    }
    if (!value.is_object()) {
        node.fail("expected Hz, a note name or a {\"from\", \"to\"} sweep, got " + describe_type(value));
    }
    node.expect_object("a sweep", {"from", "to", "curve"});
    node.require("from");
    node.require("to");
    Sweep sweep;
    // Both ends come out above 0, because parse_hertz accepts only positive numbers and note
    // frequencies. The ratio between them is therefore always defined.
    sweep.from = parse_hertz(node.at("from"));
    sweep.to = parse_hertz(node.at("to"));
    if (node.has("curve")) {
        sweep.curve = parse_curve(node.at("curve"));
    }
    return sweep;
}

// With depth_is_fraction set, as for tremolo, the depth must lie from 0 to 1. Vibrato passes false
// and accepts any depth that is not negative. The rate must be above 0 in both cases.
Wobble parse_wobble(const Node& node, bool depth_is_fraction) {
    node.expect_object("an object with \"rate\" and \"depth\"", {"rate", "depth"});
    node.require("rate");
    node.require("depth");
    Wobble wobble;
    wobble.rate = node.at("rate").positive();
    wobble.depth = depth_is_fraction ? node.at("depth").fraction() : node.at("depth").non_negative();
    return wobble;
}

// The presence of "sustain" chooses the kind of envelope: with it, attack, decay, sustain and
// release; without it, attack and decay only. duration is the layer's length, already validated,
// and the timed stages must fit inside it.
Envelope parse_envelope(const Node& node, double duration) {
    node.expect_object("an envelope object", {"attack", "decay", "sustain", "release", "curve"});
    Envelope env;
    if (node.has("curve")) {
        env.curve = parse_curve(node.at("curve"));
    }
    const auto seconds = [&](std::string_view key, double fallback) {
        return node.has(key) ? node.at(key).non_negative() : fallback;
    };
    const std::string layer_length = format_number(duration) + " s";

    if (node.has("sustain")) {
        env.kind = Envelope::Kind::Adsr;
        // These defaults count towards the total below. A layer of 0.01 s that gives only
        // "sustain" needs 0.005 + 0 + 0.01 = 0.015 s and is refused.
        env.attack = seconds("attack", 0.005);
        env.decay = seconds("decay", 0.0);
        env.sustain = node.at("sustain").fraction();
        env.release = seconds("release", 0.01);
        const double total = env.attack + env.decay + env.release;
        // The tiny tolerance absorbs binary rounding: 0.1 + 0.2 comes out just above 0.3 and must
        // still fit a layer of 0.3 s.
        if (total > duration + 1e-9) {
            node.fail("attack + decay + release (" + format_number(total) +
                      " s) is longer than the layer (" + layer_length + ")");
        }
        return env;
    }

    if (node.has("release")) {
        node.at("release").fail("a release needs a \"sustain\" level to fall from");
    }
    env.kind = Envelope::Kind::AttackDecay;
    env.attack = seconds("attack", 0.0);
    // Tested apart from the decay, because without a "decay" key there is no sum to check and an
    // overlong attack would pass.
    if (env.attack > duration + 1e-9) {
        node.at("attack").fail("attack (" + format_number(env.attack) + " s) is longer than the layer (" +
                               layer_length + ")");
    }
    if (node.has("decay")) {
        env.decay = node.at("decay").non_negative();
        const double total = env.attack + env.decay;
        if (total > duration + 1e-9) {
            node.fail("attack + decay (" + format_number(total) + " s) is longer than the layer (" +
                      layer_length + ")");
        }
    } else {
        // A decay read from the recipe is never negative, so this marker cannot be mistaken for a
        // real time.
        env.decay = -1.0;  // the rest of the layer
    }
    return env;
}

// The count includes the first play, and the interval runs from one start to the next, not from an
// end to a start; Layer::end depends on both. pitch_step may have either sign, while gain_step
// must be above 0.
Repeat parse_repeat(const Node& node) {
    node.expect_object("a repeat object", {"count", "interval", "pitch_step", "gain_step"});
    node.require("count");
    node.require("interval");
    Repeat repeat;
    // The upper bound fits an int, so the cast keeps the value.
    repeat.count = static_cast<int>(node.at("count").integer(1, kMaxRepeats));
    repeat.interval = node.at("interval").positive();
    if (node.has("pitch_step")) {
        repeat.pitch_step = node.at("pitch_step").number();
    }
    if (node.has("gain_step")) {
        repeat.gain_step = node.at("gain_step").positive();
    }
    return repeat;
}

// Returns nothing for an unknown name, which leaves the error to the caller, who knows the
// position.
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

// The order of reading matters: the duration comes before the envelope that must fit into it, and
// the source comes before freq, duty and vibrato, whose validity depends on it. A setting that has
// no meaning for the source is an error, not ignored.
Layer parse_layer(const Node& node) {
    node.expect_object("a layer object",
                       {"comment", "start", "duration", "source", "freq", "duty", "vibrato", "tremolo",
                        "envelope", "gain", "lowpass", "highpass", "repeat"});
    Layer layer;
    if (node.has("comment")) {
        (void)node.at("comment").string();
    }
    if (node.has("start")) {
        layer.start = node.at("start").non_negative();
    }
    node.require("duration");
    layer.duration = node.at("duration").positive();
    // Covers one play only. The time added by repeats is checked in parse_document.
    if (layer.duration > kMaxClipSeconds) {
        node.at("duration").fail("must be at most " + format_number(kMaxClipSeconds) + " s (got " +
                                 format_number(layer.duration) + ")");
    }

    node.require("source");
    const Node source = node.at("source");
    const std::string& source_name = source.string();
    const auto parsed = source_named(source_name);
    if (!parsed) {
        source.fail("unknown source " + in_quotes(source_name));
    }
    layer.source = *parsed;

    if (is_noise(layer.source)) {
        if (node.has("freq")) {
            node.at("freq").fail("noise has no pitch; use \"lowpass\"/\"highpass\" to colour it");
        }
    } else {
        node.require("freq", "(the pitch of a " + source_name + " layer)");
        layer.freq = parse_sweep(node.at("freq"));
    }

    if (node.has("duty")) {
        const Node duty = node.at("duty");
        if (layer.source != Source::Square) {
            duty.fail("only square waves have a duty cycle");
        }
        layer.duty = duty.number();
        // The ends are excluded because a square wave with a duty of 0 or 1 would hold one level
        // and never swing.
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
        layer.gain = node.at("gain").non_negative();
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
    return layer;
}

Recipe parse_document(const json& document, std::string file) {
    Recipe recipe;
    // The name must be in its final place before root is made, since each Node keeps a pointer to
    // this string.
    recipe.file = std::move(file);
    const Node root(recipe.file, document, "");
    root.expect_object("a recipe object", {"comment", "seed", "length", "loop", "layers"});
    if (root.has("comment")) {
        (void)root.at("comment").string();
    }
    if (root.has("seed")) {
        // The allowed range is exactly that of uint32_t, so the cast loses nothing.
        recipe.seed = static_cast<std::uint32_t>(root.at("seed").integer(0, 4294967295LL));
    }
    if (root.has("length")) {
        recipe.length = root.at("length").positive();
    }
    if (root.has("loop")) {
        recipe.loop = root.at("loop").boolean();
        // This needs "length" to have been read already, whatever the order of the keys in the
        // file. A "loop" of false is fine without one.
        if (recipe.loop && !recipe.length) {
            root.at("loop").fail("a looping clip needs a \"length\"");
        }
    }

    root.require("layers");
    const Node layers = root.at("layers");
    if (!layers.value().is_array()) {
        layers.fail("expected an array of layers, got " + describe_type(layers.value()));
    }
    if (layers.value().empty()) {
        layers.fail("a clip needs at least one layer");
    }
    for (std::size_t i = 0; i < layers.value().size(); ++i) {
        const Node node = layers.at(i);
        Layer layer = parse_layer(node);
        if (recipe.length) {
            const double length = *recipe.length;
            // In a loop only the start of the last play must fall before the length; its sound may
            // run past it. With a length of 2 s, a start of 0.5 s and an interval of 0.5 s, three
            // plays last start at 1.5 s and pass, while four reach 2.0 s and fail.
            if (recipe.loop) {
                const double last_start =
                    layer.start + (layer.repeat.count - 1) * layer.repeat.interval;
                if (last_start >= length) {
                    node.fail("starts playing at " + format_number(last_start) +
                              " s, not before the loop length of " + format_number(length) + " s");
                }
            } else if (layer.end() > length + 0.5 / kSampleRate) {
                // The half sample of slack lets a layer through whose end only rounds above the
                // length, such as 0.1 + 0.2 against 0.3.
                node.fail("ends at " + format_number(layer.end()) + " s, after the clip length of " +
                          format_number(length) + " s");
            }
        }
        recipe.layers.push_back(std::move(layer));
    }

    // Has to wait for all the layers, because without a "length" the clip lasts until the latest
    // layer end. Ten plays of 1 s at an interval of 7 s end at 9 * 7 + 1 = 64 s and are refused,
    // though each play is short.
    if (recipe.seconds() > kMaxClipSeconds) {
        root.fail("the clip would be " + format_number(recipe.seconds()) + " s long; the limit is " +
                  format_number(kMaxClipSeconds) + " s");
    }
    return recipe;
}

}  // namespace

// The last play begins count - 1 intervals after the first: a start of 1 s, four plays 0.5 s apart
// and a duration of 0.2 s end at 2.7 s. A count of 1 leaves just start + duration.
double Layer::end() const { return start + (repeat.count - 1) * repeat.interval + duration; }

// An explicit length wins even when the layers end earlier or, in a loop, later. With neither a
// length nor layers the result is 0.
double Recipe::seconds() const {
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

// Builds messages like "a.json /layers/0/gain: must not be negative (got -1)", dropping the
// pointer and its space when the fault concerns the whole file. The base class is initialised
// before the members, so the message is put together before the strings are moved from.
RecipeError::RecipeError(std::string file, std::string pointer, std::string detail)
    : std::runtime_error(file + (pointer.empty() ? "" : " " + pointer) + ": " + detail),
      file_(std::move(file)),
      pointer_(std::move(pointer)),
      detail_(std::move(detail)) {}

// Accepts a capital letter from A to G, an optional '#' or 'b', and an octave from -1 to 9;
// anything else gives no value. Tuning is equal temperament with A4 at 440 Hz.
std::optional<double> note_frequency(std::string_view name) {
    static constexpr std::array<int, 7> kSemitone{9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        return std::nullopt;
    }
    int semitone = kSemitone[static_cast<std::size_t>(name[0] - 'A')];
    std::size_t pos = 1;
    if (name[pos] == '#') {
        // The result may leave the range 0 to 11, which the sum below handles: Cb4 gives 60 - 1 =
        // 59, the same as B3.
        ++semitone;
        ++pos;
    } else if (name[pos] == 'b') {
        --semitone;
        ++pos;
    }
    const std::string_view octave_text = name.substr(pos);
    int octave = 0;
    const auto [end, error] = std::from_chars(octave_text.data(), octave_text.data() + octave_text.size(), octave);
    // Comparing end with the end of the text refuses trailing characters, as in "A4x".
    if (error != std::errc{} || end != octave_text.data() + octave_text.size() || octave < -1 || octave > 9 ||
        octave_text.empty() || octave_text[0] == '+') {
        return std::nullopt;
    }
    // A4 gives 12 * 5 + 9 = 69 and so exactly 440 Hz; C4 gives 60, nine semitones lower, about
    // 261.63 Hz.
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Recipe parse_recipe(std::string_view json_text, std::string file) {
    json document;
    try {
        document = json::parse(json_text.begin(), json_text.end());
    } catch (const json::parse_error& error) {
        // nlohmann's text reads "[json.exception...] parse error at line L, column C: why".
        std::string what = error.what();
        const auto at = what.find("parse error ");
        // Drops the library's prefix so the message reads "invalid JSON at line L, column C: why".
        // If the marker is not found, the full text is kept.
        std::string detail = at == std::string::npos ? what : what.substr(at + std::strlen("parse error "));
        throw RecipeError(std::move(file), "", "invalid JSON " + detail);
    }
    return parse_document(document, std::move(file));
}

Recipe load_recipe(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RecipeError(path.string(), "", std::string("cannot read the file: ") + std::strerror(errno));
    }
    std::ostringstream text;
    // An empty file sets the failure flag on text, not on in, so it passes the check below and is
    // reported by the parser as invalid JSON.
    text << in.rdbuf();
    if (in.bad()) {
        throw RecipeError(path.string(), "", "cannot read the file");
    }
    return parse_recipe(text.str(), path.string());
}

// Rounds to the nearest sample, since truncating would lose one whenever the product falls just
// under a whole number. seconds must not be negative, because the result is unsigned.
std::size_t to_samples(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

}  // namespace tq::sfx
