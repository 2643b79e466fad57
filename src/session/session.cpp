#include "session/session.hpp"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

#include "ads/ad_config.hpp"

namespace tq {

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

    if (prefs_) {
        // The front end brought its own store.
    } else if (options_.prefs_path || options_.mode == RunOptions::Mode::window) {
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
    engine_->set_dev_tools(options_.dev);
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
