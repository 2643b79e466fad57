// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/recording.hpp"

#include "services/text_catalog.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>     // open (without waiting on a FIFO)
#include <sys/stat.h>  // fstat: a regular file or not
#include <unistd.h>    // pread, ftruncate, close

#include <nlohmann/json.hpp>

#include "services/checked_json.hpp"
#include "services/prefs.hpp"

namespace tq {

namespace {

using json = nlohmann::ordered_json;

// Writes a played session as lines of JSON and reads it back for a replay. The lines come in a
// fixed order: a format header, the start settings, one line per frame, and an end line that
// counts the frames. Recorder gathers inputs through add_input() until frame() writes them with
// that frame's duration. parse_recording() checks text in memory with LineRules and keeps its
// frames. RecordingFile::open() puts a file through the same rules, then goes back so that next()
// can hand out the frames one at a time, without holding the whole recording.
constexpr std::size_t max_line_bytes = 1 << 20;
// The fault text in read_frame() spells this number out, so both must change together.
constexpr std::size_t max_inputs_per_frame = 10'000;
// 512 * 1048576 = 536870912 bytes. RecordingFile::open() refuses a larger file before it reads a
// line, and its message spells the limit out too.
constexpr std::size_t max_file_bytes = std::size_t{512} << 20;

// These names are part of the file format: read_input() compares against the same strings, so a
// name changed only here makes new recordings unreadable.
const char* input_name(RecordedInput::Kind k) {
    switch (k) {
        case RecordedInput::Kind::tap: return "tap";
        case RecordedInput::Kind::back: return "back";
        case RecordedInput::Kind::close_ad: return "close";
        case RecordedInput::Kind::mute: return "mute";
        case RecordedInput::Kind::background: return "background";
        case RecordedInput::Kind::foreground: return "foreground";
        case RecordedInput::Kind::window_size: return "size";
        case RecordedInput::Kind::settings: return "settings";
        case RecordedInput::Kind::focus:
        // Both focus kinds share one name; read_input() tells them apart by the value, a string
        // for a move and a number for an index.
        case RecordedInput::Kind::focus_to: return "focus";
        case RecordedInput::Kind::press: return "press";
        case RecordedInput::Kind::choice: return "choice";
    }
    return "?";
}

// Gives the name and then the values in the order read_input() expects them: a tap at (10, 20.5)
// becomes ["tap",10.0,20.5].
json input_json(const RecordedInput& in) {
    json a = json::array({input_name(in.kind)});
    switch (in.kind) {
        case RecordedInput::Kind::tap:
            // A float widens to double without loss, and the JSON text of a double reads back as
            // the same value, so the point survives the round trip exactly.
            a.push_back(static_cast<double>(in.point.x));
            a.push_back(static_cast<double>(in.point.y));
            break;
        case RecordedInput::Kind::mute: a.push_back(in.on); break;
        // One nonzero inset writes all four, as read_input() takes three or seven entries. A 1080
        // by 2400 window with only a top inset of 90 gives ["size",1080,2400,90,0,0,0].
        case RecordedInput::Kind::window_size:
            a.push_back(in.width);
            a.push_back(in.height);
            // Recordings made before insets were kept have none: so do screens without them.
            if (in.insets.top || in.insets.right || in.insets.bottom || in.insets.left)
                for (int v : {in.insets.top, in.insets.right, in.insets.bottom, in.insets.left}) a.push_back(v);
            break;
        case RecordedInput::Kind::focus: a.push_back(std::string(focus_move_name(in.move))); break;
        case RecordedInput::Kind::focus_to:
        case RecordedInput::Kind::choice: a.push_back(in.index); break;
        // Kinds without a value, such as back or press, stay a list of one entry; read_input()
        // insists on that with want(0).
        default: break;
    }
    return a;
}

std::string fill_mode_name(AdFillPolicy::Mode m) {
    switch (m) {
        case AdFillPolicy::Mode::fill: return "fill";
        case AdFillPolicy::Mode::none: return "none";
        case AdFillPolicy::Mode::flaky: return "flaky";
    }
    return "fill";
}

// Indent -1 keeps the value on one line, which the format depends on. The replace handler writes
// U+FFFD for bytes that are not UTF-8 instead of throwing.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// A fault of one line: of the line as a whole, or of a value in its JSON
// (then with the value's pointer in the line).
struct LineFault {
    std::string what;
    std::optional<std::string> pointer;
    LineFault(std::string w) : what(std::move(w)) {}
    LineFault(const char* w) : what(w) {}
    // An empty pointer stands for the whole value; it becomes "/" so that messages still show a
    // place.
    explicit LineFault(const JsonFault& f) : what(f.detail()), pointer(f.pointer().empty() ? "/" : f.pointer()) {}
    // Leaves out the file and line, for RecordingFile::next(), which puts its own in front.
    std::string text() const { return pointer ? *pointer + ": " + what : what; }
};

// "<file> line N: what", or "<file> line N <pointer>: what" for a value in the line.
Error line_error(std::string_view origin, std::size_t line, const LineFault& f) {
    const std::string at = std::string(origin) + " line " + std::to_string(line);
    return Error{f.pointer ? json_fault_message(at, *f.pointer, f.what) : at + ": " + f.what};
}

// At most 40 bytes reach a message: longer text keeps its first 37 and gains three dots.
std::string short_text(const nlohmann::json& j) {
    std::string d = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (d.size() > 40) d = d.substr(0, 37) + "...";
    return d;
}

// A number from `lo` to `hi`; `range` says so when it is not.
double number_in(const JsonNode& v, double lo, double hi, const std::string& range) {
    // fail() leaves by a JsonFault, which read_frame() and LineRules::take() catch, so the lines
    // below run only for a number.
    if (!v.value().is_number()) v.fail(range);
    const double d = v.number();
    if (d < lo || d > hi) v.fail(range);
    return d;
}

// Gives nothing for zero, a negative, a value above recording_max_frame_ns or anything but an
// integer. 16.0 is refused too, as JSON text with a decimal point is parsed as a float.
std::optional<std::int64_t> duration_of(const nlohmann::json& j) {
    if (!j.is_number_integer()) return std::nullopt;
    // Parsed integers from 0 up are stored as unsigned. They are compared as such because a value
    // past the int64_t range would turn negative if read as int64_t.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u == 0 || u > static_cast<std::uint64_t>(recording_max_frame_ns)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    const auto v = j.get<std::int64_t>();
    if (v <= 0 || v > recording_max_frame_ns) return std::nullopt;
    return v;
}

// Shared by the bare and the list form of a frame in read_frame(), so both report a bad duration
// in the same words.
const char* duration_fault = "frame duration is not a positive whole number of nanoseconds (up to 60 s)";

// Fills `in` from one list of a name and its values. A fault leaves through node.fail() and may
// leave `in` half filled, so read_frame() uses a fresh one for each input and keeps it only after
// this returns.
void read_input(const JsonNode& node, RecordedInput& in) {
    const nlohmann::json& j = node.value();
    if (!j.is_array() || j.empty() || !j[0].is_string()) node.fail("an input is not [\"name\", ...]: " + short_text(j));
    const std::string name = j[0].get<std::string>();
    // Counts the values after the name: tap wants 2, so its list has 3 entries. It must run before
    // j[1] or j[2] is read, as indexing a const JSON array past its end is undefined.
    auto want = [&](std::size_t n) {
        if (j.size() != n + 1)
            node.fail("input \"" + name + "\" takes " + std::to_string(n) + " value" + (n == 1 ? "" : "s") + ": " +
                      short_text(j));
    };
    if (name == "tap") {
        in.kind = RecordedInput::Kind::tap;
        want(2);
        if (!j[1].is_number() || !j[2].is_number()) node.fail("tap position is not two numbers: " + short_text(j));
        const double x = j[1].get<double>(), y = j[2].get<double>();
        // The same test the pointer makes before a tap reaches the game.
        if (!std::isfinite(x) || !std::isfinite(y) || !tap_reach.contains(Vec2{float(x), float(y)}))
            node.fail("tap at " + short_text(j[1]) + ", " + short_text(j[2]) +
                      " is outside the reach of any screen (x " + std::to_string(int(tap_reach.x0)) + " to " +
                      std::to_string(int(tap_reach.x1)) + ", y " + std::to_string(int(tap_reach.y0)) + " to " +
                      std::to_string(int(tap_reach.y1)) + ")");
        in.point = Vec2{static_cast<float>(x), static_cast<float>(y)};
        // The game takes floats, so a coordinate that a float cannot hold exactly would replay at
        // another point. 20.0625 passes; 20.1 changes on the way to float and back and is refused.
        if (static_cast<double>(in.point.x) != x || static_cast<double>(in.point.y) != y)
            node.fail("tap position is not a design pixel in 1/16 steps: " + short_text(j));
    } else if (name == "back" || name == "close" || name == "background" || name == "foreground" ||
               name == "settings" || name == "press") {
        // A name added to the condition above needs its own arm here, since the last arm takes
        // whatever is left as foreground.
        in.kind = name == "back"         ? RecordedInput::Kind::back
                  : name == "close"      ? RecordedInput::Kind::close_ad
                  : name == "background" ? RecordedInput::Kind::background
                  : name == "settings"   ? RecordedInput::Kind::settings
                  : name == "press"      ? RecordedInput::Kind::press
                                         : RecordedInput::Kind::foreground;
        want(0);
    } else if (name == "focus") {
        want(1);
        // The type of the value chooses the kind: ["focus","next"] becomes focus with a move,
        // ["focus",3] becomes focus_to with index 3.
        if (j[1].is_string()) {
            const auto m = focus_move_named(j[1].get<std::string>());
            if (!m) node.fail("focus move is not next, previous, up, down, left or right: " + short_text(j));
            in.kind = RecordedInput::Kind::focus;
            in.move = *m;
        } else {
            // An unsigned value past the int64_t range comes out of get() negative and fails the
            // lower bound, so the cast below sees only values within the bounds.
            const bool ok = j[1].is_number_integer() && j[1].get<std::int64_t>() >= 0 &&
                            j[1].get<std::int64_t>() <= recording_max_focus_index;
            if (!ok)
                node.fail("focus is not a move or a whole number from 0 to " +
                          std::to_string(recording_max_focus_index) + ": " + short_text(j));
            in.kind = RecordedInput::Kind::focus_to;
            in.index = static_cast<int>(j[1].get<std::int64_t>());
        }
    } else if (name == "choice") {
        want(1);
        // Choices count from 1, unlike the focus index, which may be 0.
        const bool ok = j[1].is_number_integer() && j[1].get<std::int64_t>() >= 1 &&
                        j[1].get<std::int64_t>() <= recording_max_choice;
        if (!ok)
            node.fail("choice is not a whole number from 1 to " + std::to_string(recording_max_choice) + ": " +
                      short_text(j));
        in.kind = RecordedInput::Kind::choice;
        in.index = static_cast<int>(j[1].get<std::int64_t>());
    } else if (name == "mute") {
        in.kind = RecordedInput::Kind::mute;
        want(1);
        in.on = node.at(1).flag();
    } else if (name == "size") {
        in.kind = RecordedInput::Kind::window_size;
        if (j.size() != 3 && j.size() != 7)
            node.fail("input \"size\" takes a width and a height, and then perhaps the four safe-area insets: " +
                      short_text(j));
        // 0 stands for a bad side, which works because 0 is itself out of range. 1080.5, "1080"
        // and 100001 all give 0 and end in the fault below.
        auto side = [](const nlohmann::json& v) -> int {
            if (!v.is_number_integer()) return 0;
            const auto n = v.get<std::int64_t>();
            return n >= 1 && n <= 100'000 ? static_cast<int>(n) : 0;
        };
        in.width = side(j[1]);
        in.height = side(j[2]);
        if (!in.width || !in.height) node.fail("window size is not two whole numbers from 1 to 100000: " + short_text(j));
        if (j.size() == 7) {
            // Top, right, bottom, left is the order input_json() writes; a different order here
            // would swap the insets without any fault.
            int* sides[4] = {&in.insets.top, &in.insets.right, &in.insets.bottom, &in.insets.left};
            for (std::size_t k = 0; k < 4; ++k) {
                const nlohmann::json& v = j[3 + k];
                if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 100'000)
                    node.fail("a safe-area inset is not a whole number from 0 to 100000: " + short_text(j));
                *sides[k] = static_cast<int>(v.get<std::int64_t>());
            }
        }
    } else {
        node.fail("unknown input " + json_quoted(name));
    }
}

// Absent fields leave `ads` as it came, so a shorter object keeps the values the caller's struct
// started with.
void read_ads(const JsonNode& node, SimulatedAdSettings& ads) {
    node.keys({"mode", "p", "seed", "latency", "duration", "init_latency"});
    if (auto v = node.find("mode")) {
        const std::string& m = v->text();
        if (m == "fill") ads.fill.mode = AdFillPolicy::Mode::fill;
        else if (m == "none") ads.fill.mode = AdFillPolicy::Mode::none;
        else if (m == "flaky") ads.fill.mode = AdFillPolicy::Mode::flaky;
        else v->fail("unknown ads mode " + json_quoted(m));
    }
    if (auto v = node.find("p")) ads.fill.fail_probability = number_in(*v, 0, 1, "expected a number from 0 to 1");
    if (auto v = node.find("seed")) {
        // A parsed whole number from 0 up is stored as unsigned and passes the first test, which
        // opens the whole uint64_t range to seeds. Other values go on to integer(), where -1 is
        // refused.
        if (!v->value().is_number_unsigned() && v->integer() < 0) v->fail("expected a whole number from 0");
        ads.fill.seed = v->value().get<std::uint64_t>();
    }
    const std::string seconds = "expected a number of seconds from 0 to 3600";
    if (auto v = node.find("latency")) ads.load_latency = number_in(*v, 0, 3600, seconds);
    if (auto v = node.find("duration")) ads.ad_duration = number_in(*v, 0, 3600, seconds);
    if (auto v = node.find("init_latency")) ads.init_latency = number_in(*v, 0, 3600, seconds);
}

// Changes only the options it finds, but appends to choose and back_at, so `s` must come in with
// empty lists for them to match the recording.
void read_options(const JsonNode& node, RecordingStart& s) {
    node.keys({"choose", "autoplay", "mute", "dev", "back_at", "seconds", "lang"});
    if (auto v = node.find("lang")) {
        s.lang = shipped_code(v->text());
        if (s.lang.empty()) v->fail("unknown language " + short_text(v->value()));
    }
    if (auto v = node.find("choose")) {
        for (const JsonNode& op : v->list().items()) {
            if (!op.value().is_string() || op.text().empty() || op.text().size() > 64)
                op.fail("expected an operation name, found " + short_text(op.value()));
            s.choose.push_back(op.text());
        }
    }
    if (auto v = node.find("autoplay")) s.autoplay = v->flag();
    if (auto v = node.find("mute")) s.mute = v->flag();
    if (auto v = node.find("dev")) s.dev = v->flag();
    const std::string game_time = "expected a game time (0 to 1e7 seconds)";
    if (auto v = node.find("back_at"))
        for (const JsonNode& t : v->list().items()) s.back_at.push_back(number_in(t, 0, 1e7, game_time));
    if (auto v = node.find("seconds")) {
        // Recorder::begin() writes null when seconds is unset, so null empties the optional and is
        // not treated as a bad number.
        if (v->value().is_null()) s.seconds.reset();
        else s.seconds = number_in(*v, 0, 1e7, game_time + " or null");
    }
}

// Reads the recording's second line into `s`. Fields sought with find() may be absent and then
// keep what `s` holds. A fault leaves as a JsonFault, which LineRules::take() turns into the
// line's fault.
void read_start(const JsonNode& node, RecordingStart& s) {
    node.object().keys({"game", "version", "front_end", "scene", "options", "prefs", "ads"});
    // A start line that names no game is let through; one with another name, or with something
    // other than text, is refused.
    if (auto v = node.find("game"); v && (!v->value().is_string() || v->text() != "tapquest"))
        v->fail("recorded by another game: " + short_text(v->value()));
    if (auto v = node.find("version")) {
        // Empty when the front end did not say (the replay then cannot warn of another version).
        if (v->text().size() > 64) v->fail("a version is at most 64 bytes");
        s.version = v->text();
    }
    const JsonNode scene = node.at("scene");
    if (!scene.value().is_string() || !valid_scene_name(scene.text()))
        scene.fail("bad scene name " + short_text(scene.value()) + " (1 to 64 letters, digits, '_' or '-')");
    s.scene = scene.text();
    const JsonNode front_end = node.at("front_end");
    s.front_end = front_end.text();
    if (s.front_end != "window" && s.front_end != "headless" && s.front_end != "browser")
        front_end.fail("unknown front end " + json_quoted(s.front_end));
    if (auto v = node.find("options")) read_options(*v, s);
    if (auto v = node.find("prefs")) {
        for (const auto& [key, value] : v->object().members()) {
            if (!valid_pref_key(key)) value.fail("bad preference key " + json_quoted(key));
            const nlohmann::json& n = value.value();
            // Parsed negatives are signed and the rest unsigned, so each branch needs just one
            // bound: 2147483648 fails the first, -2147483649 the second, and a fraction or text
            // falls to false.
            const bool fits = n.is_number_unsigned()  ? n.get<std::uint64_t>() <= INT32_MAX
                              : n.is_number_integer() ? n.get<std::int64_t>() >= INT32_MIN
                                                      : false;
            if (!fits) value.fail("expected a 32-bit whole number, found " + short_text(n));
            s.prefs.emplace_back(key, static_cast<std::int32_t>(n.get<std::int64_t>()));
        }
    }
    if (auto v = node.find("ads")) read_ads(*v, s.ads);
}

// The file a line's JsonNode names: none, the caller says which file and line.
const std::string in_line;

// Turns one line into `f` or returns its fault. Inputs are appended, so callers hand in an empty
// frame. 16666667 and [16666667] mean the same frame; inputs need the list form, as in
// [16666667,["back"]].
std::optional<LineFault> read_frame(std::string_view text, RecordedFrame& f) {
    // The common line, a bare duration, is read without building JSON.
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // from_chars() must use up the whole text: 1.5 stops at the point, 12x at the x, and a
        // number too big for int64_t sets ec. A leading 0 is refused by hand, since from_chars()
        // would read 016 as 16.
        if (ec != std::errc() || p != text.data() + text.size() || v <= 0 || v > recording_max_frame_ns ||
            text[0] == '0')
            return std::string(duration_fault) + ": " + std::string(text.substr(0, 40));
        f.dt_ns = v;
        return std::nullopt;
    }
    // With false as the last argument, bad JSON gives a discarded value and no exception, so the
    // try below has only JsonFault to deal with.
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return "damaged line (not JSON)";
    if (!j.is_array() || j.empty()) return "damaged line (not a frame)";
    // The first entry is the duration, so the longest list accepted has 10001 entries. The test
    // for an empty list above keeps the subtraction from wrapping around.
    if (j.size() - 1 > max_inputs_per_frame) return "more than 10000 inputs in one frame";
    try {
        const JsonNode frame(in_line, j);
        auto dt = duration_of(j[0]);
        if (!dt) frame.at(0).fail(std::string(duration_fault) + ": " + short_text(j[0]));
        f.dt_ns = *dt;
        for (std::size_t i = 1; i < j.size(); ++i) {
            RecordedInput in;
            read_input(frame.at(i), in);
            f.inputs.push_back(in);
        }
    } catch (const JsonFault& e) {
        return LineFault(e);
    }
    return std::nullopt;
}

}  // namespace

