// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Tests for the sound synthesiser and the game's sound recipes.

#include "synth/sfx.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tq::sfx::kSampleRate;
using Samples = std::vector<std::int16_t>;

// Built from the source folder that the build passes in, so the tests find the recipes whatever
// directory they are started from. The list of recipe tests is read from here too.
const fs::path kSoundDir = fs::path(TQ_SOURCE_DIR) / "assets" / "sounds";
// The peak of a clip synthesised without a level of its own. Tests that pass a level, such as 0.7,
// cannot be compared with it.
constexpr int kPeakSample = 29490;  // round(0.9 * 32767)

// "test.json" is just the name an error would carry. A recipe that is refused throws, which fails
// the calling test with that message instead of handing back an empty clip.
Samples render(const std::string& json_text) {
    return tq::sfx::synthesise(tq::sfx::parse_recipe(json_text, "test.json"));
}

// A single layer recipe, for poking at one feature at a time.
Samples render_layer(const std::string& layer_json, const std::string& top = "") {
    // The clip's peak is normalised after mixing, so a lone layer's gain does not show in its
    // samples. That is why tests of one layer measure pitch, timing or the ratio between two
    // windows.
    return render("{" + top + "\"layers\": [" + layer_json + "]}");
}

// Rounds to the nearest sample instead of cutting off: 0.25 s is sample 11025 and 0.001 s (44.1)
// is sample 44. A product that lands a hair under a whole number would otherwise lose a sample,
// and the exact size checks would fail.
std::size_t at_time(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kSampleRate)); }

// The samples from `from` up to but not including `to`, so neighbouring windows share none. Both
// ends are held to the clip's size, which makes a window past the end shorter or empty. `from`
// must not exceed `to`, or the length would wrap round. The result views the caller's samples and
// must not outlive them.
std::span<const std::int16_t> window(const Samples& s, double from, double to) {
    const std::size_t a = std::min(at_time(from), s.size());
    const std::size_t b = std::min(at_time(to), s.size());
    return std::span<const std::int16_t>(s).subspan(a, b - a);
}

// Root mean square, the measure of loudness used here: samples 3 and 4 give sqrt(25 / 2), about
// 3.54. An empty window counts as silence, which avoids a division by zero.
double rms(std::span<const std::int16_t> s) {
    if (s.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const auto v : s) {
        // Squared as doubles: one full-scale square is already about 1.07e9, so a sum kept in
        // 32-bit integers would overflow after two samples.
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(s.size()));
}

int peak(std::span<const std::int16_t> s) {
    int p = 0;
    for (const auto v : s) {
        // Widened to int first, because the magnitude of -32768 is 32768, which does not fit in 16
        // bits.
        p = std::max(p, std::abs(static_cast<int>(v)));
    }
    return p;
}

// Sign changes per second; for a plain tone that is twice its frequency.
double crossings_per_second(std::span<const std::int16_t> s) {
    // Zero counts as positive, so a wave that touches zero and turns back adds nothing, while 5,
    // 0, -5 adds exactly one. A tenth of a second at 440 Hz has about 88 changes in 4410 samples:
    // 88 * 44100 / 4410 = 880 per second. The window must hold samples, since its size is the
    // divisor.
    std::size_t count = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) {
            ++count;
        }
    }
    return static_cast<double>(count) * kSampleRate / static_cast<double>(s.size());
}

// Resolution depends on the window: over 0.1 s one sign change more or less moves the answer by 5
// Hz, over 0.8 s by about 0.6 Hz. The tolerances in the pitch tests have to leave room for that.
// On noise or a mixture the figure measures brightness, not a pitch.
double tone_frequency(std::span<const std::int16_t> s) { return crossings_per_second(s) / 2.0; }

// Exact silence, not merely quiet. An empty window passes as well, so the Timing tests assert the
// clip's size before asking for silence in a part of it.
bool all_zero(std::span<const std::int16_t> s) {
    return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

// What the recipe text says its length is, worked out straight from the JSON.
double implied_seconds(const nlohmann::json& recipe) {
    // A given length decides on its own, since layers are then padded with silence or, in a loop,
    // wrapped round. A layer written with "notes" has no "duration" to read below, so a recipe
    // using notes must give its length to be measured here.
    if (recipe.contains("length")) {
        return recipe["length"].get<double>();
    }
    double end = 0.0;
    for (const auto& layer : recipe["layers"]) {
        int count = 1;
        double interval = 0.0;
        if (layer.contains("repeat")) {
            count = layer["repeat"]["count"].get<int>();
            interval = layer["repeat"]["interval"].get<double>();
        }
        // A layer ends when its last repetition does, and the clip with the latest such end. For a
        // duration of 0.1 repeated 3 times at 0.3 s the end is 0 + 2 * 0.3 + 0.1 = 0.7 s. Only
        // count - 1 intervals are added, because the first repetition begins at the layer's start.
        end = std::max(end, layer.value("start", 0.0) + (count - 1) * interval + layer["duration"].get<double>());
    }
    return end;
}

// A new folder for each call, with two random numbers in its name so that test processes running
// side by side do not share one. The caller removes it when done.
fs::path scratch_dir() {
    std::random_device entropy;
    const fs::path dir = fs::temp_directory_path() /
                         ("tq_sfx_test_" + std::to_string(entropy()) + "_" + std::to_string(entropy()));
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back empty
// instead of failing here, so callers check the size or compare the contents.
std::vector<unsigned char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the bytes together lowest first, so the result does not depend on the byte order of the
// machine running the test: 44 AC 00 00 (hex) gives 0xAC44, which is 44100. Bounds are not checked
// here; callers assert the file's size first.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8U) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16U) | (static_cast<std::uint32_t>(b[at + 3]) << 24U);
}

std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8U));
}

// The four characters of a RIFF tag. Like the number readers above it needs the file to be long
// enough.
std::string text_at(const std::vector<unsigned char>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// ---------------------------------------------------------------------------
// The game's own sounds

const std::vector<std::string> kGameSounds = {
    "drill",      "explosion", "doorOpen",  "doorClose",       "computerClick", "buttonClick", "mosquito",
    "flute",      "laserDeactivate", "sleep", "eat",           "ice",           "wheel",       "tape",
    "steam",      "fire",      "drop",      "electricShock",   "scissorCut",    "bulbOff",     "camZoom",
    "fail",       "vomit",     "perfume",   "sand",            "ouch",          "freeze",      "waterSplash",
    "ballHit",    "punch",     "waterDrop", "ball",            "match",         "stoneDoor",   "holy",
    "walk6",      "bat",       "stoneBreak", "zombie",         "coinsBag",      "coinDrop",    "music",
};

// Each recipe's name without its extension. levels.json lies in the same folder but is the
// loudness table, so it is left out. The folder is listed in no particular order; sorting gives
// the tests made from these names the same order on every run.
std::vector<std::string> recipes_on_disk() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSoundDir)) {
        if (entry.path().extension() == ".json" && entry.path().filename() != "levels.json") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One way only: a listed sound without a recipe fails, while a recipe missing from the list does
// not. The recipe tests below work from the folder and cover it either way.
TEST(GameSounds, EverySoundTheGameUsesHasARecipe) {
    const auto on_disk = recipes_on_disk();
    const std::set<std::string> present(on_disk.begin(), on_disk.end());
    for (const auto& name : kGameSounds) {
        EXPECT_TRUE(present.count(name)) << "no recipe for " << name;
    }
}

// The parameter is a recipe's file name without ".json", as recipes_on_disk() lists it.
class RecipeFile : public ::testing::TestWithParam<std::string> {
protected:
    [[nodiscard]] fs::path path() const { return kSoundDir / (GetParam() + ".json"); }
};

// Loads the file twice, once as plain JSON and once through the recipe parser, so that the
// expected length is worked out independently of the code being tested.
TEST_P(RecipeFile, SynthesisesToANonSilentClipOfTheImpliedLength) {
    std::ifstream in(path());
    const auto raw = nlohmann::json::parse(in);
    const auto recipe = tq::sfx::load_recipe(path());
    const Samples samples = tq::sfx::synthesise(recipe);

    EXPECT_EQ(samples.size(), at_time(implied_seconds(raw)));
    // One step of tolerance for rounding to 16 bits. The peak alone would be reached by a single
    // spike in an otherwise silent clip; the check after it asks for an overall level of about 983
    // as well.
    EXPECT_NEAR(peak(samples), kPeakSample, 1);
    EXPECT_GT(rms(samples), 0.03 * 32767) << "too quiet overall";
}

// The name picks the rule. A new recipe falls into the last branch unless it is named above, so it
// must last from 0.1 to 3 s and must not loop.
TEST_P(RecipeFile, LengthSuitsItsUse) {
    const std::string& name = GetParam();
    const auto recipe = tq::sfx::load_recipe(path());
    const double seconds = recipe.seconds();
    if (name == "music") {
        EXPECT_TRUE(recipe.loop);
        EXPECT_GE(seconds, 45.0) << "a composed loop, not a phrase heard every few seconds";
        EXPECT_LE(seconds, 60.0);
    } else if (name == "buttonClick" || name == "computerClick") {
        EXPECT_GE(seconds, 0.1);
        EXPECT_LT(seconds, 0.15);
        EXPECT_FALSE(recipe.loop);
    } else {
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, 3.0);
        EXPECT_FALSE(recipe.loop);
    }
}

