// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/command_line.hpp"

#include "services/text_catalog.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <functional>
#include <sstream>

#include <CLI/CLI.hpp>

namespace tq {
namespace {

// ---- checks ------------------------------------------------------------------
// Each check returns the fault ("" for a good value); the parser prints it
// after the option's name: `--fps: expected a number from 1 to 1000, got "0"`.

std::string show(double d) {
    // A stream's default precision is six digits, so 3600 is shown as "3600" but 1e7 as "1e+07",
    // in the faults and in the help's ranges alike.
    std::ostringstream s;
    s << d;
    return s.str();
}

std::string number_fault(const std::string& v, double lo, double hi) {
    double d = 0;
    const char* b = v.data();
    // from_chars() takes no leading space or '+' and does not follow the locale. It stops at the
    // first character it cannot use, so `p` must have reached the end: "5x" reads 5 and is still
    // refused, and an empty text fails through `ec`.
    auto [p, ec] = std::from_chars(b, b + v.size(), d);
    if (ec == std::errc() && p == b + v.size() && std::isfinite(d) && d >= lo && d <= hi) return "";
    return "expected a number from " + show(lo) + " to " + show(hi) + ", got \"" + v + "\"";
}

// A number from lo to hi (help: "lo to hi").
CLI::Validator number(double lo, double hi) {
    // An empty string tells the parser the value is good. The second argument, the check's
    // description, becomes part of the option's type name, from where HelpFormat::after_label()
    // takes it for the help line.
    return CLI::Validator([lo, hi](std::string& v) { return number_fault(v, lo, hi); },
                          show(lo) + " to " + show(hi));
}

// A whole number from lo to hi, handed on in plain digits ("1e2" is 100).
CLI::Validator whole_number(int lo, int hi) {
    return CLI::Validator(
        [lo, hi](std::string& v) {
            // The range comes first, so that the cast to int below cannot overflow: with 1 to
            // 1000, "1e99" ends here.
            std::string fault = number_fault(v, lo, hi);
            if (!fault.empty()) return fault;
            double d = std::stod(v);
            if (d != std::floor(d)) return "expected a whole number, got \"" + v + "\"";
            // `v` is the parser's own text, and under transform() the changed text is what gets
            // converted to the option's integer. Under check() the change would be lost, and "1e2"
            // would reach that conversion as it was typed.
            v = std::to_string(static_cast<int>(d));
            return std::string();
        },
        std::to_string(lo) + " to " + std::to_string(hi));
}

// Has no description, so the help line shows no range for it; the rule is spelled out in the fault
// instead.
CLI::Validator scene_name() {
    return CLI::Validator(
        [](std::string& v) {
            return valid_scene_name(v) ? std::string()
                                       : "bad scene name \"" + v + "\" (1 to 64 letters, digits, '_' or '-')";
        },
        "");
}

// Checks the length alone, 1 to 64 bytes. Whether such an operation exists is not asked here.
CLI::Validator operation_name() {
    return CLI::Validator(
        [](std::string& v) { return v.empty() || v.size() > 64 ? "expected an operation name" : ""; }, "");
}

// "KEY=VALUE": a preference key and a 32-bit integer.
std::string take_pref(const std::string& s, RunOptions& o) {
    // Splits at the last '=', so in "a=b=3" the value is "3" and "a=b" is what valid_pref_key()
    // judges.
    auto eq = s.rfind('=');
    if (eq == std::string::npos) return "expected KEY=VALUE, got \"" + s + "\"";
    std::string key = s.substr(0, eq), value = s.substr(eq + 1);
    if (!valid_pref_key(key)) return "bad key \"" + key + "\"";
    // Read as 64 bits and then compared with the 32-bit range: "3000000000" parses and is refused
    // by the range, while a number too long even for 64 bits is refused through `ec`. "12x" stops
    // before its end and is refused as well.
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || p != value.data() + value.size() || n < INT32_MIN || n > INT32_MAX)
        return "expected a 32-bit integer, got \"" + value + "\"";
    // A key given twice is added twice, in the order of the command line; nothing is merged here.
    o.seed_prefs.emplace_back(key, static_cast<std::int32_t>(n));
    return "";
}

// "T1,T2,...": every part a time; an empty part ("1,,2", "1,") is refused.
std::string take_times(const std::string& s, std::vector<double>& out) {
    // Collected apart from `out`, which is replaced only once every part has proved good.
    std::vector<double> times;
    std::size_t from = 0;
    while (true) {
        // For "1,2.5" the first round finds the comma at 1 and takes "1"; the second starts at 2,
        // finds no comma, takes "2.5" and ends the loop. After "1," the second part is empty,
        // which number_fault() refuses.
        std::size_t comma = s.find(',', from);
        std::string part = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::string fault = number_fault(part, 0, 1e7);
        if (!fault.empty()) return fault;
        times.push_back(std::stod(part));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    out = std::move(times);
    return "";
}

// An option whose values are handed to `take`, which keeps a good one or
// returns the fault. Given more than once, the last one counts (unless the
// declaration says repeatable()).
CLI::Option* add_taken(CLI::App& app, const std::string& name, std::function<std::string(const std::string&)> take,
                       const std::string& help) {
    // The callback gets the values the option's policy leaves: the last one alone, or under
    // TakeAll every one in order.
    return app.add_option(
        name,
        [name, take](const CLI::results_t& values) {
            for (const std::string& v : values) {
                std::string fault = take(v);
                // Thrown, so that the message keeps the fault's own words after the option's name;
                // returning false would give only a general conversion error.
                if (!fault.empty()) throw CLI::ValidationError(name, fault);
            }
            return true;
        },
        help);
}

// Overrides the TakeLast that configure() makes the default. HelpFormat also reads this policy, to
// add "repeatable" to the help line.
CLI::Option* repeatable(CLI::Option* o) { return o->multi_option_policy(CLI::MultiOptionPolicy::TakeAll); }

// Holds what was typed but is not itself a run option: check_together() weighs `headless` against
// --screenshot to choose the mode.
struct Flags {
    bool headless = false;
};

// The help heading for the options that are put in this group.
const char* const kWindow = "Window (tapquest only)";

// ---- the options ---------------------------------------------------------------
// One declaration per option: its name, where the value goes, its check and
// its help line (label, range, default and "repeatable" are added to the help
// from the declaration).
void declare(CLI::App& app, ParsedArgs& out, Flags& flags) {
    // The options write through references into `out` and `flags`, during the parse and not here,
    // so both must outlive it. The lambdas capture `o`, which refers to out.options itself and so
    // stays good after this function returns.
    RunOptions& o = out.options;
    app.add_flag("--headless", flags.headless, "run without a window, on a fixed frame clock");
    // capture_default_str() reads the field as it is now, so the default in the help is the one
    // RunOptions starts with and is not written twice.
    app.add_option("--scene", o.scene, "first scene")->type_name("NAME")->check(scene_name())->capture_default_str();
    app.add_option("--fps", o.fps, "headless frames per second")
        ->type_name("N")
        ->transform(whole_number(1, 1000))
        ->capture_default_str();
    app.add_option("--seconds", o.seconds, "headless game-time limit")
        ->type_name("S")
        ->check(number(0, 1e7))
        ->capture_default_str();
    repeatable(app.add_option("--choose", o.choose,
                              "tap the first shown, enabled button bound to OP as soon as there is one "
                              "(used in order); the run ends half a second after the scene start that "
                              "follows the last tap"))
        ->type_name("OP")
        ->check(operation_name());
    app.add_flag("--autoplay", o.autoplay, "play every level's winning choices from Boot to End");
    // Times may be given in any order; check_together() sorts them.
    repeatable(app.add_option("--back-at", o.back_at, "press the back key at game time S"))
        ->type_name("S")
        ->check(number(0, 1e7));
    add_taken(
        app, "--trace", [&o](const std::string& v) { o.trace_path = v; return std::string(); },
        "write the trace (JSON lines) to FILE (\"-\": standard output)")
        ->type_name("FILE");
    add_taken(
        app, "--prefs",
        [&o](const std::string& v) {
            if (v.empty()) return std::string("expected a path");
            o.prefs_path = v;
            return std::string();
        },
        "preferences file (default: in memory when headless, "
        "$XDG_DATA_HOME/tapquest/prefs.json in a window)")
        ->type_name("PATH");
    // repeatable() makes the parser hand over every occurrence, and take_pref() appends each to
    // seed_prefs.
    repeatable(add_taken(
                   app, "--pref", [&o](const std::string& v) { return take_pref(v, o); },
                   "store VALUE (a 32-bit integer) under KEY before the run"))
        ->type_name("KEY=VALUE");
    add_taken(
        app, "--ads",
        [&o](const std::string& v) {
            // The policy parser's own message serves as the fault, and a refused value leaves
            // o.ads.fill as it was.
            Result<AdFillPolicy> p = parse_ad_fill_policy(v);
            if (!p) return p.error().message;
            o.ads.fill = p.value();
            return std::string();
        },
        "simulated ad fill: fill, none or flaky:P:SEED, where each load fails with probability P "
        "(0 to 1), drawn from the random seed SEED (default fill)")
        ->type_name("MODE");
    app.add_option("--ad-latency", o.ads.load_latency, "seconds from an ad load to its result")
        ->type_name("S")
        ->check(number(0, 3600))
        ->capture_default_str();
    app.add_option("--ad-duration", o.ads.ad_duration, "seconds a full-screen ad stays up")
        ->type_name("S")
        ->check(number(0, 3600))
        ->capture_default_str();
    app.add_option("--assets", o.asset_root,
                   "the game's data folder, holding scenes/, art/, sounds/ and config/ (default: "
                   "../share/games/tapquest from the binary's folder, or tapquest-data beside it)")
        ->type_name("DIR");
    repeatable(app.add_option("--scenes", o.extra_scene_dirs, "a further folder of scene files"))->type_name("DIR");
    app.add_flag("--dev", o.dev, "show the developer tools (the menu's ad test buttons)");
    add_taken(
        app, "--lang",
        [&o](const std::string& v) {
            // Any case and '_' are accepted, and the shipped spelling is stored: "PT_br" becomes
            // "pt-BR". There is no fallback along the chain as in pick_language(), so "pt" alone
            // is refused.
            o.lang = shipped_code(v);
            if (o.lang.empty()) {
                std::string all;
                // Listed from the table, so a language added there is named here as well.
                for (const Language& l : shipped_languages()) all += std::string(all.empty() ? "" : ", ") + l.code;
                return "no language " + v.substr(0, 16) + " (one of " + all + ")";
            }
            return std::string();
        },
        "the language of the game's texts (default: the stored choice, else in a window the locale's, "
        "LC_ALL, LC_MESSAGES or LANG, else English)")
        ->type_name("CODE");

    add_taken(
        app, "--record", [&o](const std::string& v) { o.record_path = v; return std::string(); },
        "write a recording of the session to FILE: how it started, every frame's duration and the "
        "player's input (JSON lines)")
        ->type_name("FILE");
    add_taken(
        app, "--replay", [&o](const std::string& v) { o.replay_path = v; return std::string(); },
        "run a recording: its start, frames and input, with the trace the recorded session wrote "
        "(in a window: at its recorded speed)")
        ->type_name("FILE");
    add_taken(
        app, "--until",
        [&o](const std::string& v) {
            // Read as an integer, so "1e3" stops at the 'e' and is refused, though --fps takes
            // such a number.
            std::int64_t n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || p != v.data() + v.size() || n < 1)
                return "expected a frame number from 1, got \"" + v + "\"";
            o.until_frame = n;
            return std::string();
        },
        "with --replay: stop after this frame")
        ->type_name("FRAME");
    add_taken(
        app, "--expect", [&o](const std::string& v) { o.expect_path = v; return std::string(); },
        "with --replay, headless: stop at the first line where the replay's trace differs from TRACE, "
        "show both lines and the input before them, exit 1 (also when the replay ends before TRACE does, "
        "unless stopped at --until)")
        ->type_name("TRACE");

    app.add_option("--screenshot", o.screenshot_dir, "render offscreen and write DIR/<scene>-<t>.png")
        ->type_name("DIR")
        ->group(kWindow);
    add_taken(
        app, "--at", [&o](const std::string& v) { return take_times(v, o.screenshot_at); },
        "game times of the screenshots")
        ->type_name("T1,T2,...")
        ->group(kWindow);
    add_taken(
        app, "--screen",
        [&o](const std::string& v) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth conversion is there to fail: "1080x1920" fills three, while "1080x1920p"
            // also fills `rest` and is refused. "1080" fills only one. The separator must be a
            // small 'x'.
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 || h < 1 ||
                w > 8192 || h > 8192)
                return std::string("expected WxH, each from 1 to 8192");
            o.screen_w = w, o.screen_h = h;
            return std::string();
        },
        "the screenshots' size (a phone's or a tablet's shape; default 1080x1920)")
        ->type_name("WxH")
        ->group(kWindow);
    app.add_flag("--mute", o.mute, "start with sound off")->group(kWindow);
    app.add_flag("--exit-after-first-frame", o.exit_after_first_frame,
                 "quit as soon as the window shows its first frame")
        ->group(kWindow);
    app.add_option("--frame-stats", o.frame_stats_path,
                   "write one JSON line per frame to FILE: frame, scene, work_ms (events, update and "
                   "drawing, not the wait for the display), drawn, made_now (pictures and texts the frame "
                   "wanted that were not made ahead)")
        ->type_name("FILE")
        ->group(kWindow);

    app.add_flag("--version", out.version, "print the version and exit");
}