// Rounds to the nearest 1/16: 10.04 * 16 = 160.64 becomes 161, which gives 10.0625. Sixteenths are
// exact in binary, so the written point passes the float test in read_input().
Vec2 quantise_point(Vec2 p) {
    auto q = [](float v) { return static_cast<float>(std::round(static_cast<double>(v) * 16.0) / 16.0); };
    return Vec2{q(p.x), q(p.y)};
}

// A frame without inputs becomes the bare number that read_frame() takes on its short path. The
// newline is left to the caller.
std::string recorded_frame_text(const RecordedFrame& frame) {
    if (frame.inputs.empty()) return std::to_string(frame.dt_ns);
    json a = json::array({frame.dt_ns});
    for (const auto& in : frame.inputs) a.push_back(input_json(in));
    return dump(a);
}

// Builds on the same list the recording gets, so the text shows the recorded values: a tap at (10,
// 20.5) reads "tap 10.0 20.5".
std::string describe_input(const RecordedInput& in) {
    std::string s = input_name(in.kind);
    const json a = input_json(in);
    if (a.size() > 1) {
        s += " ";
        for (std::size_t i = 1; i < a.size(); ++i) s += (i > 1 ? " " : "") + dump(a[i]);
    }
    return s;
}

// The first failure sticks, and a missing sink counts as one. Later lines are dropped without
// calling the sink, so no line can follow a gap.
bool Recorder::write(std::string_view line) {
    if (failed_) return false;
    if (!sink_ || !sink_(line)) failed_ = true;
    return !failed_;
}