// Made from the folder's contents, so a new recipe file is tested without a change here. File
// names double as test names, and GoogleTest accepts only letters, digits and underscores there,
// with no duplicates.
INSTANTIATE_TEST_SUITE_P(AllRecipes, RecipeFile, ::testing::ValuesIn(recipes_on_disk()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(GameSounds, MusicLoopHasNoClickAtTheSeam) {
    const Samples music = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / "music.json"));
    ASSERT_GT(music.size(), 2U);
    // A loop's last sample is followed by its first, so that jump is held against the largest jump
    // between neighbours inside the music. A seam no bigger than what the tune does anyway does
    // not stand out. The size check above makes sure there is at least one pair to compare.
    int largest_step = 0;
    for (std::size_t i = 1; i < music.size(); ++i) {
        largest_step = std::max(largest_step, std::abs(music[i] - music[i - 1]));
    }
    const int seam = std::abs(music.front() - music.back());
    EXPECT_LE(seam, largest_step);
    // The wrapped-round tail of the last bar must also reach the start.
    EXPECT_FALSE(all_zero(window(music, 0.0, 0.001)));
}

// The shortest shift (s) at which a loop sounds as it does unshifted, or its
// whole length when none does: its samples (every 7th) compared round the
// loop with themselves shifted by every multiple of 20 ms from one second on
// (the game's music keeps to a grid of beats far coarser than that).
double repeats_every(const Samples& loop) {
    // The grid is 882 samples and the stride visits one sample in seven, which keeps the
    // comparison of a long clip affordable. For a 12.8 s phrase played four times, the shift
    // starts at 44100 and after 590 steps of 882 reaches 564480, exactly 12.8 s.
    const std::size_t n = loop.size(), grid = at_time(0.02), stride = 7;
    double level = 0.0;
    for (std::size_t i = 0; i < n; i += stride) level += std::abs(loop[i]);
    // Stops one second short of the whole length, because shifts close to a full turn bring the
    // loop back onto itself and would count as repeats.
    for (std::size_t shift = at_time(1.0); shift + at_time(1.0) <= n; shift += grid) {
        double apart = 0.0;
        // The index wraps round the end, so every shift compares the same number of samples and
        // `apart` can be set against `level`. An exact repeat gives 0. In a silent loop both sums
        // are 0, the strict comparison fails and the whole length is returned.
        for (std::size_t i = 0; i < n; i += stride) apart += std::abs(loop[i] - loop[(i + shift) % n]);
        if (apart < 0.1 * level) return static_cast<double>(shift) / kSampleRate;
    }
    return static_cast<double>(n) / kSampleRate;
}

// Five minutes of play hear the theme a handful of times, and within one
// loop no stretch comes back as it was: its sections differ in tune,
// instruments and drums. Its first 12.8 s played over and over (what the
// game's theme used to be) is caught.
TEST(GameSounds, MusicIsAComposedLoopThatNeverRepeatsWithinItself) {
    const Samples music = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / "music.json"));
    const double seconds = static_cast<double>(music.size()) / kSampleRate;
    EXPECT_GE(seconds, 45.0);
    // The helper returns the whole length when it finds no repeat, so this asks that none was
    // found. The tolerance is a little over one 20 ms grid step.
    EXPECT_NEAR(repeats_every(music), seconds, 0.03);

    // The counter-check: four copies of one phrase must be recognised as repeating. Without it, a
    // helper that found no repeats in anything would let the check above pass.
    Samples phrase(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(at_time(12.8)));
    Samples over_and_over;
    for (int i = 0; i < 4; ++i) over_and_over.insert(over_and_over.end(), phrase.begin(), phrase.end());
    EXPECT_NEAR(repeats_every(over_and_over), 12.8, 0.03);
}

// A tune sounds exactly as the layers it stands for: one per note and pitch,
// each lasting its steps and starting where the tune has got to (rests
// included), each with the layer's envelope, filter and repeat.
TEST(Notes, ATuneSoundsAsTheLayersItStandsFor) {
    // Shared word for word by the tune and the separate layers, so the two recipes differ in
    // nothing but how pitch, start and length are written.
    const std::string rest = R"("source": "square", "duty": 0.25, "gain": 0.5, "lowpass": 3000,
        "envelope": {"attack": 0.01, "decay": 0.05, "sustain": 0.5, "release": 0.05},
        "repeat": {"count": 2, "interval": 1.25, "pitch_step": 2})";
    // With a step of 0.25 s, A4 sounds from 0 to 0.25, the dash rests until 0.5, the chord C5+E5
    // lasts two steps to 1.0 and G4 ends at 1.25. The table below lists the same four notes by
    // hand.
    const Samples tune = render("{\"layers\": [{\"notes\": \"A4 - C5+E5:2 G4\", \"step\": 0.25, " + rest + "}]}");
    std::string layers;
    for (const auto& [start, length, note] : {std::tuple{0.0, 0.25, "A4"}, std::tuple{0.5, 0.5, "C5"},
                                              std::tuple{0.5, 0.5, "E5"}, std::tuple{1.0, 0.25, "G4"}}) {
        // std::to_string writes six decimals, which holds these quarter-second values exactly, so
        // both recipes start their notes on the same samples.
        layers += std::string(layers.empty() ? "" : ", ") + "{\"start\": " + std::to_string(start) +
                  ", \"duration\": " + std::to_string(length) + ", \"freq\": \"" + note + "\", " + rest + "}";
    }
    const Samples apart = render("{\"layers\": [" + layers + "]}");
    // The tune lasts 1.25 s and its second round starts at 1.25 s, giving 2.5 s in all.
    ASSERT_EQ(tune.size(), at_time(2.5));
    EXPECT_TRUE(tune == apart);
    EXPECT_TRUE(all_zero(window(tune, 0.26, 0.49))) << "the rest";
    // The window lies inside the second round's A4, from 1.25 to 1.5 s. A pitch step of 2
    // semitones takes 440 Hz to about 493.9 Hz.
    EXPECT_NEAR(tone_frequency(window(tune, 1.3, 1.45)), 440.0 * std::pow(2.0, 2 / 12.0), 15) << "the tune again, a tone up";
}

// Coarse numeric signatures of what a few sounds are meant to be.
enum class Shape { PitchFalls, PitchRises, DiesAway, HighPitched, LowPitched, Sustained };

// Pairs a recipe's file name, without ".json", with the one trait its clip is checked for.
struct Character {
    const char* name;
    Shape shape;
};

// GoogleTest finds this through the type's namespace and prints the name in its messages; without
// it a failure would show the struct's raw bytes.
void PrintTo(const Character& c, std::ostream* os) { *os << c.name; }

class SoundCharacter : public ::testing::TestWithParam<Character> {};