// Checks between options, once all are read.
Status check_together(const CLI::App& app, RunOptions& o, const Flags& flags) {
    // Asks whether the option was given, not whether its path is empty.
    const bool screenshot = app.count("--screenshot") > 0;
    if (screenshot && o.screenshot_at.empty()) return Error{"--screenshot: needs --at T1,T2,..."};
    if (!screenshot && !o.screenshot_at.empty()) return Error{"--at: only with --screenshot"};
    // --screen takes no width below 1, so a width that is not 0 here stands for the option having
    // been given.
    if (!screenshot && o.screen_w) return Error{"--screen: only with --screenshot"};
    if (app.count("--frame-stats") > 0 && (screenshot || flags.headless))
        return Error{"--frame-stats: only in a window (not with --headless or --screenshot)"};
    if (app.count("--frame-stats") > 0 && o.frame_stats_path.empty()) return Error{"--frame-stats: expected a path"};
    // With both --screenshot and --headless, the screenshot mode wins.
    o.mode = screenshot       ? RunOptions::Mode::screenshot
             : flags.headless ? RunOptions::Mode::headless
                              : RunOptions::Mode::window;
    // `--back-at 9 --back-at 3` becomes 3, 9.
    std::sort(o.back_at.begin(), o.back_at.end());
    // The list of refused options below goes by app.count(), so an option is refused with --replay
    // even when its value equals the default.
    if (!o.replay_path) {
        if (o.until_frame) return Error{"--until: only with --replay"};
        if (o.expect_path) return Error{"--expect: only with --replay"};
    } else {
        if (o.expect_path && o.mode == RunOptions::Mode::screenshot) return Error{"--expect: only with a headless replay"};
        // What the recording says is not asked twice.
        for (const char* name : {"--scene", "--choose", "--autoplay", "--back-at", "--seconds", "--prefs", "--pref",
                                 "--ads", "--ad-latency", "--ad-duration", "--mute", "--dev", "--lang"})
            if (app.count(name) > 0)
                return Error{std::string(name) + ": not with --replay (the recording says how the session started)"};
    }
    return {};
}