bool Recorder::begin(const RecordingStart& s) {
    json header = json::object();
    header["format"] = recording_format;
    // LineRules::take() wants exactly these two header fields, so a new setting belongs in the
    // start line below.
    header["version"] = recording_version;
    json start = json::object();
    start["game"] = s.game;
    start["version"] = s.version;
    start["front_end"] = s.front_end;
    start["scene"] = s.scene;
    json options = json::object();
    options["choose"] = s.choose;
    options["autoplay"] = s.autoplay;
    options["back_at"] = s.back_at;
    // Both arms are spelled as json because the conditional needs a common type.
    options["seconds"] = s.seconds ? json(*s.seconds) : json(nullptr);
    options["mute"] = s.mute;
    options["dev"] = s.dev;
    options["lang"] = s.lang;
    start["options"] = options;
    json prefs = json::object();
    for (const auto& [k, v] : s.prefs) prefs[k] = v;
    start["prefs"] = prefs;
    json ads = json::object();
    ads["mode"] = fill_mode_name(s.ads.fill.mode);
    ads["p"] = s.ads.fill.fail_probability;
    ads["seed"] = s.ads.fill.seed;
    ads["latency"] = s.ads.load_latency;
    ads["duration"] = s.ads.ad_duration;
    ads["init_latency"] = s.ads.init_latency;
    start["ads"] = ads;
    return write(dump(header) + "\n") && write(dump(start) + "\n");
}