TEST_P(SoundCharacter, MatchesWhatItDepicts) {
    const Character c = GetParam();
    const Samples s = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / (std::string(c.name) + ".json")));
    const double len = static_cast<double>(s.size()) / kSampleRate;
    // Quarters of the clip, so the same rules suit any length: for a 2 s clip they are 0 to 0.5,
    // 0.5 to 1 and 1.5 to 2 s. The third quarter is not looked at.
    const auto first = window(s, 0.0, len / 4);
    const auto second = window(s, len / 4, len / 2);
    const auto last = window(s, 3 * len / 4, len);
    // Comparisons within the clip are ratios, which hold however loud it is normalised; the two
    // pitch limits are in Hz over the whole clip. There is no default, so a new Shape needs a case
    // of its own or its test checks nothing.
    switch (c.shape) {
        case Shape::PitchFalls:
            EXPECT_GT(crossings_per_second(first), 1.5 * crossings_per_second(last));
            break;
        case Shape::PitchRises:
            EXPECT_GT(crossings_per_second(last), 1.5 * crossings_per_second(first));
            break;
        case Shape::DiesAway:
            // Ten times in amplitude is 20 dB between the first and last quarters.
            EXPECT_GT(rms(first), 10.0 * rms(last));
            break;
        case Shape::HighPitched:
            EXPECT_GT(tone_frequency(s), 600.0);
            break;
        case Shape::LowPitched:
            EXPECT_LT(tone_frequency(s), 350.0);
            break;
        case Shape::Sustained:
            EXPECT_GT(rms(second), 0.7 * rms(first));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recipes, SoundCharacter,
    ::testing::Values(Character{"laserDeactivate", Shape::PitchFalls}, Character{"drill", Shape::PitchRises},
                      Character{"explosion", Shape::DiesAway}, Character{"mosquito", Shape::HighPitched},
                      Character{"zombie", Shape::LowPitched}, Character{"holy", Shape::Sustained},
                      Character{"coinsBag", Shape::HighPitched}, Character{"fail", Shape::LowPitched}),
    [](const ::testing::TestParamInfo<Character>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Pitch

struct ToneCase {
    const char* source;
    // Pasted into the recipe as it stands: a number goes in bare, while a note name must bring its
    // own quotes, as "\"A5\"" does.
    const char* freq;  // JSON value
    double hz;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.source << " at " << c.freq; }

class TonePitch : public ::testing::TestWithParam<ToneCase> {};

TEST_P(TonePitch, SoundsAtTheRequestedFrequency) {
    const ToneCase c = GetParam();
    const Samples s = render_layer(std::string("{\"duration\": 1, \"source\": \"") + c.source +
                                   "\", \"freq\": " + c.freq + "}");
    // Leaves out a tenth of a second at each end, away from the fades. One percent is 2.2 Hz at
    // 220 Hz, while a sign change gained or lost over 0.8 s is worth about 0.6 Hz.
    EXPECT_NEAR(tone_frequency(window(s, 0.1, 0.9)), c.hz, c.hz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Sources, TonePitch,
                         ::testing::Values(ToneCase{"sine", "440", 440.0}, ToneCase{"square", "220", 220.0},
                                           ToneCase{"triangle", "1000", 1000.0}, ToneCase{"saw", "330", 330.0},
                                           ToneCase{"sine", "\"A5\"", 880.0},
                                           ToneCase{"square", "\"C4\"", 261.63}));

TEST(Pitch, SweepCurveShapesTheMiddleOfTheGlide) {
    const auto middle = [](const char* curve) {
        const Samples s = render_layer(std::string("{\"duration\": 1, \"source\": \"sine\", \"freq\": "
                                                   "{\"from\": 200, \"to\": 800, \"curve\": \"") +
                                       curve + "\"}}");
        // A narrow window round half time. Linear gives 200 + 600 / 2 = 500 Hz there, exponential
        // 200 * sqrt(800 / 200) = 400 Hz, far enough apart that a tolerance of 15 Hz cannot
        // confuse them.
        return tone_frequency(window(s, 0.45, 0.55));
    };
    EXPECT_NEAR(middle("linear"), 500.0, 15.0);  // arithmetic midpoint
    EXPECT_NEAR(middle("exp"), 400.0, 15.0);     // geometric midpoint
}

TEST(Pitch, SweepRunsFromStartToEnd) {
    const Samples s = render_layer(R"({"duration": 1, "source": "saw", "freq": {"from": 1000, "to": 250}})");
    // The average over a window is the pitch at its middle for a straight glide: 1000 - 750 * 0.05
    // = 962.5 Hz here and 1000 - 750 * 0.95 = 287.5 Hz below. No curve is given, so the numbers
    // also fix linear as the default; an exponential glide would be near 268 Hz at the second
    // point.
    EXPECT_NEAR(tone_frequency(window(s, 0.0, 0.1)), 962.5, 30.0);
    EXPECT_NEAR(tone_frequency(window(s, 0.9, 1.0)), 287.5, 15.0);
}

TEST(Pitch, NoteNamesEqualTheirFrequencyInHertz) {
    // Whole clips are compared, so level and length must agree as well as the pitch.
    EXPECT_EQ(render_layer(R"({"duration": 0.3, "source": "square", "freq": "A4"})"),
              render_layer(R"({"duration": 0.3, "source": "square", "freq": 440})"));
}

TEST(Pitch, VibratoBendsThePitchBothWays) {
    // One slow wobble of an octave each way: high a quarter in, low three quarters in.
    const Samples s =
        render_layer(R"({"duration": 1, "source": "sine", "freq": 440, "vibrato": {"rate": 1, "depth": 12}})");
    // A depth of 12 semitones takes 440 Hz up to 880 at 0.25 s and down to 220 at 0.75 s. At the
    // edges of these windows the pitch is still about 850 or 227 Hz, so the limits of 800 and 250
    // leave some room.
    EXPECT_GT(tone_frequency(window(s, 0.2, 0.3)), 800.0);
    EXPECT_LT(tone_frequency(window(s, 0.7, 0.8)), 250.0);
}

TEST(Pitch, RepeatPitchStepTransposesEachRepetition) {
    const Samples s = render_layer(
        R"({"duration": 0.2, "source": "sine", "freq": 300,
            "repeat": {"count": 2, "interval": 0.5, "pitch_step": 12}})");
    // The repetitions sound from 0 to 0.2 and from 0.5 to 0.7 s; each window stays 0.02 s inside
    // one. Twelve semitones up doubles 300 Hz to 600.
    EXPECT_NEAR(tone_frequency(window(s, 0.02, 0.18)), 300.0, 10.0);
    EXPECT_NEAR(tone_frequency(window(s, 0.52, 0.68)), 600.0, 15.0);
}

struct NoteCase {
    const char* name;
    double hz;  // 0: not a note
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class NoteNames : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteNames, MapToEqualTemperedFrequencies) {
    const NoteCase c = GetParam();
    const auto hz = tq::sfx::note_frequency(c.name);
    // Compared exactly, which is sound because the table writes a literal 0 for names that must be
    // refused.
    if (c.hz == 0.0) {
        EXPECT_FALSE(hz.has_value()) << c.name;
    } else {
        ASSERT_TRUE(hz.has_value()) << c.name;
        EXPECT_NEAR(*hz, c.hz, 0.01);
    }
}

// Expected values follow equal temperament from A4 = 440 Hz: C4 is nine semitones lower, 440 *
// 2^(-9/12) = 261.6256. C#5 and Db5 are one pitch, and B#3 is C4 because the octave number changes
// at C. C-1 and G9 are the ends of the MIDI note range. The refused names cover a wrong letter or
// case, a missing octave, trailing characters, a sign before the octave and octaves out of range.
INSTANTIATE_TEST_SUITE_P(Table, NoteNames,
                         ::testing::Values(NoteCase{"A4", 440.0}, NoteCase{"A3", 220.0}, NoteCase{"C4", 261.6256},
                                           NoteCase{"C#5", 554.3653}, NoteCase{"Db5", 554.3653},
                                           NoteCase{"Bb3", 233.0819}, NoteCase{"B#3", 261.6256},
                                           NoteCase{"C-1", 8.1758}, NoteCase{"G9", 12543.8540},
                                           NoteCase{"H4", 0}, NoteCase{"A", 0}, NoteCase{"a4", 0},
                                           NoteCase{"A10", 0}, NoteCase{"A#", 0}, NoteCase{"A4x", 0},
                                           NoteCase{"A+4", 0}, NoteCase{"", 0}, NoteCase{"C-2", 0}));

// ---------------------------------------------------------------------------
// Loudness over time: envelopes, tremolo, placement, repeats

TEST(Timing, StartOffsetLeavesExactSilenceBefore) {
    // The single layer ends at 0.25 + 0.25 = 0.5 s, which sets the clip's length. A steady sine at
    // the normal peak has a level of about 20850, so 10000 tells sound from silence with room to
    // spare.
    const Samples s = render(R"({"layers": [
        {"start": 0.25, "duration": 0.25, "source": "sine", "freq": 500}]})");
    ASSERT_EQ(s.size(), at_time(0.5));
    EXPECT_TRUE(all_zero(window(s, 0.0, 0.25)));
    EXPECT_GT(rms(window(s, 0.26, 0.49)), 10000.0);
}

TEST(Timing, RepeatsSoundAtEachIntervalAndFadeByGainStep) {
    const Samples s = render_layer(
        R"({"duration": 0.1, "source": "white", "repeat": {"count": 3, "interval": 0.3, "gain_step": 0.5}})");
    // Repetitions start at 0, 0.3 and 0.6 s and last 0.1 s, so the clip ends at 0.7 s. The gain
    // step multiplies each time: 1, 0.5, 0.25. Their noise differs from one to the next, so the
    // level ratios need a tolerance.
    ASSERT_EQ(s.size(), at_time(0.7));
    const double first = rms(window(s, 0.01, 0.09));
    const double second = rms(window(s, 0.31, 0.39));
    const double third = rms(window(s, 0.61, 0.69));
    EXPECT_NEAR(second / first, 0.5, 0.05);
    EXPECT_NEAR(third / first, 0.25, 0.03);
    EXPECT_TRUE(all_zero(window(s, 0.11, 0.29)));
    EXPECT_TRUE(all_zero(window(s, 0.41, 0.59)));
}

