#include "session/session.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

#include "ads/ad_config.hpp"

namespace tq {

const char* usage_text() {
    return R"(usage: tapquest [options]

Plays Tapquest in a window (the default), or runs it headless.

  --headless            run without a window, on a fixed frame clock
  --scene NAME          first scene (default Boot)
  --fps N               headless frames per second (default 60)
  --seconds S           headless game-time limit (default 600)
  --choose OP           tap the first shown, enabled button bound to OP as soon
                        as there is one (repeatable, used in order); the run
                        ends 0.5 s after the scene start that follows the last
  --autoplay            play every level's winning choices from Boot to End
  --back-at S           press the back key at game time S (repeatable)
  --trace FILE          write the trace (JSON lines) to FILE ("-": stdout)
  --prefs PATH          preferences file (default: in memory when headless,
                        $XDG_DATA_HOME/tapquest/prefs.json in a window)
  --pref KEY=VALUE      store VALUE under KEY before the run (repeatable)
  --ads MODE            simulated ad fill: fill, none or flaky:P:SEED
  --ad-latency S        seconds from an ad load to its result (default 1)
  --ad-duration S       seconds a full-screen ad stays up (default 3)
  --screenshot DIR      render offscreen and write DIR/<scene>-<t>.png
  --at T1,T2,...        game times of the screenshots
  --mute                start with sound off
  --exit-after-first-frame
                        quit as soon as the window shows its first frame
  --assets DIR          asset folder (default: the one built in)
  --scenes DIR          a further folder of scene files (repeatable)
  --help, --version
)";
}

namespace {

Result<double> parse_number(const std::string& flag, const std::string& v, double lo, double hi) {
    double d = 0;
    const char* b = v.data();
    auto [p, ec] = std::from_chars(b, b + v.size(), d);
    if (ec != std::errc() || p != b + v.size() || !std::isfinite(d) || d < lo || d > hi) {
        std::ostringstream m;
        m << flag << ": expected a number from " << lo << " to " << hi << ", got \"" << v << "\"";
        return Error{m.str()};
    }
    return d;
}

Result<std::int32_t> parse_int32(const std::string& flag, const std::string& v) {
    std::int64_t n = 0;
    const char* b = v.data();
    auto [p, ec] = std::from_chars(b, b + v.size(), n);
    if (ec != std::errc() || p != b + v.size() || n < INT32_MIN || n > INT32_MAX)
        return Error{flag + ": expected a 32-bit integer, got \"" + v + "\""};
    return static_cast<std::int32_t>(n);
}

}  // namespace