// Holds the input for the next frame() call, which writes the inputs in the order they were added.
void Recorder::add_input(const RecordedInput& input) {
    RecordedInput in = input;
    // Only the recorded copy is rounded. A caller that also plays the tap has to use
    // quantise_point() itself to hit the same point as the replay.
    if (in.kind == RecordedInput::Kind::tap) in.point = quantise_point(in.point);
    pending_.push_back(in);
}

bool Recorder::frame(std::int64_t dt_ns) {
    // Counted before the write, so end() reports the calls made; they match the lines written as
    // long as no write failed.
    ++frames_;
    if (pending_.empty()) {
        // One short line per frame: the duration alone.
        char buf[24];
        // An int64_t takes at most 20 characters with its sign. The end passed is one short of the
        // buffer, which leaves room for the newline.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf - 1, dt_ns);
        *p++ = '\n';
        return write(std::string_view(buf, static_cast<std::size_t>(p - buf)));
    }
    RecordedFrame f{dt_ns, std::move(pending_)};
    // Needed after the move, because a moved-from container has no promised content and old inputs
    // could show up in the next frame.
    pending_.clear();
    line_ = recorded_frame_text(f);
    line_.push_back('\n');
    return write(line_);
}

// The count lets LineRules::take() notice lost lines. It must be the last line written, as
// anything after it is a fault.
bool Recorder::end() {
    json e = json::object();
    e["end"] = frames_;
    return write(dump(e) + "\n");
}

