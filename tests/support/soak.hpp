// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Test support for long runs: one Session driven scene after scene at the
// normal 60 fps, with the watches a long run needs (resident memory, live ad
// handlers, pending timers, objects per scene, log lines) and none of the
// trace kept in memory.
//
// A planner picks, at each scene start, what to do in that scene: tap
// operations in order (each as soon as a shown, enabled button is bound to
// it, the scene has run a frame and no ad covers the game, the way the
// headless runner taps), leave by the Home button some seconds after the
// last tap, or ask for another scene at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "session/session.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TQ_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQ_SOAK_ASAN 1
#endif
#endif

namespace tqtest {

#ifdef TQ_SOAK_ASAN
// ASan keeps freed memory in quarantine and shadow pages grow with it:
// resident memory says nothing about leaks there.
inline constexpr bool under_address_sanitizer = true;
#else
inline constexpr bool under_address_sanitizer = false;
#endif

// Scene visits of a soak run: TQ_SOAK_VISITS, or `fallback`.
inline int soak_visits(int fallback = 1000) {
    const char* v = std::getenv("TQ_SOAK_VISITS");
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 1 || n > 10'000'000) {
        ADD_FAILURE() << "TQ_SOAK_VISITS must be a positive whole number, got \"" << v << "\"";
        return fallback;
    }
    return static_cast<int>(n);
}