// Help lines: "  --fps N   headless frames per second (1 to 1000; default 60)".
class HelpFormat : public CLI::Formatter {
public:
    // Names and labels get 26 columns, which leaves 80 - 26 = 54 for the text that
    // make_option_desc() wraps.
    HelpFormat() { column_width(26); }

    std::string make_usage(const CLI::App* app, std::string name) const override {
        return "usage: " + name + " [options]\n\n" + app->get_description() + "\n\n";
    }
    // make_usage() has already printed the description; the formatter would otherwise print it a
    // second time.
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_group(std::string group, bool, std::vector<const CLI::Option*> opts) const override {
        std::string out = group + ":\n";
        for (const CLI::Option* opt : opts) out += make_option(opt, false);
        return out;
    }

    std::string make_option_opts(const CLI::Option* opt) const override {
        // A maximum of 0 marks a flag, which takes no value and so has no label to show.
        return opt->get_expected_max() == 0 ? "" : " " + label(opt);
    }
    std::string make_option_desc(const CLI::Option* opt) const override {
        // The notes come in a fixed order: range, default, "repeatable". For --back-at they are "0
        // to 1e+07" and "repeatable", so its line ends in "(0 to 1e+07; repeatable)".
        std::vector<std::string> notes;
        if (std::string checks = after_label(opt); !checks.empty()) notes.push_back(checks);
        if (!opt->get_default_str().empty()) notes.push_back("default " + opt->get_default_str());
        if (opt->get_expected_max() != 0 && opt->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll)
            notes.push_back("repeatable");
        std::string d = opt->get_description();
        if (!notes.empty()) d += " (" + CLI::detail::join(notes, "; ") + ")";
        return wrap(d, 80 - get_column_width());
    }

private:
    // Words in lines of at most `width` columns; CLI11 indents the lines after a '\n'.
    static std::string wrap(const std::string& text, std::size_t width) {
        // Reading word by word turns any run of spaces or line breaks in the text into a single
        // break point.
        std::istringstream words(text);
        std::string out, line;
        for (std::string w; words >> w;) {
            // The 1 is the space before the word: at width 54, a line of 50 and a word of 4 would
            // make 55, so the word starts a new line. A word longer than the width stands on a
            // line of its own, uncut.
            if (!line.empty() && line.size() + 1 + w.size() > width) {
                out += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + w;
        }
        return out + line;
    }
    // get_type_name() is the label followed by the checks' descriptions, each after ':'.
    static std::string label(const CLI::Option* opt) {
        // For --fps the type name is "N:1 to 1000" and the label "N". A type_name() must therefore
        // hold no ':' of its own, or the label would end there.
        std::string t = opt->get_type_name();
        return t.substr(0, t.find(':'));
    }
    static std::string after_label(const CLI::Option* opt) {
        std::string t = opt->get_type_name();
        std::size_t colon = t.find(':');
        if (colon == std::string::npos) return "";
        std::string rest = t.substr(colon + 1);
        // Colons left in the checks' part are dropped, so a check's description should not rely on
        // one.
        rest.erase(std::remove(rest.begin(), rest.end(), ':'), rest.end());
        return rest;
    }
};

void configure(CLI::App& app) {
    // Without this the parser would throw for such arguments itself, in its own words; now they
    // wait in app.remaining().
    app.allow_extras();  // reported as "unknown argument", below
    app.set_help_flag("--help,-h", "print this help and exit");
    // Options copy these defaults when they are added, so this has to run before declare().
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.formatter(std::make_shared<HelpFormat>());
    app.footer(
        "Exit status: 0 after a normal end; 1 when a replay leaves its expected trace;\n"
        "2 for bad arguments, a scene file that is missing or refused, a refused\n"
        "recording, no display for the window, a missing or incomplete data folder or\n"
        "damaged ad settings, a screenshot time past the end of the run, or a trace\n"
        "or a recording that cannot be written (the run stops there; in a window,\n"
        "the game goes on unrecorded).");
}

// One value per occurrence (`--choose A B` is A and an unknown argument B);
// a flag takes none (`--mute=3` is refused).
void one_value_each(CLI::App& app) {
    // Works on the options that exist by now, so it has to follow declare(). It covers the list
    // options too, which would otherwise go on taking the arguments after their first value.
    for (CLI::Option* opt : app.get_options()) {
        if (opt->get_expected_max() != 0)
            opt->expected(1)->allow_extra_args(false);
        else
            opt->disable_flag_override();
    }
}

}  // namespace