namespace {

// The rules of a recording's lines, one whole line (without its newline) at
// a time: the header, the start line, the frames, the end line.
class LineRules {
public:
    enum class Kind { header, start, frame, end };
    // The fault of line `line_no`, if any; else what it was (a frame's in `frame`).
    std::optional<LineFault> take(std::string_view line, std::size_t line_no, RecordingSummary& rec,
                                    RecordedFrame& frame, Kind& kind) {
        if (line.size() > max_line_bytes) return std::string("line longer than 1 MiB");
        // An empty line must be turned away before line.front() is read further down.
        if (line.empty()) return std::string("empty line");
        if (rec.ended) return std::string("text after the end line");
        if (line_no == 1) {
            kind = Kind::header;
            json h = json::parse(line.begin(), line.end(), nullptr, false);
            if (h.is_discarded() || !h.is_object() || !h.contains("format"))
                return std::string("not a Tapquest recording (no format header)");
            if (h["format"] != recording_format)
                return "not a Tapquest recording (format " + short_text(h["format"]) + ")";
            if (!h.contains("version") || !h["version"].is_number_integer())
                return std::string("recording header has no format version");
            if (h["version"] != recording_version)
                return "recording format version " + short_text(h["version"]) + "; this build reads version " +
                       std::to_string(recording_version);
            // Comes last, so that a header of another version, which may well have other fields,
            // is reported by its version.
            if (h.size() != 2) return std::string("unknown field in the recording header");
            return std::nullopt;
        }
        if (line_no == 2) {
            kind = Kind::start;
            const nlohmann::json st = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
            if (st.is_discarded()) return "damaged line (not JSON)";
            try {
                read_start(JsonNode(in_line, st), rec.start);
            } catch (const JsonFault& f) {
                return LineFault(f);
            }
            return std::nullopt;
        }
        // The first character settles the kind: a good frame starts with a digit or '[', so '{'
        // can only be the end line.
        if (line.front() == '{') {
            kind = Kind::end;
            json e = json::parse(line.begin(), line.end(), nullptr, false);
            if (e.is_discarded()) return std::string("damaged line (not JSON)");
            if (!e.is_object() || e.size() != 1 || !e.contains("end") || !e["end"].is_number_integer())
                return std::string("damaged line (not a frame)");
            // If one frame line of 100 is removed, 99 are counted against an end line of 100, and
            // the loss is reported here.
            if (e["end"].get<std::int64_t>() != static_cast<std::int64_t>(rec.frame_count))
                return "the end line counts " + short_text(e["end"]) + " frames, the file holds " +
                       std::to_string(rec.frame_count);
            rec.ended = true;
            return std::nullopt;
        }
        kind = Kind::frame;
        // Callers may pass the same frame for each line, and read_frame() appends, so the inputs
        // of the line before must go first.
        frame = RecordedFrame{};
        if (auto e = read_frame(line, frame)) return e;
        // Counted only once the line has passed; RecordingFile::next() later stops at this count.
        ++rec.frame_count;
        return std::nullopt;
    }
    // The text ended at line `line_no`; `cut`: that line has no newline.
    static std::optional<LineFault> at_end(std::size_t line_no, bool cut, RecordingSummary& rec) {
        if (cut) {
            // No newline: the writer was stopped in the middle of this line.
            if (line_no <= 2) return std::string("cut short before the first frame: nothing to replay");
            if (rec.ended) return std::string("text after the end line");
            // A cut frame line is left out, not refused: two whole lines and half of a third give
            // cut_line 3 and no frames.
            rec.cut_line = line_no;
        } else if (line_no < 2) {
            return std::string("cut short before the first frame: nothing to replay");
        }
        // A missing end line is no fault by itself; rec.ended just stays false.
        return std::nullopt;
    }
};

// Reads whole lines from a descriptor, a block at a time, from a byte
// offset: no line longer than the longest allowed is ever held.
class LineSource {
public:
    // The buffer and the position in it belong to the caller: RecordingFile::next() builds a new
    // source on each call, and bytes read past one line must still be there for the next. `offset`
    // is where the next block is read, not where the next line begins.
    LineSource(int fd, std::uint64_t offset, std::string& buffer, std::size_t& at)
        : fd_(fd), offset_(offset), buf_(buffer), at_(at) {}
    enum class Got { line, cut, end, too_long, failed };
    // The next line into `line` (a view into the buffer, valid until the next call).
    Got next(std::string_view& line) {
        for (;;) {
            const std::size_t nl = buf_.find('\n', at_);
            if (nl != std::string::npos) {
                line = std::string_view(buf_).substr(at_, nl - at_);
                consumed_ += nl + 1 - at_;
                at_ = nl + 1;
                return Got::line;
            }
            // Tested before each read, so the buffer grows to at most 1048576 leftover bytes plus
            // one block of 65536.
            if (buf_.size() - at_ > max_line_bytes) return Got::too_long;
            // Keep what is left of the line; read the next block after it.
            buf_.erase(0, at_);
            at_ = 0;
            const std::size_t have = buf_.size();
            buf_.resize(have + block);
            ssize_t n;
            do {
                // pread() reads at offset_ and leaves the descriptor's own position alone, so
                // going back only takes a new offset. A signal can interrupt the call before it
                // reads anything; then it is tried again.
                n = ::pread(fd_, buf_.data() + have, block, static_cast<off_t>(offset_));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                // Drops the room made for the block and keeps the partial line. errno must last
                // until the caller has put it in its message.
                buf_.resize(have);
                return Got::failed;
            }
            buf_.resize(have + static_cast<std::size_t>(n));
            offset_ += static_cast<std::uint64_t>(n);
            // At the end of the file an empty buffer means the last line had its newline; anything
            // left over is a line without one.
            if (n == 0) {
                if (buf_.empty()) return Got::end;
                line = buf_;
                consumed_ += buf_.size();
                at_ = buf_.size();
                return Got::cut;
            }
        }
    }
    // Bytes handed out as lines (with their newlines) so far.
    std::uint64_t consumed() const { return consumed_; }
    // Runs ahead of consumed() by what is still in the buffer. If the source began at 0 and the
    // first two lines take 400 bytes, consumed() is 400 while offset() may already be 65536.
    std::uint64_t offset() const { return offset_; }

private:
    static constexpr std::size_t block = 64 << 10;
    int fd_;
    std::uint64_t offset_;
    std::uint64_t consumed_ = 0;
    std::string& buf_;
    std::size_t& at_;
};

// Opens `path` without waiting (a FIFO with no writer, or no reader, would
// block) and checks that it is a regular file. `what` names the option.
Result<int> open_regular(const std::string& path, int flags, const char* what) {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    const char* not_a = reading ? ", not a recording" : ", not a file";
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    struct stat st {};
    // Saved at once, because the stat() calls below may overwrite errno.
    const int err = errno;
    if (fd < 0 && (err == EISDIR || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))))
        return Error{std::string(what) + ": " + path + " is a folder" + not_a};
    // ENXIO is what a write-only open() without waiting gives for a FIFO that has no reader.
    if (fd < 0 && (err == ENXIO || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))))
        return Error{std::string(what) + ": " + path + " is not a regular file (a FIFO, a device or a socket)"};
    if (fd < 0) {
        return Error{std::string(what) + ": cannot " + (reading ? "read " : "write ") + path + ": " + std::strerror(err)};
    }
    // Asks the open descriptor and not the path, so the answer is about the very file that was
    // opened. A folder can be opened for reading and is caught here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool dir = S_ISDIR(st.st_mode);
        ::close(fd);
        if (dir) return Error{std::string(what) + ": " + path + " is a folder" + not_a};
        return Error{std::string(what) + ": " + path + " is not a regular file (a FIFO, a device or a socket)"};
    }
    // A regular file: reads and writes wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Stops at the first fault and returns only that; `origin` is the name put in front of the