// Resident set size of this process in bytes, from /proc/self/statm.
inline std::int64_t resident_bytes() {
    std::ifstream in("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

inline bool shipped_scene_exists(const std::string& name) {
    struct stat st {};
    std::string p = std::string(TQ_SOURCE_DIR) + "/assets/scenes/" + name + ".json";
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A choice of the current scene: a button under the first panel
// ("btnPanel", stage 1) or the second ("btnPanel2", stage 2).
struct Choice {
    std::string op;
    int stage = 1;
    bool wins = false;  // listed in the scene's solution
};

inline std::vector<Choice> scene_choices(const tq::Engine& e) {
    std::vector<Choice> out;
    const auto& solution = e.scene_solution();
    for (const auto& o : e.objects()) {
        if (!o->button || o->persistent()) continue;
        int stage = 0;
        for (const tq::SceneObject* p = o->parent(); p && !stage; p = p->parent()) {
            if (p->name() == "btnPanel") stage = 1;
            if (p->name() == "btnPanel2") stage = 2;
        }
        if (!stage) continue;
        bool wins = false;
        for (const auto& s : solution) wins = wins || s == o->button->op;
        out.push_back({o->button->op, stage, wins});
    }
    return out;
}

// What to do in one scene.
struct Plan {
    std::vector<std::string> taps;       // in order
    std::optional<double> home_after;    // seconds after the last tap: tap "Home"
    std::optional<std::string> jump_to;  // ask for this scene before the first frame
};

// What one scene start looks like.
struct Visit {
    std::size_t objects = 0;
    std::size_t components = 0;
    std::size_t persistent = 0;  // objects kept across loads
    std::size_t music = 0;       // music objects playing
};

class SoakRun {
public:
    using Planner = std::function<Plan(const tq::Engine&)>;

    // Opens the session (trace kept nowhere: a listener counts what the checks need).
    explicit SoakRun(tq::RunOptions o) {
        o.record_trace = false;
        o.log_to_stderr = false;
        o.trace_path.reset();
        o.seconds = 1e8;
        options_ = o;
        session_.trace().set_listener([this](const nlohmann::ordered_json& l) { listen(l); });
        tq::Status st = session_.open(o, nullptr, false);
        opened_ = st.ok();
        if (!opened_) ADD_FAILURE() << "the session did not open: " << st.message();
    }

    bool opened() const { return opened_; }
    tq::Session& session() { return session_; }
    tq::Engine& engine() { return session_.engine(); }

    // Plays until `visits` scene starts have happened (the first scene counts),
    // calling `at_visit(i)` at visit i. Each scene start is checked against the
    // first visit of the same scene: the same objects and components, and
    // never more objects kept across loads or music playing than after the
    // run's first scene. Nothing is kept per visit, so that the run's own
    // bookkeeping does not show up in resident memory. Stops early, with a
    // failure, when the session ends or a scene runs far too long.
    void play(int visits, const Planner& planner, const std::function<void(int)>& at_visit = {}) {
        if (!opened_) return;
        const std::int64_t dt = (1'000'000'000 + options_.fps - 1) / options_.fps;
        // No scene of the game takes anywhere near this long to end or restart.
        const std::int64_t stuck_frames = 180 * options_.fps;
        while (visits_ < visits) {
            game_seconds_ = engine().game_time();
            record_visit();
            if (at_visit) at_visit(visits_);
            if (visits_ >= visits) break;
            Plan plan = planner(engine());
            if (plan.jump_to) engine().load_scene(*plan.jump_to);
            std::size_t next_tap = 0;
            std::optional<std::int64_t> home_at;
            const std::int64_t starts = engine().scene_starts();
            std::int64_t frames = 0;
            while (engine().scene_starts() == starts) {
                if (next_tap < plan.taps.size() && tap(plan.taps[next_tap])) {
                    ++next_tap;
                    if (next_tap == plan.taps.size() && plan.home_after)
                        home_at = engine().game_time_ns() + tq::seconds_to_ns(*plan.home_after);
                }
                if (home_at && engine().game_time_ns() >= *home_at && tap("Home")) home_at.reset();
                if (!session_.frame(dt)) {
                    ADD_FAILURE() << "the session ended in " << engine().scene_name() << " at visit " << visits_
                                  << ": " << session_.failure();
                    return;
                }
                watch();
                ++frames_;
                if (++frames > stuck_frames) {
                    ADD_FAILURE() << engine().scene_name() << " ran " << frames << " frames without a scene start"
                                  << " (taps done " << next_tap << " of " << plan.taps.size() << ")";
                    return;
                }
            }
        }
    }

    int visits() const { return visits_; }
    int visits_of(const std::string& scene) const {
        auto it = visits_of_.find(scene);
        return it == visits_of_.end() ? 0 : it->second;
    }
    std::int64_t frames() const { return frames_; }
    double game_seconds() const { return game_seconds_; }  // at the last visit
    std::int64_t taps() const { return taps_; }
    std::size_t max_live_handlers() const { return max_handlers_; }
    std::size_t max_pending_timers() const { return max_timers_; }
    std::size_t max_objects() const { return max_objects_; }
    // The most objects any scene starts with (its first visit).
    std::size_t largest_scene() const {
        std::size_t n = 0;
        for (const auto& [name, v] : first_) n = std::max(n, v.objects);
        return n;
    }
    // Warning and error log lines (the first few).
    const std::vector<std::string>& complaints() const { return complaints_; }
    std::int64_t count(const std::string& ad_event) const {
        auto it = ad_events_.find(ad_event);
        return it == ad_events_.end() ? 0 : it->second;
    }

private:
    // Taps the first shown, enabled button bound to `op`, as the runner does.
    bool tap(const std::string& op) {
        tq::Engine& e = engine();
        if (e.suspended() || e.frames_in_scene() < 1) return false;
        for (const auto& o : e.objects()) {
            if (!o->button || !o->button->enabled || o->button->op != op || !o->active_in_hierarchy()) continue;
            e.tap_button(*o);
            return true;
        }
        return false;
    }

    void record_visit() {
        const tq::Engine& e = engine();
        ++visits_;
        Visit v;
        v.objects = e.objects().size();
        v.components = e.components().size();
        for (const auto& o : e.objects()) v.persistent += o->persistent() ? 1 : 0;
        v.music = e.music_objects();
        if (visits_ == 1) run_first_ = v;
        ++visits_of_[e.scene_name()];
        auto [it, fresh] = first_.emplace(e.scene_name(), v);
        const Visit& f = it->second;
        if (!fresh && reported_ < 10 &&
            (v.objects != f.objects || v.components != f.components || v.persistent != f.persistent)) {
            ++reported_;
            ADD_FAILURE() << "visit " << visits_ << " (" << e.scene_name() << ") starts with " << v.objects
                          << " objects, " << v.components << " components, " << v.persistent
                          << " kept across loads; the first visit of " << e.scene_name() << " had " << f.objects
                          << ", " << f.components << ", " << f.persistent;
        }
        if (reported_ < 10 && (v.persistent > run_first_.persistent || v.music > run_first_.music)) {
            ++reported_;
            ADD_FAILURE() << "visit " << visits_ << " (" << e.scene_name() << "): " << v.persistent
                          << " objects kept across loads and " << v.music << " music objects playing; the first"
                          << " scene left " << run_first_.persistent << " and " << run_first_.music;
        }
        watch();
    }

    void watch() {
        const tq::Engine& e = engine();
        max_handlers_ = std::max(max_handlers_, session_.ads().live_handler_count());
        max_timers_ = std::max(max_timers_, e.pending_timers());
        max_objects_ = std::max(max_objects_, e.objects().size());
    }

    void listen(const nlohmann::ordered_json& l) {
        const std::string& ev = l["ev"].get_ref<const std::string&>();
        if (ev == "log") {
            if (l["level"] != "info" && complaints_.size() < 20)
                complaints_.push_back(l["scene"].get<std::string>() + ": " + l["level"].get<std::string>() + ": " +
                                      l["text"].get<std::string>());
        } else if (ev == "tap") {
            ++taps_;
        } else if (ev == "ad_event") {
            const std::string& name = l["event"].get_ref<const std::string&>();
            auto it = ad_events_.find(name);
            if (it == ad_events_.end()) it = ad_events_.emplace(name, 0).first;
            ++it->second;
        }
    }

    tq::RunOptions options_;
    tq::Session session_;
    bool opened_ = false;
    int visits_ = 0;
    Visit run_first_;
    std::map<std::string, Visit, std::less<>> first_;
    std::map<std::string, int, std::less<>> visits_of_;
    int reported_ = 0;
    std::int64_t frames_ = 0;
    double game_seconds_ = 0;
    std::int64_t taps_ = 0;
    std::size_t max_handlers_ = 0;
    std::size_t max_timers_ = 0;
    std::size_t max_objects_ = 0;
    std::vector<std::string> complaints_;
    std::map<std::string, std::int64_t, std::less<>> ad_events_;
};

}  // namespace tqtest