TEST(Timing, ExplicitLengthPadsWithSilence) {
    const Samples s = render(R"({"length": 1.5, "layers": [{"duration": 0.5, "source": "sine", "freq": 300}]})");
    // The layer ends at 0.5 s; the second that follows must be there and be exactly zero.
    ASSERT_EQ(s.size(), at_time(1.5));
    EXPECT_TRUE(all_zero(window(s, 0.5, 1.5)));
}

TEST(Timing, LoopWrapsSoundPastTheEndToTheStart) {
    const Samples s = render(R"({"length": 1, "loop": true, "layers": [
        {"start": 0.8, "duration": 0.4, "source": "sine", "freq": 300}]})");
    // The tone runs from 0.8 to 1.2 s in a loop of 1 s, so its last 0.2 s land on 0 to 0.2 instead
    // of lengthening the clip. The stretch from 0.2 to 0.8 s must stay untouched.
    ASSERT_EQ(s.size(), at_time(1.0));
    EXPECT_GT(rms(window(s, 0.01, 0.19)), 10000.0);  // the wrapped tail
    EXPECT_TRUE(all_zero(window(s, 0.2, 0.8)));
    EXPECT_GT(rms(window(s, 0.81, 0.99)), 10000.0);
}

TEST(Envelope, AdsrRisesFallsToSustainHoldsAndReleases) {
    const Samples s = render_layer(R"({"duration": 1, "source": "sine", "freq": 1000,
        "envelope": {"attack": 0.1, "decay": 0.1, "sustain": 0.5, "release": 0.2, "curve": "linear"}})");
    // The stages: attack from 0 to 0.1 s, decay to half by 0.2, sustain until 0.8, release to
    // nothing at 1.0. At 1000 Hz even the 2 ms windows hold two full cycles, so their peak follows
    // the envelope and does not depend on where in a cycle they start.
    const double full = peak(window(s, 0.09, 0.11));
    EXPECT_NEAR(full, kPeakSample, 60);
    EXPECT_NEAR(peak(window(s, 0.049, 0.051)) / full, 0.5, 0.02);  // half way up the attack
    EXPECT_NEAR(peak(window(s, 0.3, 0.7)) / full, 0.5, 0.02);    // sustain
    // The release falls from the sustain level, not from full: half of 0.5 is 0.25. In the last 5
    // ms at most 0.5 * 0.005 / 0.2 = 0.0125 is left, under the 0.03 allowed.
    EXPECT_NEAR(peak(window(s, 0.899, 0.901)) / full, 0.25, 0.02);  // half way through release
    EXPECT_LT(peak(window(s, 0.995, 1.0)), 0.03 * full);
}

TEST(Envelope, AttackDecayFallsToSilenceAndStaysThere) {
    const Samples s = render_layer(
        R"({"duration": 1, "source": "square", "freq": 200, "envelope": {"attack": 0.01, "decay": 0.3}})");
    EXPECT_GT(peak(window(s, 0.0, 0.05)), 0.9 * kPeakSample);
    // A straight fall would still be at (0.31 - 0.15) / 0.3, about 0.53, when this window opens,
    // so the limit of 0.3 checks the default curve and not just that the sound decays.
    EXPECT_LT(peak(window(s, 0.15, 0.2)), 0.3 * kPeakSample);  // "exp" falls fast early on
    // Without a sustain level the sound is over after attack and decay, at 0.31 s, though the
    // layer lasts a second. The clip keeps the layer's full length.
    EXPECT_TRUE(all_zero(window(s, 0.32, 1.0)));
}

TEST(Envelope, AttackDecayWithoutDecayRunsToTheEndOfTheLayer) {
    const Samples s =
        render_layer(R"({"duration": 1, "source": "sine", "freq": 500, "envelope": {"attack": 0, "curve": "linear"}})");
    // With no decay given the fall takes the whole layer, from 1 at the start to 0 at 1 s, so half
    // is left at 0.5 s. The check below makes sure it has not stopped early.
    EXPECT_NEAR(static_cast<double>(peak(window(s, 0.49, 0.51))) / kPeakSample, 0.5, 0.02);
    EXPECT_GT(peak(window(s, 0.9, 0.95)), 0);
}

TEST(Envelope, WithoutEnvelopeTheLayerIsSteadyBetweenShortFades) {
    const Samples s = render_layer(R"({"duration": 0.5, "source": "square", "freq": 100, "lowpass": 20000})");
    // A square wave would jump straight to full level; the fades at both ends are what keep the
    // first and last samples small.
    EXPECT_LT(std::abs(s.front()), 1000);
    EXPECT_LT(std::abs(s.back()), 1000);
    // Both windows are 0.09 s, nine whole cycles at 100 Hz, so their levels can be compared
    // without part of a cycle tipping one of them.
    const double early = rms(window(s, 0.01, 0.1));
    const double late = rms(window(s, 0.4, 0.49));
    EXPECT_NEAR(late / early, 1.0, 0.01);
}

TEST(Envelope, TremoloDipsByItsDepth) {
    const Samples s =
        render_layer(R"({"duration": 1, "source": "sine", "freq": 2000, "tremolo": {"rate": 1, "depth": 0.75}})");
    // At one wobble a second the gain is 1 at the start and lowest half a second in, at 1 - 0.75 =
    // 0.25.
    const double crest = peak(window(s, 0.0, 0.05));
    EXPECT_NEAR(peak(window(s, 0.48, 0.52)) / crest, 0.25, 0.02);
}

// ---------------------------------------------------------------------------
// Noise, filters and mixing

TEST(Filters, LowpassDarkensAndHighpassBrightensNoise) {
    const double plain = crossings_per_second(render_layer(R"({"duration": 1, "source": "white"})"));
    const double low = crossings_per_second(render_layer(R"({"duration": 1, "source": "white", "lowpass": 300})"));
    // The highpass is tried on pink noise, which holds more of its energy low down and so leaves
    // room to get brighter; white noise already changes sign about as often as chance allows.
    const double high =
        crossings_per_second(render_layer(R"({"duration": 1, "source": "pink", "highpass": 6000})"));
    const double pink = crossings_per_second(render_layer(R"({"duration": 1, "source": "pink"})"));
    EXPECT_GT(plain, 20000.0);  // white noise changes sign about every other sample
    EXPECT_LT(low, plain / 3.0);
    EXPECT_LT(pink, plain / 1.5);
    EXPECT_GT(high, pink * 1.5);
}

TEST(Filters, CutoffSweepMovesTheBrightness) {
    const Samples s = render_layer(
        R"({"duration": 1, "source": "white", "lowpass": {"from": 200, "to": 12000, "curve": "exp"}})");
    // On an exponential sweep the cutoff goes from 200 to about 450 Hz in the first fifth and from
    // about 5300 to 12000 Hz in the last, so a factor of two in sign changes is a modest demand.
    EXPECT_GT(crossings_per_second(window(s, 0.8, 1.0)), 2.0 * crossings_per_second(window(s, 0.0, 0.2)));
}

TEST(Filters, LowpassAttenuatesATonePastTheCutoff) {
    // The reference tone in the first half is fixed, so the second half's
    // level relative to it is the filter's gain at 8 kHz.
    const auto ratio = [](const char* lowpass) {
        const Samples s = render(std::string(R"({"layers": [
            {"duration": 0.5, "source": "sine", "freq": 100, "gain": 0.5},
            {"start": 0.5, "duration": 0.5, "source": "sine", "freq": 8000, "lowpass": )") +
                                 lowpass + "}]}");
        // Normalisation scales both halves alike, so it drops out of the ratio. The reference has
        // a gain of 0.5: a ratio of 1.5 leaves the high tone at 0.75 and a ratio of 0.2 at 0.1.
        return rms(window(s, 0.55, 0.95)) / rms(window(s, 0.05, 0.45));
    };
    EXPECT_GT(ratio("20000"), 1.5);  // barely touched: louder than the half-gain reference
    EXPECT_LT(ratio("500"), 0.2);
}

TEST(Mixing, OutputPeakIsNormalisedWhateverTheGain) {
    const Samples quiet = render_layer(R"({"duration": 0.3, "source": "triangle", "freq": 300, "gain": 0.01})");
    const Samples loud = render_layer(R"({"duration": 0.3, "source": "triangle", "freq": 300, "gain": 3})");
    EXPECT_EQ(peak(quiet), kPeakSample);
    // Sample for sample equal, although the gains differ 300 times. That holds only if
    // normalisation comes before rounding to 16 bits: rounding first would coarsen the quiet clip
    // and clip the loud one.
    EXPECT_EQ(quiet, loud);
}

TEST(Mixing, LayerGainsSetTheBalance) {
    const Samples s = render(R"({"layers": [
        {"duration": 0.5, "source": "sine", "freq": 400, "gain": 1},
        {"start": 0.5, "duration": 0.5, "source": "sine", "freq": 400, "gain": 0.25}]})");
    // Normalising scales the whole clip by one factor, so the balance between layers survives it.
    // Both windows keep away from the fades.
    EXPECT_NEAR(rms(window(s, 0.6, 0.9)) / rms(window(s, 0.1, 0.4)), 0.25, 0.01);
}