// message.
Result<Recording> parse_recording(std::string_view text, std::string_view origin) {
    Recording rec;
    if (text.empty()) return line_error(origin, 1, "empty file, not a Tapquest recording");
    LineRules rules;
    std::size_t pos = 0, line_no = 0;
    bool cut = false;
    while (pos < text.size()) {
        ++line_no;
        const std::size_t nl = text.find('\n', pos);
        // A last line without a newline never reaches take(); at_end() judges it by its number.
        // After a final newline, pos equals the size and the loop ends with cut false.
        cut = nl == std::string_view::npos;
        if (cut) break;
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        RecordedFrame f;
        LineRules::Kind kind;
        if (auto e = rules.take(line, line_no, rec, f, kind)) return line_error(origin, line_no, *e);
        if (kind == LineRules::Kind::frame) rec.frames.push_back(std::move(f));
    }
    if (auto e = LineRules::at_end(line_no, cut, rec)) return line_error(origin, line_no, *e);
    return rec;
}

// Checks the whole file before the replay starts, so a fault in the last line is reported now and
// not in the middle of play.
Result<RecordingFile> RecordingFile::open(const std::string& path) {
    Result<int> fd = open_regular(path, O_RDONLY, "--replay");
    if (!fd) return fd.error();
    RecordingFile file;
    // From here on the descriptor belongs to `file`, whose destructor closes it on each early
    // return below.
    file.fd_ = fd.value();
    file.path_ = path;
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0) return Error{"--replay: cannot read " + path + ": " + std::strerror(errno)};
    if (static_cast<std::uint64_t>(st.st_size) > max_file_bytes)
        return Error{path + ": larger than 512 MiB, not a recording"};
    if (st.st_size == 0) return line_error(path, 1, "empty file, not a Tapquest recording");
    // Read through once, every line checked; only the start and the count are kept.
    LineRules rules;
    LineSource src(file.fd_, 0, file.buffer_, file.buffer_at_);
    std::size_t line_no = 0;
    bool cut = false;
    RecordedFrame f;
    for (;;) {
        std::string_view line;
        const LineSource::Got got = src.next(line);
        if (got == LineSource::Got::end) break;
        // Counted after the test for the end, so line_no is the number of the last line when the
        // file ends in a newline.
        ++line_no;
        if (got == LineSource::Got::failed) return Error{"--replay: cannot read " + path + ": " + std::strerror(errno)};
        if (got == LineSource::Got::too_long) return line_error(path, line_no, "line longer than 1 MiB");
        if (got == LineSource::Got::cut) {
            cut = true;
            break;
        }
        LineRules::Kind kind;
        if (auto e = rules.take(line, line_no, file.summary_, f, kind)) return line_error(path, line_no, *e);
        // The source began at 0, so consumed() is the file position just after the start line,
        // where next() has to begin.
        if (kind == LineRules::Kind::start) file.frames_at_ = src.consumed();
    }
    if (auto e = LineRules::at_end(line_no, cut, file.summary_)) return line_error(path, line_no, *e);
    // The check has run to the end of the file. Offset, buffer and buffer position go back
    // together, or next() would join leftover bytes to the first block.
    file.offset_ = file.frames_at_;
    file.buffer_.clear();
    file.buffer_.shrink_to_fit();
    file.buffer_at_ = 0;
    // next() adds one before it reports a line, so the first frame gets its true number.
    file.line_ = file.summary_.first_frame_line - 1;
    return file;
}