// The order of the setup is fixed: configure() sets the defaults that declare()'s options copy,
// and one_value_each() goes through the options declared. `out` and `flags` are filled by the
// parse, through the references declare() took. Whatever the parser throws as a CLI::Error is
// turned into a message here, so a caller only has to look at the Result.
Result<ParsedArgs> parse_args(const std::vector<std::string>& args) {
    ParsedArgs out;
    Flags flags;
    CLI::App app{"Plays Tapquest in a window (the default), or runs it headless.", "tapquest"};
    configure(app);
    declare(app, out, flags);
    one_value_each(app);
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Returns before check_together(), so asking for help is not refused over options that do
        // not go together; the mode is not worked out either.
        out.help = true;
        return out;
    } catch (const CLI::ArgumentMismatch& e) {
        // An option that came last without its value ("--fps: 1 required N
        // missing"), or a flag given one ("mute was given a disallowed flag override").
        std::string what = e.what();
        // Finds the option the message speaks of by how the message starts. The ':' or ' ' after
        // the name is part of the comparison, so that --pref does not claim a message that begins
        // with "--prefs:".
        for (const CLI::Option* opt : app.get_options()) {
            const std::string name = opt->get_name();
            if (what.rfind(name + ":", 0) == 0) return Error{name + ": needs a value"};
            // The parser names a flag without its dashes here, so they are stripped first:
            // "--mute" is compared as "mute ".
            if (what.rfind(name.substr(name.find_first_not_of('-')) + " ", 0) == 0) return Error{name + ": takes no value"};
        }
        // A message of neither form is passed on as the parser worded it.
        return Error{what};
    } catch (const CLI::Error& e) {
        return Error{e.what()};
    }
    // No option is positional, so a stray word such as "foo" ends up here just like an unknown
    // "--foo". Only the first is named.
    if (!app.remaining().empty()) return Error{"unknown argument \"" + app.remaining().front() + "\" (see --help)"};
    // Does more than check: it also sets the mode and sorts the back-key times, so `out` is not
    // complete until it has succeeded.
    Status together = check_together(app, out.options, flags);
    if (!together) return together.error();
    return out;
}

// Sets up a fresh parser with the same calls as parse_args(), so the help describes the options
// that are really taken. Nothing is parsed, and so the defaults shown are those of a new
// ParsedArgs and not values from the command line. `program` is the name in the usage line and
// chooses the description.
std::string usage_text(const std::string& program) {
    ParsedArgs out;
    Flags flags;
    CLI::App app{program == "tapquest-headless"
                     ? "Runs Tapquest headless: the game without a window, on a fixed frame clock."
                     : "Plays Tapquest in a window (the default), or runs it headless.",
                 program};
    configure(app);
    declare(app, out, flags);
    one_value_each(app);
    return app.help();
}

}  // namespace tq