Result<ParsedArgs> parse_args(const std::vector<std::string>& args) {
    ParsedArgs out;
    RunOptions& o = out.options;
    bool screenshot = false, headless = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> Result<std::string> {
            if (i + 1 >= args.size()) return Error{a + ": needs a value"};
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--exit-after-first-frame") {
            o.exit_after_first_frame = true;
        } else if (a == "--scene" || a == "--fps" || a == "--seconds" || a == "--choose" || a == "--trace" ||
                   a == "--prefs" || a == "--pref" || a == "--ads" || a == "--ad-latency" ||
                   a == "--ad-duration" || a == "--back-at" || a == "--screenshot" || a == "--at" ||
                   a == "--assets" || a == "--scenes") {
            Result<std::string> v = value();
            if (!v) return v.error();
            const std::string& s = v.value();
            if (a == "--scene") {
                if (!valid_scene_name(s))
                    return Error{"--scene: bad scene name \"" + s + "\" (1 to 64 letters, digits, '_' or '-')"};
                o.scene = s;
            } else if (a == "--fps") {
                Result<double> n = parse_number(a, s, 1, 1000);
                if (!n) return n.error();
                if (n.value() != std::floor(n.value())) return Error{"--fps: expected a whole number, got \"" + s + "\""};
                o.fps = static_cast<int>(n.value());
            } else if (a == "--seconds") {
                Result<double> n = parse_number(a, s, 0, 1e7);
                if (!n) return n.error();
                o.seconds = n.value();
            } else if (a == "--choose") {
                if (s.empty() || s.size() > 64) return Error{"--choose: expected an operation name"};
                o.choose.push_back(s);
            } else if (a == "--trace") {
                o.trace_path = s;
            } else if (a == "--prefs") {
                if (s.empty()) return Error{"--prefs: expected a path"};
                o.prefs_path = s;
            } else if (a == "--pref") {
                auto eq = s.rfind('=');
                if (eq == std::string::npos) return Error{"--pref: expected KEY=VALUE, got \"" + s + "\""};
                std::string key = s.substr(0, eq);
                if (!valid_pref_key(key)) return Error{"--pref: bad key \"" + key + "\""};
                Result<std::int32_t> n = parse_int32(a, s.substr(eq + 1));
                if (!n) return n.error();
                o.seed_prefs.emplace_back(key, n.value());
            } else if (a == "--ads") {
                Result<AdFillPolicy> p = parse_ad_fill_policy(s);
                if (!p) return Error{"--ads: " + p.error().message};
                o.ads.fill = p.value();
            } else if (a == "--ad-latency") {
                Result<double> n = parse_number(a, s, 0, 3600);
                if (!n) return n.error();
                o.ads.load_latency = n.value();
            } else if (a == "--ad-duration") {
                Result<double> n = parse_number(a, s, 0, 3600);
                if (!n) return n.error();
                o.ads.ad_duration = n.value();
            } else if (a == "--back-at") {
                Result<double> n = parse_number(a, s, 0, 1e7);
                if (!n) return n.error();
                o.back_at.push_back(n.value());
            } else if (a == "--screenshot") {
                screenshot = true;
                o.screenshot_dir = s;
            } else if (a == "--at") {
                std::stringstream ss(s);
                std::string part;
                while (std::getline(ss, part, ',')) {
                    Result<double> n = parse_number(a, part, 0, 1e7);
                    if (!n) return n.error();
                    o.screenshot_at.push_back(n.value());
                }
                if (o.screenshot_at.empty()) return Error{"--at: expected times like 1,2.5"};
            } else if (a == "--assets") {
                o.asset_root = s;
            } else {
                o.extra_scene_dirs.push_back(s);
            }
        } else {
            return Error{"unknown argument \"" + a + "\" (see --help)"};
        }
    }
    if (screenshot && o.screenshot_at.empty()) return Error{"--screenshot: needs --at T1,T2,..."};
    if (!screenshot && !o.screenshot_at.empty()) return Error{"--at: only with --screenshot"};
    o.mode = screenshot ? RunOptions::Mode::screenshot : headless ? RunOptions::Mode::headless : RunOptions::Mode::window;
    std::sort(o.back_at.begin(), o.back_at.end());
    return out;
}