// The assignment closes any descriptor that is not negative, so fd_ must be negative by default,
// or this would close one that belongs to something else.
RecordingFile::RecordingFile(RecordingFile&& o) noexcept { *this = std::move(o); }

RecordingFile& RecordingFile::operator=(RecordingFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        // With -1 the moved-from object closes nothing in its destructor and its next() returns
        // false. Without it, the same descriptor would be closed twice.
        fd_ = std::exchange(o.fd_, -1);
        path_ = std::move(o.path_);
        summary_ = std::move(o.summary_);
        frames_at_ = o.frames_at_;
        offset_ = o.offset_;
        read_ = o.read_;
        line_ = o.line_;
        buffer_ = std::move(o.buffer_);
        buffer_at_ = o.buffer_at_;
        error_ = std::move(o.error_);
    }
    return *this;
}

RecordingFile::~RecordingFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Returns false both at the end and on a failure; error_ is set only for a failure and then stops
// later calls as well. Stopping at frame_count also keeps the end line or a cut last line from
// being read as a frame.
bool RecordingFile::next(RecordedFrame& f) {
    if (!error_.empty() || read_ >= summary_.frame_count || fd_ < 0) return false;
    LineSource src(fd_, offset_, buffer_, buffer_at_);
    std::string_view line;
    const LineSource::Got got = src.next(line);
    // The bytes read ahead are in buffer_, so the next read goes on from here and not from the end
    // of this line.
    offset_ = src.offset();
    ++line_;
    auto changed = [&](const std::string& why) {
        error_ = path_ + " line " + std::to_string(line_) + ": changed since the replay began (" + why + ")";
        return false;
    };
    if (got == LineSource::Got::failed) return changed(std::string("cannot read it: ") + std::strerror(errno));
    if (got != LineSource::Got::line) return changed("cut short");
    f = RecordedFrame{};
    // open() found a good frame in each of these places, so an empty line or an end line means the
    // file is no longer the one it checked.
    if (line.empty() || line.front() == '{') return changed("not a frame");
    if (auto e = read_frame(line, f)) return changed(e->text());
    ++read_;
    return true;
}

Result<Recorder::Sink> open_recording_file(const std::string& path) {
    Result<int> fd = open_regular(path, O_WRONLY | O_CREAT, "--record");
    if (!fd) return fd.error();
    // Emptied once it is known to be a file (a FIFO or device is never touched).
    std::FILE* f = ::ftruncate(fd.value(), 0) == 0 ? ::fdopen(fd.value(), "w") : nullptr;
    // Covers a failure of either call. fdopen() takes the descriptor over only when it succeeds,
    // so it is closed here, after errno has been saved.
    if (!f) {
        const int err = errno;
        ::close(fd.value());
        return Error{"--record: cannot write " + path + ": " + std::strerror(err)};
    }
    // Copies of the sink share the file, and the last one to go closes it together with its
    // descriptor.
    std::shared_ptr<std::FILE> file(f, [](std::FILE* p) { std::fclose(p); });
    return Recorder::Sink([file](std::string_view line) {
        return std::fwrite(line.data(), 1, line.size(), file.get()) == line.size() && std::fflush(file.get()) == 0;
    });
}

}  // namespace tq