TEST(Mixing, OverlappingLayersAddUp) {
    // Two identical tones in phase double the level of the overlap relative
    // to either alone.
    const Samples s = render(R"({"layers": [
        {"duration": 1, "source": "sine", "freq": 400},
        {"start": 0.5, "duration": 0.5, "source": "sine", "freq": 400}]})");
    // The second tone starts after 400 * 0.5 = 200 whole cycles of the first, which puts them in
    // step. At a frequency without whole cycles there, the two would partly cancel and the ratio
    // would not be 2.
    EXPECT_NEAR(rms(window(s, 0.6, 0.9)) / rms(window(s, 0.1, 0.4)), 2.0, 0.05);
}

// ---------------------------------------------------------------------------
// Determinism

TEST(Determinism, SameRecipeGivesIdenticalSamples) {
    const std::string recipe = R"({"seed": 7, "layers": [
        {"duration": 0.5, "source": "pink", "lowpass": 3000},
        {"duration": 0.5, "source": "white", "tremolo": {"rate": 30, "depth": 0.9}, "gain": 0.3},
        {"duration": 0.5, "source": "saw", "freq": {"from": 900, "to": 90, "curve": "exp"}}]})";
    // Parses the text twice and synthesises each result, so nothing may depend on an earlier run.
    // The recipe mixes filtered noise, tremolo noise and a sweep.
    EXPECT_EQ(render(recipe), render(recipe));

    // Here one parsed recipe is used twice: making a clip must not change the recipe or leave a
    // noise generator further along.
    const auto explosion = tq::sfx::load_recipe(kSoundDir / "explosion.json");
    EXPECT_EQ(tq::sfx::synthesise(explosion), tq::sfx::synthesise(explosion));
}

// The page makes its long music a little at a time, between frames: the
// same samples as at once, in as many steps as it takes.
TEST(Determinism, ALittleAtATimeGivesTheSameSamples) {
    const auto recipe = tq::sfx::load_recipe(kSoundDir / "music.json");
    // The second argument is the peak to normalise to; the comparison at the end has to use the
    // same 0.7.
    tq::sfx::Synthesis synthesis(recipe, 0.7);
    // Starts at 1 to count the last call, the one that returns true and ends the loop without
    // reaching the increment.
    int steps = 1;
    while (!synthesis.advance(at_time(0.25))) ++steps;
    // Guards against an advance() that ignores its limit and does all the work in the first call,
    // which would still give the right samples.
    EXPECT_GT(steps, 100) << "a quarter of a second of sound, or one sounding, per step";
    EXPECT_TRUE(synthesis.finish() == tq::sfx::synthesise(recipe, 0.7));
}