Status Session::open(const RunOptions& options, AudioBackend* audio, bool trace_to_stdout_by_default) {
    options_ = options;
    // Trace first, so that everything after it is recorded.
    if (options_.trace_path && *options_.trace_path != "-") {
        std::FILE* f = std::fopen(options_.trace_path->c_str(), "w");
        if (!f) return Error{"--trace: cannot write " + *options_.trace_path};
        trace_.set_file(f, true);
    } else if (options_.trace_path || trace_to_stdout_by_default) {
        trace_.set_file(stdout, false);
    }

    trace_.set_recording(options_.record_trace);
    Result<AdConfig> ads = load_ad_config(options_.asset_root + "/config/ads.json");
    if (!ads) return ads.error();
    AdConfig::set_current(ads.value());

    if (options_.prefs_path || options_.mode == RunOptions::Mode::window) {
        std::string path = options_.prefs_path ? *options_.prefs_path : default_prefs_path();
        Result<FilePreferences> store =
            FilePreferences::open(path, [](const std::string& w) { std::fprintf(stderr, "tapquest: warning: %s\n", w.c_str()); });
        if (!store) return store.error();
        prefs_ = std::make_unique<FilePreferences>(std::move(store).value());
    } else {
        prefs_ = std::make_unique<MemoryPreferences>();
    }
    for (auto& [k, v] : options_.seed_prefs) {
        Status s = prefs_->set_int(k, v);
        if (!s) return s;
    }

    ads_ = std::make_unique<SimulatedAdNetwork>(options_.ads, &trace_, [this](bool on) {
        if (engine_) engine_->set_suspended(on);
    });

    std::vector<std::string> dirs{options_.asset_root + "/scenes"};
    for (auto& d : options_.extra_scene_dirs) {
        struct stat st {};
        if (::stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error{"--scenes: no folder " + d};
        dirs.insert(dirs.begin(), d);
    }
    EngineServices services;
    services.prefs = prefs_.get();
    services.ads = ads_.get();
    services.audio = audio;
    services.trace = &trace_;
    services.log_to_stderr = options_.log_to_stderr;
    engine_ = std::make_unique<Engine>(services, dirs, options_.asset_root);
    if (!options_.choose.empty()) queue_ = options_.choose;
    Status s = engine_->start(options_.scene);
    if (!s) return s;
    seen_starts_ = engine_->scene_starts();
    if (options_.autoplay) queue_ = engine_->scene_solution();
    return {};
}

void Session::drive_choices() {
    // A button is on screen once its scene has run a frame (and been drawn).
    if (engine_->suspended() || next_choice_ >= queue_.size() || engine_->frames_in_scene() < 1) return;
    const std::string& op = queue_[next_choice_];
    for (const auto& o : engine_->objects()) {
        if (!o->button || !o->button->enabled || o->button->op != op || !o->active_in_hierarchy()) continue;
        engine_->tap_button(*o);
        ++next_choice_;
        if (!options_.autoplay && next_choice_ == queue_.size()) {
            all_tapped_ = true;
            starts_at_last_tap_ = engine_->scene_starts();
        }
        return;
    }
}

bool Session::frame(std::int64_t dt_ns) {
    if (engine_->game_time_ns() >= seconds_to_ns(options_.seconds) && options_.mode != RunOptions::Mode::window)
        return false;
    if (end_at_ns_ && engine_->game_time_ns() >= *end_at_ns_) return false;

    drive_choices();
    while (next_back_ < options_.back_at.size() &&
           engine_->game_time_ns() + dt_ns >= seconds_to_ns(options_.back_at[next_back_])) {
        engine_->press_back();
        ++next_back_;
    }
    ads_->advance_real_time(static_cast<double>(dt_ns) * 1e-9);
    engine_->step(dt_ns);

    if (engine_->load_error()) {
        failure_ = *engine_->load_error();
        exit_status_ = 2;
        engine_->clear_load_error();
        if (options_.mode != RunOptions::Mode::window) return false;
    }
    if (engine_->scene_starts() != seen_starts_) {
        seen_starts_ = engine_->scene_starts();
        if (options_.autoplay) {
            queue_ = engine_->scene_solution();
            next_choice_ = 0;
            if (engine_->scene_name() == "End" && !end_at_ns_)
                end_at_ns_ = engine_->game_time_ns() + seconds_to_ns(0.5);
        } else if (all_tapped_ && !end_at_ns_ && seen_starts_ > starts_at_last_tap_) {
            end_at_ns_ = engine_->game_time_ns() + seconds_to_ns(0.5);
        }
    }
    return true;
}

int run_headless(const RunOptions& options) {
    Session s;
    Status st = s.open(options, nullptr, true);
    if (!st) {
        std::fprintf(stderr, "tapquest: %s\n", st.message().c_str());
        return 2;
    }
    // Whole nanoseconds, rounded up, so that waits never land a frame late.
    const std::int64_t dt = (1'000'000'000 + options.fps - 1) / options.fps;
    while (s.frame(dt)) {
    }
    // A refused scene has already been logged, naming the file and the place.
    return s.exit_status();
}

}  // namespace tq
