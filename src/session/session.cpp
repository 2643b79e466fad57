// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/session.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>

#include "ads/ad_config.hpp"
#include "framework/high_score.hpp"
#include "services/queued_prefs.hpp"
#include "session/ad_screens.hpp"
#include "session/replay.hpp"
#include "scenes/scene_loader.hpp"
#include "session/refusal_card.hpp"
#include "services/text_catalog.hpp"

namespace tq {

namespace {
// Names a text of the catalogues with its English (tools/po_template.py finds it).
constexpr const char* text_ref(const char*, const char* english) { return english; }
}  // namespace

Session::Session() = default;

Session::~Session() { end_recording(); }

void Session::end_recording() {
    if (!recorder_ || recorder_->failed() || recording_ended_) return;
    recording_ended_ = true;
    if (recorder_->end()) return;
    const int err = errno;
    exit_status_ = 2;
    std::fprintf(stderr, "tapquest: --record: cannot write %s: %s: it holds all %lld frames, with no end line\n",
                 options_.record_path ? options_.record_path->c_str() : "the recording", std::strerror(err),
                 static_cast<long long>(recorder_->frames()));
}

AdScreens Session::ad_screens(bool close_pressed) const {
    AdScreens s = tq::ad_screens(*ads_, close_pressed);
    s.words = &ad_words_;
    return s;
}

Status Session::open_replay() {
    Result<RecordingFile> rec = RecordingFile::open(*options_.replay_path);
    if (!rec) return rec.error();
    replay_.emplace(std::move(rec).value());
    replay_frame_ready_ = replay_->next(replay_frame_);
    const RecordingStart& start = replay_->summary().start;
    const std::string origin = *options_.replay_path + " line 2";
    // The first scene has to be one this build has, before anything runs.
    bool known = false;
    std::vector<std::string> dirs{options_.asset_root + "/scenes"};
    dirs.insert(dirs.end(), options_.extra_scene_dirs.begin(), options_.extra_scene_dirs.end());
    for (const auto& d : dirs) {
        struct stat st {};
        if (::stat((d + "/" + start.scene + ".json").c_str(), &st) == 0 && S_ISREG(st.st_mode)) known = true;
    }
    if (!known) return Error{origin + ": unknown scene \"" + start.scene + "\" (no scene file of that name here)"};
    if (!start.version.empty() && !options_.game_version.empty() && start.version != options_.game_version)
        std::fprintf(stderr, "tapquest: warning: %s was recorded by tapquest %s, this is %s: the replay may differ\n",
                     options_.replay_path->c_str(), start.version.c_str(), options_.game_version.c_str());
    // The session starts as the recorded one did; the recording's inputs
    // and frame durations drive it from there.
    options_.scene = start.scene;
    options_.choose = start.choose;
    options_.autoplay = start.autoplay;
    options_.back_at = start.back_at;
    std::sort(options_.back_at.begin(), options_.back_at.end());
    if (start.seconds) options_.seconds = *start.seconds;
    window_rules_ = !start.seconds;
    options_.mute = start.mute;
    options_.dev = start.dev;
    options_.lang = start.lang;
    options_.ads = start.ads;
    options_.prefs_path.reset();
    options_.seed_prefs = start.prefs;
    return {};
}

Status Session::start_recording() {
    if (options_.record_path) {
        Result<Recorder::Sink> sink = open_recording_file(*options_.record_path);
        if (!sink) return sink.error();
        record_sink_ = std::move(sink).value();
    }
    if (!record_sink_) return {};
    recorder_ = std::make_unique<Recorder>(std::move(record_sink_));
    RecordingStart start;
    start.version = options_.game_version;
    start.front_end = !options_.front_end_name.empty()              ? options_.front_end_name
                      : options_.mode == RunOptions::Mode::window ? "window"
                                                                  : "headless";
    start.scene = options_.scene;
    start.choose = options_.choose;
    start.autoplay = options_.autoplay;
    start.back_at = options_.back_at;
    if (!window_rules_) start.seconds = options_.seconds;
    start.mute = options_.mute;
    start.dev = options_.dev;
    start.lang = options_.lang;
    start.ads = options_.ads;
    start.prefs = prefs_->entries();
    if (!recorder_->begin(start))
        return Error{"--record: cannot write " + (options_.record_path ? *options_.record_path : "the recording")};
    return {};
}

// The language the locale asks for.
std::string Session::locale_language() const {
    return pick_language(!options_.system_languages.empty()
                             ? options_.system_languages
                             : environment_languages([](const char* n) { return std::getenv(n); }));
}

std::string Session::chosen_language() const {
    const std::int32_t stored = prefs_->get_int(language_key, 0);
    const auto& all = shipped_languages();
    if (stored > 0 && stored <= static_cast<std::int32_t>(all.size())) {
        // Chosen in the card.
        return all[static_cast<std::size_t>(stored - 1)].code;
    }
    if (options_.mode == RunOptions::Mode::window) return locale_language();
    return "en";
}

Status Session::load_texts() {
    Result<TextCatalog> texts = TextCatalog::load(options_.text_dir.empty() ? options_.asset_root + "/text" : options_.text_dir, options_.lang, [this](const std::string& w) {
        engine_->log(LogLevel::warning, w);
    });
    // English needs no catalogue (the scenes hold it); another language does.
    if (!texts && options_.lang != "en") return texts.error();
    if (texts) scenes_->set_texts(std::make_shared<const TextCatalog>(std::move(texts).value()));
    ad_words_ = ad_words(scenes_->texts());
    return {};
}

void Session::language_chosen() {
    const std::string was = options_.lang;
    options_.lang = chosen_language();
    if (options_.lang == was) return;
    if (Status s = load_texts(); !s) {
        engine_->log(LogLevel::warning, s.message() + "; the texts stay in " + was);
        options_.lang = was;
        return;
    }
    // Scenes keep each text's id: the shown ones change at once.
    const TextCatalog& texts = scenes_->texts();
    for (const auto& o : engine_->objects()) {
        if (o->text && !o->text->id.empty())
            if (const std::string* t = texts.find(o->text->id)) o->text->value = *t;
        if (o->button && !o->button->label_id.empty())
            if (const std::string* t = texts.find(o->button->label_id)) o->button->label = *t;
    }
}

void Session::open_settings() {
    if (replay_) return;
    deliver(RecordedInput{RecordedInput::Kind::settings});
}

Status Session::open(const RunOptions& options, AudioBackend* audio, bool trace_to_stdout_by_default) {
    options_ = options;
    window_rules_ = options_.mode == RunOptions::Mode::window;
    if (options_.replay_path) {
        // A recording that does not fit is refused before anything is written or run.
        if (Status s = open_replay(); !s) return s;
    }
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

    if (prefs_ && !replay_) {
        // The front end brought its own store.
    } else if (!replay_ && (options_.prefs_path || options_.mode == RunOptions::Mode::window)) {
        std::string path = options_.prefs_path ? *options_.prefs_path : default_prefs_path();
        auto warn = [](const std::string& w) { std::fprintf(stderr, "tapquest: warning: %s\n", w.c_str()); };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        // The browser build has no threads: its file store (node's files,
        // for tapquest-headless.js) saves as it goes.
        auto store = FilePreferences::open(path, warn, progress_keys());  // progress never goes down
        if (!store) return store.error();
        prefs_ = std::make_unique<FilePreferences>(std::move(store).value());
#else
        // Saved on a writer thread: no frame waits for the disk or its lock.
        auto store = QueuedPreferences::open(path, warn, progress_keys());  // progress never goes down
        if (!store) return store.error();
        prefs_ = std::move(store).value();
#endif
    } else {
        prefs_ = std::make_unique<MemoryPreferences>(progress_keys());  // progress never goes down
    }
    // The fresh-start count first: the progress seeded with it belongs to it
    // (seeded after it, it would count as made before the player started over).
    std::stable_partition(options_.seed_prefs.begin(), options_.seed_prefs.end(),
                          [](const auto& kv) { return kv.first == reset_generation_key; });
    for (auto& [k, v] : options_.seed_prefs) {
        Status s = prefs_->set_int(k, v);
        if (!s) return s;
    }
    // The texts' language: asked for, else the player's stored choice,
    // else (in a window) the locale's. Headless runs stay in English unless
    // asked, whatever the environment.
    if (options_.lang.empty()) options_.lang = chosen_language();
    // The recording starts from the store as the first scene finds it.
    if (Status s = start_recording(); !s) return s;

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
    engine_ = std::make_unique<Engine>(services);
    scenes_ = std::make_unique<SceneLoader>(*engine_, dirs, options_.asset_root);
    engine_->set_scene_source(*scenes_);
    card_ = nullptr;
    card_starts_ = -1;
    engine_->set_dev_tools(options_.dev);
    if (Status t = load_texts(); !t) return t;
    engine_->set_language_handler([this] { language_chosen(); });
    if (!options_.choose.empty()) queue_ = options_.choose;
    Status s = engine_->start(options_.scene);
    if (!s) return s;
    seen_starts_ = engine_->scene_starts();
    if (options_.autoplay) queue_ = engine_->scene_solution();
    focus_.update(*engine_, ad_screens());
    return {};
}

// Taps at most one button per frame, in queue order. If no enabled, visible button has the wanted
// operation, the index stays put and the next frame tries again. These taps bypass deliver() and
// are not recorded as inputs: the recording's start holds `choose` and `autoplay`, and a replay
// makes the taps again.
void Session::drive_choices() {
    // A button is on screen once its scene has run a frame (and been drawn).
    if (engine_->suspended() || next_choice_ >= queue_.size() || engine_->frames_in_scene() < 1) return;
    const std::string& op = queue_[next_choice_];
    for (const auto& o : engine_->objects()) {
        if (!o->button || !o->button->enabled || o->button->op != op || !o->active_in_hierarchy()) continue;
        engine_->tap_button(*o);
        ++next_choice_;
        // Under autoplay an empty queue is no end, since the next scene refills it.
        if (!options_.autoplay && next_choice_ == queue_.size()) {
            all_tapped_ = true;
            starts_at_last_tap_ = engine_->scene_starts();
        }
        return;
    }
}

void Session::deliver(const RecordedInput& input) {
    RecordedInput in = input;
    if (in.kind == RecordedInput::Kind::tap) {
        // Only points within reach are taps (the pointer sends no other).
        if (!tap_reach.contains(in.point)) return;
        in.point = quantise_point(in.point);
        in.point.x = std::min(in.point.x, tap_reach.x1 - 1.0f / 16);
        in.point.y = std::min(in.point.y, tap_reach.y1 - 1.0f / 16);
    }
    if (recorder_) recorder_->add_input(in);
    // Kept for the divergence report: the inputs just before a difference.
    constexpr std::size_t keep = 8;
    if (recent_.size() == keep) recent_.erase(recent_.begin());
    recent_.emplace_back(engine_->frame() + 1, in);
    const bool keys = in.kind == RecordedInput::Kind::focus || in.kind == RecordedInput::Kind::focus_to ||
                      in.kind == RecordedInput::Kind::press || in.kind == RecordedInput::Kind::choice;
    if (keys) focus();  // the order as the screen shows it
    switch (in.kind) {
        case RecordedInput::Kind::tap:
            focus_.pointer_used();
            engine_->tap_at(in.point);
            break;
        case RecordedInput::Kind::focus: focus_.move(in.move); break;
        case RecordedInput::Kind::focus_to: focus_.move_to(static_cast<std::size_t>(in.index)); break;
        case RecordedInput::Kind::press:
            if (const FocusTarget* t = focus_.focused()) press_target(*t);
            break;
        case RecordedInput::Kind::choice:
            if (const FocusTarget* t = focus_.choice(in.index)) {
                focus_.focus_on(*t);
                press_target(*t);
            }
            break;
        case RecordedInput::Kind::back: engine_->press_back(); break;
        case RecordedInput::Kind::close_ad: ads_->close_current_ad(); break;
        case RecordedInput::Kind::mute: engine_->set_pref("Muted", in.on ? 1 : 0); break;
        case RecordedInput::Kind::settings:
            // The gear's own tap, so that only what a tap could reach opens the card.
            for (const auto& o : engine_->objects())
                if (o->button && o->button->op == "OpenSettings" && o->active_in_hierarchy()) {
                    engine_->tap_button(*o);
                    break;
                }
            break;
        // The screen: where anchored buttons are drawn and tapped.
        case RecordedInput::Kind::window_size:
            engine_->set_layout(Letterbox::fit(in.width, in.height, in.insets).layout());
            break;
        // What the front end saw; the core has nothing to do with it.
        case RecordedInput::Kind::background:
        case RecordedInput::Kind::foreground: break;
    }
}

std::string_view Session::turn_words() const {
    static constexpr const char* english = text_ref("page.turnPhone", "Turn your phone\nupright to play");
    const std::string* t = scenes_ ? scenes_->texts().find("page.turnPhone") : nullptr;
    return t ? std::string_view(*t) : std::string_view(english);
}

const Focus& Session::focus() {
    if (focus_.stale()) focus_.refresh(*engine_, ad_screens());
    return focus_;
}

void Session::press_target(const FocusTarget& t) {
    // Through the same doors as the pointer: a tap at the button's centre
    // (the engine finds the button there, as for any tap), or the ad's close.
    if (t.button) {
        engine_->tap_at(t.centre);
    } else {
        ads_->close_current_ad();
    }
}

void Session::move_focus(FocusMove m) {
    if (replay_) return;
    RecordedInput in{RecordedInput::Kind::focus};
    in.move = m;
    deliver(in);
}
void Session::focus_to(std::size_t index) {
    if (replay_ || index > static_cast<std::size_t>(recording_max_focus_index)) return;
    RecordedInput in{RecordedInput::Kind::focus_to};
    in.index = static_cast<int>(index);
    deliver(in);
}
void Session::press_focused() {
    if (!replay_) deliver(RecordedInput{RecordedInput::Kind::press});
}
void Session::press_choice(int n) {
    if (replay_ || n < 1 || n > recording_max_choice) return;
    RecordedInput in{RecordedInput::Kind::choice};
    in.index = n;
    deliver(in);
}

void Session::tap_at(Vec2 p) {
    if (!replay_) deliver(RecordedInput{RecordedInput::Kind::tap, p});
}
void Session::press_back() {
    if (!replay_) deliver(RecordedInput{RecordedInput::Kind::back});
}
void Session::close_ad() {
    if (!replay_) deliver(RecordedInput{RecordedInput::Kind::close_ad});
}
void Session::set_muted(bool on) {
    if (replay_) return;
    RecordedInput in{RecordedInput::Kind::mute};
    in.on = on;
    deliver(in);
}
void Session::set_background(bool on) {
    if (!replay_) deliver(RecordedInput{on ? RecordedInput::Kind::background : RecordedInput::Kind::foreground});
}
void Session::set_window_size(int width, int height, Insets insets) {
    if (replay_ || width < 1 || height < 1) return;
    RecordedInput in{RecordedInput::Kind::window_size};
    in.width = std::min(width, 100'000);
    in.height = std::min(height, 100'000);
    auto side = [](int v) { return std::clamp(v, 0, 100'000); };
    in.insets = Insets{side(insets.top), side(insets.right), side(insets.bottom), side(insets.left)};
    deliver(in);
}

std::string_view Session::notice() const {
    switch (prefs_ ? prefs_->save_trouble() : SaveTrouble::none) {
        case SaveTrouble::none: return {};
        case SaveTrouble::storage_full: return "Can't save progress: disk or storage full";
        case SaveTrouble::cannot_write: return "Can't save progress: storage can't be written";
        case SaveTrouble::lock_busy: return "Saving waits for another Tapquest window";
    }
    return {};
}

std::int64_t Session::next_replay_frame_ns() const {
    if (!replay_ || !replay_frame_ready_) return 0;
    return replay_frame_.dt_ns;
}

bool Session::frame(std::int64_t dt_ns) {
    // A trace that cannot be written ends the run: what it leaves out would be lost.
    if (!trace_.write_error().empty()) {
        if (!trace_failed_) {
            const bool to_file = options_.trace_path && *options_.trace_path != "-";
            failure_ = to_file ? "--trace: cannot write " + *options_.trace_path + ": " + trace_.write_error()
                               : "--trace: cannot write to standard output: " + trace_.write_error();
            exit_status_ = 2;
            trace_failed_ = true;
        }
        return false;
    }
    if (engine_->game_time_ns() >= seconds_to_ns(options_.seconds) && !window_rules_) return false;
    if (end_at_ns_ && engine_->game_time_ns() >= *end_at_ns_) return false;
    if (replay_) {
        if (!replay_frame_ready_) {
            // A file changed under the replay ends it as a refused one would.
            if (!replay_->error().empty() && !replay_changed_) {
                failure_ = replay_->error();
                exit_status_ = 2;
                replay_changed_ = true;
            }
            return false;
        }
        if (options_.until_frame && static_cast<std::int64_t>(replay_next_) >= *options_.until_frame) return false;
        // The recorded frame, not the caller's clock; the one after it is read ahead.
        const RecordedFrame f = std::move(replay_frame_);
        ++replay_next_;
        replay_frame_ready_ = replay_->next(replay_frame_);
        dt_ns = f.dt_ns;
        for (const RecordedInput& in : f.inputs) deliver(in);
    }
    // A frame lasts at least a nanosecond (a recording holds no empty frames).
    dt_ns = std::max<std::int64_t>(dt_ns, 1);
    if (recorder_ && !recorder_->frame(dt_ns) && !record_warned_) {
        // A full disk: what was written stays a recording up to here (a
        // replay says where it was cut). A window's player plays on; a
        // headless run stops, as when its trace cannot be written.
        const int err = errno;
        record_warned_ = true;
        exit_status_ = 2;
        const char* what = options_.record_path ? options_.record_path->c_str() : "the recording";
        if (options_.mode == RunOptions::Mode::window) {
            std::fprintf(stderr, "tapquest: warning: --record: cannot write %s: %s: the recording stops here, the game goes on\n",
                         what, std::strerror(err));
        } else {
            std::fprintf(stderr, "tapquest: --record: cannot write %s: %s: it holds the first %lld frames\n", what,
                         std::strerror(err), static_cast<long long>(recorder_->frames() - 1));
            return false;
        }
    }

    drive_choices();
    while (next_back_ < options_.back_at.size() &&
           engine_->game_time_ns() + dt_ns >= seconds_to_ns(options_.back_at[next_back_])) {
        engine_->press_back();
        ++next_back_;
    }
    ads_->advance_real_time(static_cast<double>(dt_ns) * 1e-9);
    engine_->step(dt_ns);
    focus_.update(*engine_, ad_screens());

    if (engine_->load_error()) {
        failure_ = *engine_->load_error();
        exit_status_ = 2;
        engine_->clear_load_error();
        if (!window_rules_ || engine_->refused_scene() == refusal_card_scene) return false;
        // A player is never left in front of a scene that did not come:
        // the card names the fault and leads back to the menu, or out of
        // the game when the menu is what was refused.
        const bool menu_refused = engine_->refused_scene() == menu_scene;
        scenes_->provide(refusal_card_scene, "(the refusal card)", refusal_card(failure_, !menu_refused));
        engine_->load_scene(refusal_card_scene);
    }
    if (engine_->scene_starts() != card_starts_) {
        card_starts_ = engine_->scene_starts();
        card_ = dynamic_cast<RefusalCard*>(engine_->find_component("RefusalCard"));
    }
    if (card_ && card_->quit_requested) return false;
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
    // The trace a replay is checked against, read before anything runs.
    std::optional<TraceExpectation> expect;
    if (options.expect_path) {
        Result<TraceExpectation> e = TraceExpectation::load(*options.expect_path);
        if (!e) {
            std::fprintf(stderr, "tapquest: %s\n", e.error().message.c_str());
            return 2;
        }
        expect.emplace(std::move(e).value());
    }
    int status = 0;
    bool at_until = false;
    std::string ended;
    {
        Session s;
        if (expect) expect->attach(s);
        Status st = s.open(options, nullptr, true);
        if (!st) {
            std::fprintf(stderr, "tapquest: %s\n", st.message().c_str());
            return 2;
        }
        // Whole nanoseconds, rounded up, so that waits never land a frame late.
        const std::int64_t dt = (1'000'000'000 + options.fps - 1) / options.fps;
        while (!(expect && expect->diverged()) && s.frame(dt)) {
        }
        if (s.replay()) {
            report_replay_end(s, options);
            // Lines left in the expected trace are only not wanted when the
            // replay was stopped at --until; a recording that ran out first,
            // or a session that ended on its own, leaves them missing.
            at_until = options.until_frame && static_cast<std::int64_t>(s.replayed_frames()) >= *options.until_frame;
            if (options.until_frame && !at_until)
                ended = "the replay ended after frame " + std::to_string(s.replayed_frames()) + ", before --until " +
                        std::to_string(*options.until_frame);
        }
        // A refused scene has already been logged, naming the file and the place.
        if (s.failure_unsaid()) std::fprintf(stderr, "tapquest: %s\n", s.failure().c_str());
        s.end_recording();
        status = s.exit_status();
    }
    // The session's last lines (the scene torn down) are in now.
    if (expect) {
        expect->finish(at_until, ended);
        if (expect->diverged()) {
            std::fputs(expect->report().c_str(), stderr);
            return 1;
        }
    }
    return status;
}

}  // namespace tq