// The page plays its music from the start while the rest is made: in time
// order the beginning is final (given the clip's peak) long before the end,
// each part already made is the finished clip's own, and the whole is the
// same samples as made at once, for every clip.
TEST(Determinism, InTimeOrderTheBeginningIsFinalFirst) {
    for (const auto& entry : std::filesystem::directory_iterator(kSoundDir)) {
        // Every recipe is tried; the loudness table in the same folder is not one.
        if (entry.path().extension() != ".json" || entry.path().filename() == "levels.json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto recipe = tq::sfx::load_recipe(entry.path());
        const auto whole = tq::sfx::synthesise(recipe, 0.7);
        // Scaling a part needs the peak of the finished clip, known only once everything is mixed.
        // This first run works without a limit just to learn that peak; the second run then goes
        // step by step and scales its parts with it.
        tq::sfx::Synthesis probe(recipe, 0.7, tq::sfx::Synthesis::Order::Time);
        probe.advance(SIZE_MAX);
        const double peak = probe.peak();

        tq::sfx::Synthesis synthesis(recipe, 0.7, tq::sfx::Synthesis::Order::Time);
        int steps = 0, steps_to_a_second = -1;
        std::size_t ready = 0;
        while (!synthesis.advance(at_time(0.25))) {
            ++steps;
            // Checked after every unfinished step: the final stretch may grow or stand still but
            // not shrink, since samples already handed out cannot be taken back.
            ASSERT_GE(synthesis.ready(), ready) << "what was final is not any more";
            ready = synthesis.ready();
            const auto part = synthesis.part(0, ready, peak);
            // Compares the whole stretch from 0 each time, not just the new samples, so a later
            // step that changed an earlier part would show. In a looping clip it also means that a
            // tail wrapped round to the start is already mixed in.
            ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "at step " << steps;
            // Remembers the first step at which 44100 samples are final; -1 stands for not yet.
            if (steps_to_a_second < 0 && ready >= at_time(1.0)) steps_to_a_second = steps;
        }
        EXPECT_EQ(synthesis.ready(), whole.size());
        EXPECT_TRUE(synthesis.finish() == whole);
        // Only the music is long enough for the comparison: a short clip may be done in a few
        // steps. With 400 steps in all, the first second would have to be final before step 40.
        if (entry.path().filename() == "music.json") {
            ASSERT_GT(steps, 100);
            EXPECT_GE(steps_to_a_second, 0);
            EXPECT_LT(steps_to_a_second, steps / 10) << "the first second waits for most of the music";
        }
    }
}

TEST(Determinism, SeedChangesTheNoiseButNotTheTones) {
    // The seed feeds the noise only, so two seeds must differ for the white layer here and agree
    // for the square wave below.
    const auto noise = [](int seed) {
        return render("{\"seed\": " + std::to_string(seed) + R"(, "layers": [{"duration": 0.2, "source": "white"}]})");
    };
    EXPECT_NE(noise(1), noise(2));
    EXPECT_EQ(noise(3), noise(3));

    const auto tone = [](int seed) {
        return render("{\"seed\": " + std::to_string(seed) +
                      R"(, "layers": [{"duration": 0.2, "source": "square", "freq": 300}]})");
    };
    EXPECT_EQ(tone(1), tone(2));
}

TEST(Determinism, EditingOneLayerKeepsAnotherLayersNoise) {
    // The loud noise sets the normalisation in both, so the noise half must
    // come out sample for sample the same.
    const auto clip = [](const char* tone_freq) {
        return render(std::string(R"({"layers": [
            {"duration": 0.5, "source": "white", "gain": 3},
            {"start": 0.5, "duration": 0.5, "source": "sine", "freq": )") +
                      tone_freq + "}]}");
    };
    // The edit moves the tone in the second half from 300 Hz to C6, about 1046.5 Hz, and leaves
    // the noise layer's own text alone.
    const Samples a = clip("300");
    const Samples b = clip("\"C6\"");
    const auto noise_a = window(a, 0.0, 0.5);
    const auto noise_b = window(b, 0.0, 0.5);
    EXPECT_TRUE(std::equal(noise_a.begin(), noise_a.end(), noise_b.begin(), noise_b.end()));
    // Shows that the edit reached the sound at all; otherwise equal noise would prove nothing.
    EXPECT_NE(a, b);
}

TEST(Determinism, RepetitionsOfANoiseLayerAreNotCopies) {
    // The interval equals the duration, so the two repetitions stand back to back and each window
    // holds exactly one.
    const Samples s = render_layer(R"({"duration": 0.1, "source": "white", "repeat": {"count": 2, "interval": 0.1}})");
    const auto a = window(s, 0.0, 0.1);
    const auto b = window(s, 0.1, 0.2);
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// ---------------------------------------------------------------------------
// Broken recipes

struct Broken {
    // Doubles as the test's name, so it may hold only letters, digits and underscores and must be
    // unique in the table.
    const char* what;
    const char* recipe;
    const char* message;  // the whole message, unless `prefix`
    // For messages whose ending is not pinned down, such as a syntax error that goes on with
    // details of its own.
    bool prefix = false;
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.what; }

class BrokenRecipe : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenRecipe, IsRejectedWithAMessageNamingFileAndPlace) {
    const Broken c = GetParam();
    // Stays in place if nothing is thrown, so a recipe wrongly let through fails the comparison
    // below and reads "(accepted)" in the report. Parsing and synthesis both run inside the try,
    // and the refusal may come from either.
    std::string message = "(accepted)";
    try {
        (void)tq::sfx::synthesise(tq::sfx::parse_recipe(c.recipe, "assets/sounds/drill.json"));
    } catch (const tq::sfx::RecipeError& e) {
        message = e.what();
        EXPECT_EQ(e.file(), "assets/sounds/drill.json");
    }
    if (c.prefix) {
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
    } else {
        EXPECT_EQ(message, c.message);
    }
}

// One good layer, for rows whose fault lies elsewhere. It is a macro because neighbouring string
// literals join at compile time, which a variable could not do.
#define TQ_TONE R"({"duration": 1, "source": "sine", "freq": 440})"

// Each message is the file, a JSON pointer to the place, then the fault. The misspelt keys and
// sources are the faults under test and must stay. In a pointer "/" is written ~1 and "~" is ~0,
// so "a/b~c" becomes a~1b~0c. Some limits worked out: 100 repeats at 1 s end at 99 + 1 = 100 s;
// B4:700 at a step of 0.1 lasts 70 s; A4:8 at 0.125 puts B4 at 1 s, where the loop is already
// over.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenRecipe,
    ::testing::Values(
        Broken{"NotJson", R"({"layers": [})", "assets/sounds/drill.json /: not valid JSON (parse error at line 1, column 13", true},
        Broken{"EmptyText", "", "assets/sounds/drill.json /: not valid JSON (parse error at line 1, column 1", true},
        Broken{"NotAnObject", "[1, 2]", "assets/sounds/drill.json /: expected a recipe object, found a list"},
        Broken{"NoLayersKey", "{}", "assets/sounds/drill.json /: missing required key \"layers\""},
        Broken{"ZeroLayers", R"({"layers": []})",
               "assets/sounds/drill.json /layers: a clip needs at least one layer"},
        Broken{"LayersNotArray", R"({"layers": {}})",
               "assets/sounds/drill.json /layers: expected a list of layers, found an object"},
        Broken{"LayerNotObject", R"({"layers": [3]})",
               "assets/sounds/drill.json /layers/0: expected a layer object, found an integer"},
        Broken{"UnknownSource", "{\"layers\": [" TQ_TONE ", " TQ_TONE R"(, {"duration": 1, "source": "sqare"}]})",
               "assets/sounds/drill.json /layers/2/source: unknown source \"sqare\""},
        Broken{"UnknownTopKey", R"({"lenght": 2, "layers": [)" TQ_TONE "]}",
               "assets/sounds/drill.json /lenght: unknown key \"lenght\""},
        Broken{"UnknownLayerKey", R"({"layers": [{"duration": 1, "sorce": "sine"}]})",
               "assets/sounds/drill.json /layers/0/sorce: unknown key \"sorce\""},
        Broken{"KeyNeedingEscape", R"({"a/b~c": 1, "layers": [)" TQ_TONE "]}",
               "assets/sounds/drill.json /a~1b~0c: unknown key \"a/b~c\""},
        Broken{"NegativeDuration", R"({"layers": [{"duration": -0.5, "source": "white"}]})",
               "assets/sounds/drill.json /layers/0/duration: must be greater than 0 (got -0.5)"},
        Broken{"ZeroDuration", R"({"layers": [{"duration": 0, "source": "white"}]})",
               "assets/sounds/drill.json /layers/0/duration: must be greater than 0 (got 0)"},
        Broken{"HugeDuration", R"({"layers": [{"duration": 600, "source": "white"}]})",
               "assets/sounds/drill.json /layers/0/duration: must be at most 60 s (got 600)"},
        Broken{"NegativeStart", R"({"layers": [{"start": -1, "duration": 1, "source": "white"}]})",
               "assets/sounds/drill.json /layers/0/start: must not be negative (got -1)"},
        Broken{"NegativeLength", R"({"length": -2, "layers": [)" TQ_TONE "]}",
               "assets/sounds/drill.json /length: must be greater than 0 (got -2)"},
        Broken{"DurationAsText", R"({"layers": [{"duration": "1", "source": "white"}]})",
               "assets/sounds/drill.json /layers/0/duration: expected a number, found text"},
        Broken{"MissingDuration", R"({"layers": [{"source": "white"}]})",
               "assets/sounds/drill.json /layers/0: missing required key \"duration\""},
        Broken{"ToneWithoutFreq", R"({"layers": [{"duration": 1, "source": "saw"}]})",
               "assets/sounds/drill.json /layers/0: missing required key \"freq\" (the pitch of a saw layer)"},
        Broken{"NoiseWithFreq", R"({"layers": [{"duration": 1, "source": "pink", "freq": 300}]})",
               "assets/sounds/drill.json /layers/0/freq: noise has no pitch; use \"lowpass\"/\"highpass\" to "
               "colour it"},
        Broken{"UnknownNote", R"({"layers": [{"duration": 1, "source": "sine", "freq": "H4"}]})",
               "assets/sounds/drill.json /layers/0/freq: unknown note \"H4\""},
        Broken{"FreqAboveNyquist", R"({"layers": [{"duration": 1, "source": "sine", "freq": 30000}]})",
               "assets/sounds/drill.json /layers/0/freq: must be below 22050 Hz (got 30000)"},
        Broken{"SweepFromZero",
               R"({"layers": [{"duration": 1, "source": "sine", "freq": {"from": 0, "to": 100}}]})",
               "assets/sounds/drill.json /layers/0/freq/from: must be greater than 0 (got 0)"},
        Broken{"SweepWithoutTo", R"({"layers": [{"duration": 1, "source": "sine", "freq": {"from": 50}}]})",
               "assets/sounds/drill.json /layers/0/freq: missing required key \"to\""},
        Broken{"UnknownCurve",
               R"({"layers": [{"duration": 1, "source": "sine", "freq": {"from": 1, "to": 2, "curve": "cubic"}}]})",
               "assets/sounds/drill.json /layers/0/freq/curve: unknown curve \"cubic\" (use \"linear\" or \"exp\")"},
        Broken{"FreqAsList", R"({"layers": [{"duration": 1, "source": "sine", "freq": [1]}]})",
               "assets/sounds/drill.json /layers/0/freq: expected Hz, a note name or a {\"from\", \"to\"} sweep, "
               "found a list"},
        Broken{"DutyOnSine", R"({"layers": [{"duration": 1, "source": "sine", "freq": 9, "duty": 0.2}]})",
               "assets/sounds/drill.json /layers/0/duty: only square waves have a duty cycle"},
        Broken{"DutyOfOne", R"({"layers": [{"duration": 1, "source": "square", "freq": 9, "duty": 1}]})",
               "assets/sounds/drill.json /layers/0/duty: must be between 0 and 1, exclusive (got 1)"},
        Broken{"EnvelopeTooLong",
               R"({"layers": [{"duration": 0.5, "source": "white",
                   "envelope": {"attack": 0.2, "decay": 0.2, "sustain": 0.5, "release": 0.2}}]})",
               "assets/sounds/drill.json /layers/0/envelope: attack + decay + release (0.6 s) is "
               "longer than the layer (0.5 s)"},
        Broken{"AttackDecayTooLong",
               R"({"layers": [{"duration": 0.5, "source": "white", "envelope": {"attack": 0.1, "decay": 0.5}}]})",
               "assets/sounds/drill.json /layers/0/envelope: attack + decay (0.6 s) is longer than the layer (0.5 s)"},
        Broken{"ReleaseWithoutSustain",
               R"({"layers": [{"duration": 1, "source": "white", "envelope": {"attack": 0.1, "release": 0.2}}]})",
               "assets/sounds/drill.json /layers/0/envelope/release: a release needs a \"sustain\" level to fall "
               "from"},
        Broken{"SustainAboveOne",
               R"({"layers": [{"duration": 1, "source": "white", "envelope": {"sustain": 1.5}}]})",
               "assets/sounds/drill.json /layers/0/envelope/sustain: must be between 0 and 1 (got 1.5)"},
        Broken{"UnknownEnvelopeKey",
               R"({"layers": [{"duration": 1, "source": "white", "envelope": {"hold": 0.1}}]})",
               "assets/sounds/drill.json /layers/0/envelope/hold: unknown key \"hold\""},
        Broken{"TremoloTooDeep",
               R"({"layers": [{"duration": 1, "source": "white", "tremolo": {"rate": 4, "depth": 2}}]})",
               "assets/sounds/drill.json /layers/0/tremolo/depth: must be between 0 and 1 (got 2)"},
        Broken{"VibratoOnNoise",
               R"({"layers": [{"duration": 1, "source": "white", "vibrato": {"rate": 4, "depth": 2}}]})",
               "assets/sounds/drill.json /layers/0/vibrato: noise has no pitch to wobble"},
        Broken{"NoRepeats",
               R"({"layers": [{"duration": 1, "source": "white", "repeat": {"count": 0, "interval": 1}}]})",
               "assets/sounds/drill.json /layers/0/repeat/count: must be a whole number from 1 to 10000 (got 0)"},
        Broken{"FractionalRepeats",
               R"({"layers": [{"duration": 1, "source": "white", "repeat": {"count": 2.5, "interval": 1}}]})",
               "assets/sounds/drill.json /layers/0/repeat/count: must be a whole number from 1 to 10000 (got 2.5)"},
        Broken{"RepeatWithoutInterval",
               R"({"layers": [{"duration": 1, "source": "white", "repeat": {"count": 2}}]})",
               "assets/sounds/drill.json /layers/0/repeat: missing required key \"interval\""},
        Broken{"NegativeSeed", R"({"seed": -1, "layers": [)" TQ_TONE "]}",
               "assets/sounds/drill.json /seed: must be a whole number from 0 to 4294967295 (got -1)"},
        Broken{"LoopWithoutLength", R"({"loop": true, "layers": [)" TQ_TONE "]}",
               "assets/sounds/drill.json /loop: a looping clip needs a \"length\""},
        Broken{"LoopFlagAsText", R"({"length": 1, "loop": "yes", "layers": [)" TQ_TONE "]}",
               "assets/sounds/drill.json /loop: expected true or false, found text"},
        Broken{"LayerPastLength", R"({"length": 1, "layers": [)" TQ_TONE
                                  R"(, {"start": 0.5, "duration": 1, "source": "white"}]})",
               "assets/sounds/drill.json /layers/1: ends at 1.5 s, after the clip length of 1 s"},
        Broken{"LoopLayerStartingTooLate",
               R"({"length": 1, "loop": true, "layers": [{"start": 1, "duration": 0.5, "source": "white"}]})",
               "assets/sounds/drill.json /layers/0: starts playing at 1 s, not before the loop length of 1 s"},
        Broken{"ClipTooLong",
               R"({"layers": [{"duration": 1, "source": "white", "repeat": {"count": 100, "interval": 1}}]})",
               "assets/sounds/drill.json /: the clip would be 100 s long; the limit is 60 s"},
        Broken{"Silent", R"({"layers": [{"duration": 1, "source": "white", "gain": 0}]})",
               "assets/sounds/drill.json /: the clip is silent"},
        Broken{"NotesOnNoise", R"({"layers": [{"source": "white", "notes": "A4", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/notes: noise has no pitch; a noise layer repeats with \"repeat\""},
        Broken{"NotesAndFreq", R"({"layers": [{"source": "sine", "freq": 440, "notes": "A4", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/freq: a layer with \"notes\" takes its pitches from them"},
        Broken{"NotesAndDuration", R"({"layers": [{"source": "sine", "duration": 1, "notes": "A4", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/duration: a layer with \"notes\" takes its lengths from them"},
        Broken{"NotesWithoutStep", R"({"layers": [{"source": "sine", "notes": "A4"}]})",
               "assets/sounds/drill.json /layers/0: missing required key \"step\" (the length of one step of the notes, in seconds)"},
        Broken{"StepWithoutNotes", R"({"layers": [{"duration": 1, "source": "sine", "freq": 440, "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/step: a step is the length of one step of \"notes\""},
        Broken{"UnknownNoteInATune", R"({"layers": [{"source": "sine", "notes": "A4 C5+H5:2", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/notes: unknown note \"C5+H5:2\""},
        Broken{"NoteOfNoSteps", R"({"layers": [{"source": "sine", "notes": "A4:0", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/notes: note \"A4:0\": the steps after \":\" must be a whole number", true},
        Broken{"ANoteLongerThanAClip", R"({"length": 1, "loop": true, "layers": [{"source": "sine", "notes": "A4 B4:700", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/notes: a note lasts 70 s; the limit is 60 s"},
        Broken{"OnlyRests", R"({"layers": [{"source": "sine", "notes": "- -:3", "step": 0.1}]})",
               "assets/sounds/drill.json /layers/0/notes: no notes to play"},
        Broken{"EnvelopeLongerThanTheShortestNote",
               R"({"layers": [{"source": "sine", "notes": "A4:4 B4", "step": 0.1, "envelope": {"attack": 0.05, "decay": 0.05, "sustain": 0.5, "release": 0.05}}]})",
               "assets/sounds/drill.json /layers/0/envelope: attack + decay + release (0.15 s) is longer than the layer (0.1 s)"},
        Broken{"TuneStartingPastTheLoop", R"({"length": 1, "loop": true, "layers": [{"source": "sine", "notes": "A4:8 B4", "step": 0.125}]})",
               "assets/sounds/drill.json /layers/0: starts playing at 1 s, not before the loop length of 1 s"}),
    [](const ::testing::TestParamInfo<Broken>& p) { return std::string(p.param.what); });

