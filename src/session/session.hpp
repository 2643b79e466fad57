// One run of the game: the options it was started with and the services
// wired behind the engine (store, simulated ad network, trace). Shared by the
// headless runner, the window and the screenshot writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adnet/simulated_network.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/prefs.hpp"
#include "platform/trace.hpp"

namespace tq {

struct RunOptions {
    enum class Mode { window, headless, screenshot } mode = Mode::window;
    std::string scene = "Boot";
    int fps = 60;
    double seconds = 600;
    std::vector<std::string> choose;
    std::optional<std::string> trace_path;  // "-" or unset: standard output (headless)
    std::optional<std::string> prefs_path;
    std::vector<std::pair<std::string, std::int32_t>> seed_prefs;
    SimulatedAdSettings ads;
    std::vector<double> back_at;
    bool autoplay = false;
    std::string screenshot_dir;
    std::vector<double> screenshot_at;
    bool mute = false;
    bool dev = false;                     // show the developer tools (ad test buttons)
    bool exit_after_first_frame = false;  // window: quit once the first frame is shown (startup timing)
    std::string asset_root;               // holds scenes/, art/, sounds/, config/
    std::vector<std::string> extra_scene_dirs;
    std::string sound_dir;                // synthesised clips (.wav)
    bool record_trace = false;            // keep trace lines in memory (tests)
    bool log_to_stderr = true;
};

class Session {
public:
    // Opens the store, the ad settings, the trace and the ad network, builds
    // the engine and its first scene. `audio` may be null (silent).
    Status open(const RunOptions& options, AudioBackend* audio, bool trace_to_stdout_by_default);
    // A store of the front end's own (the browser's), used by open() instead
    // of a file or memory store. Call before open().
    void use_store(std::unique_ptr<Preferences> store) { prefs_ = std::move(store); }

    Engine& engine() { return *engine_; }
    SimulatedAdNetwork& ads() { return *ads_; }
    Trace& trace() { return trace_; }
    Preferences& prefs() { return *prefs_; }
    const RunOptions& options() const { return options_; }

    // Drives choices, the back key and autoplay, then runs one frame.
    // Returns false when the run is over.
    bool frame(std::int64_t dt_ns);
    // Exit status: 0 after a normal end, 2 after a refused scene.
    int exit_status() const { return exit_status_; }
    const std::string& failure() const { return failure_; }
    // For the window: whether the run should end on its own (headless rules).
    bool scripted() const { return !options_.choose.empty() || options_.autoplay; }

private:
    void drive_choices();
    RunOptions options_;
    Trace trace_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<SimulatedAdNetwork> ads_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> queue_;
    std::size_t next_choice_ = 0;
    std::size_t next_back_ = 0;
    bool all_tapped_ = false;
    std::int64_t starts_at_last_tap_ = 0;
    std::optional<std::int64_t> end_at_ns_;
    std::int64_t seen_starts_ = 0;
    int exit_status_ = 0;
    std::string failure_;
};

// The headless run: a fixed frame clock, no display, no audio, no font.
int run_headless(const RunOptions& options);

}  // namespace tq