#undef TQ_TONE

TEST(BrokenRecipeFile, UnreadableFileIsReportedByName) {
    // The folder exists and the file in it does not, so the failure comes from opening the file.
    const fs::path missing = scratch_dir() / "nothing.json";
    try {
        (void)tq::sfx::load_recipe(missing);
        FAIL() << "a missing file was accepted";
    } catch (const tq::sfx::RecipeError& e) {
        EXPECT_EQ(e.file(), missing.string());
        // rfind from position 0 finds a match only at the very start, so this asks that the
        // message begins with the path and the fault; what follows is left open.
        EXPECT_EQ(std::string(e.what()).rfind(missing.string() + " /: cannot read the file", 0), 0U) << e.what();
    }
    fs::remove_all(missing.parent_path());
}

TEST(BrokenRecipeFile, ErrorKeepsPointerAndDetailApart) {
    try {
        (void)tq::sfx::parse_recipe(R"({"layers": [{"duration": 1, "source": "sine", "freq": "Q1"}]})", "x.json");
        FAIL() << "accepted";
    } catch (const tq::sfx::RecipeError& e) {
        // The place and the fault can be read separately, so a caller need not take the full
        // message apart.
        EXPECT_EQ(e.pointer(), "/layers/0/freq");
        EXPECT_EQ(e.detail(), "unknown note \"Q1\"");
    }
}

// ---------------------------------------------------------------------------
// WAV files

TEST(WavFile, HeaderDescribesMono16BitPcmAt44100) {
    const fs::path dir = scratch_dir();
    const fs::path path = dir / "clip.wav";
    // Both extremes and values next to zero, and 0x1234, whose two bytes differ, so that swapped
    // bytes cannot go unnoticed.
    const Samples samples = {0, 1, -1, 32767, -32768, 0x1234, -0x1234};
    tq::sfx::write_wav(path, samples);

    const auto b = read_bytes(path);
    const std::size_t data_bytes = samples.size() * 2;
    // The header takes 44 bytes: 12 for RIFF, 24 for the format chunk and 8 for the data chunk's
    // head. Seven samples add 14, for 58 in all. The RIFF size below leaves out the first 8 bytes
    // of the file, hence 36 plus the data.
    ASSERT_EQ(b.size(), 44 + data_bytes);
    EXPECT_EQ(text_at(b, 0), "RIFF");
    EXPECT_EQ(le32(b, 4), 36 + data_bytes);
    EXPECT_EQ(text_at(b, 8), "WAVE");
    EXPECT_EQ(text_at(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16U);      // fmt chunk size
    EXPECT_EQ(le16(b, 20), 1U);       // PCM
    EXPECT_EQ(le16(b, 22), 1U);       // channels
    EXPECT_EQ(le32(b, 24), 44100U);   // sample rate
    EXPECT_EQ(le32(b, 28), 88200U);   // byte rate
    EXPECT_EQ(le16(b, 32), 2U);       // block align
    EXPECT_EQ(le16(b, 34), 16U);      // bits per sample
    EXPECT_EQ(text_at(b, 36), "data");
    EXPECT_EQ(le32(b, 40), data_bytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(static_cast<std::int16_t>(le16(b, 44 + 2 * i)), samples[i]) << "sample " << i;
    }
    fs::remove_all(dir);
}

// Both clip writers, for what they share: a file appears whole or not at all.
const struct ClipWriter {
    const char* ext;
    // A plain function pointer: the lambdas below capture nothing and convert to it, giving both
    // writers one signature. The Ogg writer also takes a clip name, which is fixed there.
    void (*write)(const fs::path&, std::span<const std::int16_t>);
} kClipWriters[] = {
    {".wav", [](const fs::path& p, std::span<const std::int16_t> s) { tq::sfx::write_wav(p, s); }},
    {".ogg", [](const fs::path& p, std::span<const std::int16_t> s) { tq::sfx::write_ogg(p, s, "clip"); }},
};

TEST(ClipFiles, RewritingReplacesTheWholeFileAndLeavesNoLeftovers) {
    for (const auto& w : kClipWriters) {
        SCOPED_TRACE(w.ext);
        const fs::path dir = scratch_dir();
        const fs::path path = dir / (std::string("clip") + w.ext);
        // The long clip goes first: if the second write merely overwrote the beginning, the old
        // tail would remain and the file would not get shorter.
        w.write(path, Samples(100000, 5));
        const auto longer = read_bytes(path);
        w.write(path, Samples{7, 8});
        const auto b = read_bytes(path);
        EXPECT_LT(b.size(), longer.size());
        if (std::string(w.ext) == ".wav") {
            // Two samples of 2 bytes after the 44-byte header make 48, and the data size field
            // must have been rewritten to 4.
            ASSERT_EQ(b.size(), 48U);
            EXPECT_EQ(le32(b, 40), 4U);
            EXPECT_EQ(le16(b, 44), 7U);
        }
        // Exactly one entry in the folder: a temporary file used while writing must be gone once
        // the write returns.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        fs::remove_all(dir);
    }
}

TEST(ClipFiles, UnwritablePlaceThrowsAndNamesThePath) {
    for (const auto& w : kClipWriters) {
        SCOPED_TRACE(w.ext);
        const fs::path dir = scratch_dir();
        // Several missing levels, so the test also fixes that a writer does not create folders on
        // its own.
        const fs::path path = dir / "no" / "such" / "dir" / (std::string("clip") + w.ext);
        try {
            w.write(path, Samples{1, 2, 3});
            FAIL() << "wrote into a missing directory";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
        // A failed write must not leave a partial file that a later step could take for a clip.
        EXPECT_FALSE(fs::exists(path));
        fs::remove_all(dir);
    }
}

TEST(WavFile, SynthesisedRecipeRoundTrips) {
    const fs::path dir = scratch_dir();
    const Samples samples = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / "buttonClick.json"));
    tq::sfx::write_wav(dir / "buttonClick.wav", samples);
    const auto b = read_bytes(dir / "buttonClick.wav");
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    Samples back;
    for (std::size_t i = 44; i < b.size(); i += 2) {
        // The size check above guarantees whole pairs of bytes from offset 44 on, so reading two
        // at a time stays inside the file.
        back.push_back(static_cast<std::int16_t>(le16(b, i)));
    }
    EXPECT_EQ(back, samples);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Ogg Vorbis files

// The samples libvorbisfile decodes from an Ogg file, and its format.
struct Decoded {
    // These defaults are what a caller gets for a file that would not open, and they match no real
    // clip.
    int channels = 0;
    long rate = 0;
    Samples samples;
};

Decoded decode_ogg(const fs::path& path) {
    OggVorbis_File f;
    Decoded d;
    // ov_fopen returns 0 when the file opened as Vorbis. On failure there is nothing to clear, and
    // the test goes on with the empty result and reports its mismatches too.
    if (ov_fopen(path.c_str(), &f) != 0) {
        ADD_FAILURE() << path << " is no Ogg Vorbis file";
        return d;
    }
    d.channels = ov_info(&f, -1)->channels;
    d.rate = ov_info(&f, -1)->rate;
    char buffer[8192];
    int section = 0;
    // Asks for little-endian (0), 16-bit (2), signed (1) samples. A call returns the bytes it
    // wrote, often less than the buffer holds, so the loop appends until 0 marks the end. A
    // negative value is a decoding error and stops the loop too, which shows up as missing
    // samples.
    for (long n; (n = ov_read(&f, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
        const std::size_t at = d.samples.size();
        // Two bytes a sample. The bytes are copied as they are, so this expects a little-endian
        // machine, matching the order asked for above.
        d.samples.resize(at + static_cast<std::size_t>(n) / 2);
        std::memcpy(d.samples.data() + at, buffer, static_cast<std::size_t>(n));
    }
    // Frees the decoder and closes the file that ov_fopen opened.
    ov_clear(&f);
    return d;
}

// How close it sounds is the mix test's business (loudness, clip by clip).
TEST(OggFile, DecodesToEverySampleMonoAt44100) {
    const fs::path dir = scratch_dir();
    for (const char* clip : {"buttonClick", "explosion", "music"}) {
        SCOPED_TRACE(clip);
        const Samples samples = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / (std::string(clip) + ".json")));
        // One file name for all three clips; each write replaces the one before.
        tq::sfx::write_ogg(dir / "clip.ogg", samples, clip);
        const Decoded d = decode_ogg(dir / "clip.ogg");
        EXPECT_EQ(d.channels, 1);
        EXPECT_EQ(d.rate, kSampleRate);
        // Vorbis is lossy, so the values are not compared, only their number. It codes in blocks,
        // and the file has to say where the clip really ends for the padding to be dropped.
        EXPECT_EQ(d.samples.size(), samples.size()) << "no sample added or lost at either end";
    }
    fs::remove_all(dir);
}

TEST(OggFile, TheSameClipGivesTheSameBytes) {
    const fs::path dir = scratch_dir();
    const Samples samples = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / "explosion.json"));
    // Same samples and clip name under two file names. An Ogg stream carries a serial number, so
    // one picked at random, or a time stamp, would make the files differ.
    tq::sfx::write_ogg(dir / "a.ogg", samples, "explosion");
    tq::sfx::write_ogg(dir / "b.ogg", samples, "explosion");
    EXPECT_EQ(read_bytes(dir / "a.ogg"), read_bytes(dir / "b.ogg")) << "a build of the same recipes makes the same package";
    fs::remove_all(dir);
}

}  // namespace

// The loudness table: a line for every clip and nothing else, clicks and
// buttons under impacts and explosions, and clear refusals of a bad table.
TEST(LoudnessTable, GivesEveryShippedClipItsLevelAndKeepsClicksUnderImpacts) {
    const auto table = tq::sfx::LevelTable::load(kSoundDir / "levels.json");
    const auto on_disk = recipes_on_disk();
    const std::set<std::string> recipes(on_disk.begin(), on_disk.end());
    std::set<std::string> rows;
    for (const auto& [clip, db] : table.peak_db()) rows.insert(clip);
    // Compared as sets, which catches both a recipe without a level and a level whose recipe is
    // gone.
    EXPECT_EQ(rows, recipes);
    // Twice the amplitude is about 6 dB, so each of these three, doubled, must not pass any of the
    // five impacts. Changing one level in the table can break several pairs at once.
    for (const char* ui : {"buttonClick", "computerClick", "camZoom"})
        for (const char* impact : {"explosion", "stoneBreak", "punch", "stoneDoor", "electricShock"})
            EXPECT_LE(table.peak_level(ui) * 2, table.peak_level(impact)) << ui << " vs " << impact << ": 6 dB at least";
    // Carries the level through to the samples: the table's figure is passed as the clip's peak
    // and measured again as a fraction of full scale.
    const Samples click = tq::sfx::synthesise(tq::sfx::load_recipe(kSoundDir / "buttonClick.json"),
                                              table.peak_level("buttonClick"));
    int peak = 0;
    for (auto v : click) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak / 32767.0, table.peak_level("buttonClick"), 1e-3);
}

TEST(LoudnessTable, ABadTableIsRefusedNamingThePlace) {
    // Each message is looked for anywhere in the error text, so rows give the file, the place and
    // the start of the fault, not the full wording. 3 and -90 lie on either side of the allowed
    // range.
    const struct {
        const char* json;
        const char* message;
    } table[] = {
        {R"({"peak_db": {"drill": "loud"}})", "levels.json /peak_db/drill: expected a level in dB"},
        {R"({"peak_db": {"drill": 3}})", "levels.json /peak_db/drill: a level lies between -40 and 0 dB"},
        {R"({"peak_db": {"drill": -90}})", "levels.json /peak_db/drill: a level lies between -40 and 0 dB"},
        {R"({"peak": {}})", "levels.json /peak: unknown key"},
        {R"({"comment": "no levels"})", "levels.json /: missing required key \"peak_db\""},
        {R"([1, 2])", "levels.json /: expected an object, found a list"},
        {R"({"peak_db": {)", "levels.json /: not valid JSON"},
    };
    for (const auto& row : table) {
        try {
            (void)tq::sfx::LevelTable::parse(row.json, "levels.json");
            // Notes the failure and goes on, so one accepted row does not hide the rows after it.
            ADD_FAILURE() << "accepted " << row.json;
        } catch (const tq::sfx::RecipeError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
    }
    // A good table with a single line. Asking it for another clip must throw and name that clip,
    // not fall back on some default level.
    const auto t = tq::sfx::LevelTable::parse(R"({"peak_db": {"drill": -6}})", "levels.json");
    try {
        (void)t.peak_level("explosion");
        ADD_FAILURE() << "a clip without a line got a level";
    } catch (const tq::sfx::RecipeError& e) {
        EXPECT_NE(std::string(e.what()).find("no level for the clip \"explosion\""), std::string::npos) << e.what();
    }
}
