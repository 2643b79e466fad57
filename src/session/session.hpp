// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// One run of the game: the options it was started with and the services
// wired behind the engine (store, simulated ad network, trace). Shared by the
// headless runner, the window and the screenshot writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adnet/simulated_network.hpp"
#include "services/audio.hpp"
#include "engine/engine.hpp"
#include "engine/view.hpp"
#include "services/prefs.hpp"
#include "services/trace.hpp"
#include "session/focus.hpp"
#include "session/recording.hpp"

class RefusalCard;

namespace tq {

class SceneLoader;
class TextCatalog;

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
    int screen_w = 0, screen_h = 0;       // screenshots: the output's size (0: the design screen's)
    bool mute = false;
    bool dev = false;                     // show the developer tools (ad test buttons)
    std::string lang;                     // the texts' language ("pt-BR"); empty: stored choice, locale, English
    // What the system asks for, best first (the page's navigator.languages);
    // empty: the environment's locale (LC_ALL, LC_MESSAGES, LANG).
    std::vector<std::string> system_languages;
    bool exit_after_first_frame = false;  // window: quit once the first frame is shown (startup timing)
    std::string frame_stats_path;         // window: one JSON line per frame (work time), empty: none
    std::string asset_root;               // holds scenes/, art/, sounds/, config/
    std::vector<std::string> extra_scene_dirs;
    std::string sound_dir;                // synthesised clips (.ogg)
    std::string text_dir;                 // compiled catalogues (<lang>.json); empty: asset_root/text
    bool record_trace = false;            // keep trace lines in memory (tests)
    bool log_to_stderr = true;
    std::optional<std::string> record_path;   // write a recording of the session
    std::optional<std::string> replay_path;   // run a recording instead of live input
    std::optional<std::int64_t> until_frame;  // a replay stops after this frame
    std::optional<std::string> expect_path;   // a replay stops where its trace leaves this one
    std::string front_end_name;               // recorded; empty: "window" or "headless" from the mode
    std::string game_version;                 // recorded; filled in by the executables
};

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Writes the recording's end line (unless end_recording() did).
    ~Session();
    // Writes the recording's end line now; one that cannot be written
    // makes the exit status 2 and says so.
    void end_recording();

    // Where the recording goes when it is not a file (the browser keeps it
    // in the page). Call before open(); `--record FILE` needs none.
    void set_record_sink(Recorder::Sink sink) { record_sink_ = std::move(sink); }

    // Opens the store, the ad settings, the trace and the ad network, builds
    // the engine and its first scene. `audio` may be null (silent). With
    // `replay_path` the recording is read and checked whole first, and the
    // session starts as the recorded one did.
    Status open(const RunOptions& options, AudioBackend* audio, bool trace_to_stdout_by_default);
    // A store of the front end's own (the browser's), used by open() instead
    // of a file or memory store. Call before open().
    void use_store(std::unique_ptr<Preferences> store) { prefs_ = std::move(store); }

    // The player's input, from a front end, between frames. Everything that
    // enters the game goes through here, so that a recording holds it with
    // the frame that follows. While a recording is replayed, live input is
    // ignored: the recording plays the game.
    void tap_at(Vec2 design_point);  // a release over the button it pressed
    void press_back();
    void close_ad();                 // the player closes the full-screen ad
    void set_muted(bool on);         // stored as the Muted preference
    void set_background(bool on);    // the game left / came back to the screen
    // The window's size and its display's safe-area insets, in the same
    // pixels: anchored buttons keep to that screen's safe edges.
    void set_window_size(int width, int height, Insets insets = {});
    // Keys and gamepads (session/focus.hpp; front ends map their devices
    // through session/keys.hpp). A press reaches the focused button as a
    // tap at its centre would, and the ad's close button as its close.
    void move_focus(FocusMove m);
    void focus_to(std::size_t index);  // the index-th of focus().order()
    void press_focused();
    void press_choice(int n);          // the panel's n-th choice, 1 to 4
    // The focus as the last frame left it (moves since included), its
    // order made for what is shown now.
    const Focus& focus();
    // The ring round the focused button, for the view; none while the keys are not in use.
    std::optional<FocusRing> focus_ring() const { return focus_.ring(); }

    // Replays: the recording, the duration of the frame to come (0 when the
    // recording is over) and the frames run from it so far.
    const RecordingSummary* replay() const { return replay_ ? &replay_->summary() : nullptr; }
    std::int64_t next_replay_frame_ns() const;
    std::size_t replayed_frames() const { return replay_next_; }
    // The latest inputs delivered (frame they were delivered in, input).
    const std::vector<std::pair<std::int64_t, RecordedInput>>& recent_inputs() const { return recent_; }

    Engine& engine() { return *engine_; }
    SceneLoader& scenes() { return *scenes_; }
    SimulatedAdNetwork& ads() { return *ads_; }
    // The ad screens over the game as the view shows them (`close_pressed`:
    // a pointer holds the card's close button): what front ends draw.
    AdScreens ad_screens(bool close_pressed = false) const;
    Trace& trace() { return trace_; }
    Preferences& prefs() { return *prefs_; }
    // Words for the player while progress cannot be saved (the store's
    // trouble; a full disk, another copy holding the lock), "" otherwise.
    // The view shows them; they go once a save goes through.
    std::string_view notice() const;
    // The words of the card a phone held sideways shows (the view's turn
    // card), in the session's language.
    std::string_view turn_words() const;
    const RunOptions& options() const { return options_; }

    // Drives choices, the back key and autoplay, then runs one frame.
    // Returns false when the run is over.
    bool frame(std::int64_t dt_ns);
    // Exit status: 0 after a normal end, 2 after a refused scene (in a
    // window too, where the run goes on through the refusal card), a
    // trace that could not be written (as when --trace cannot be opened)
    // or a recording that could not be written whole (headless, the run
    // stops there; in a window the game goes on unrecorded).
    int exit_status() const { return exit_status_; }
    const std::string& failure() const { return failure_; }
    // Whether the failure is still to be said (a refused scene has been logged already).
    bool failure_unsaid() const { return trace_failed_ || replay_changed_; }
    // For the window: whether the run should end on its own (headless rules).
    bool scripted() const { return !options_.choose.empty() || options_.autoplay; }

    // Opens the settings card of the scene shown, as its gear would (a
    // gamepad's Start, a key): recorded, and nothing when the scene has no
    // gear or an ad covers the game.
    void open_settings();

private:
    std::string locale_language() const;
    // The language the store's Language key asks for now (else the locale's
    // in a window, else English).
    std::string chosen_language() const;
    Status load_texts();
    // The player chose another language: every text shown now and every
    // scene built from now on in it.
    void language_chosen();

    AdWords ad_words_;  // the ad screens' words, from the texts loaded

    void drive_choices();
    void deliver(const RecordedInput& in);
    void press_target(const FocusTarget& t);
    Status open_replay();
    Status start_recording();
    RunOptions options_;
    bool window_rules_ = true;  // no time limit, a refused scene does not end the run
    Recorder::Sink record_sink_;
    std::unique_ptr<Recorder> recorder_;
    bool record_warned_ = false;
    bool recording_ended_ = false;
    std::optional<RecordingFile> replay_;
    RecordedFrame replay_frame_;       // the frame to come, read ahead
    bool replay_frame_ready_ = false;  // false: the recording is over
    std::size_t replay_next_ = 0;
    std::vector<std::pair<std::int64_t, RecordedInput>> recent_;
    Focus focus_;
    Trace trace_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<SimulatedAdNetwork> ads_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<SceneLoader> scenes_;  // the engine's scene source, gone before it
    std::vector<std::string> queue_;
    std::size_t next_choice_ = 0;
    std::size_t next_back_ = 0;
    bool all_tapped_ = false;
    std::int64_t starts_at_last_tap_ = 0;
    std::optional<std::int64_t> end_at_ns_;
    std::int64_t seen_starts_ = 0;
    // The scene's refusal card, if it has one, looked for once per scene
    // start (components come only with a scene), not every frame.
    RefusalCard* card_ = nullptr;
    std::int64_t card_starts_ = -1;
    int exit_status_ = 0;
    bool trace_failed_ = false;
    bool replay_changed_ = false;  // the recording's file changed under the replay
    std::string failure_;
};

// The headless run: a fixed frame clock, no display, no audio, no font.
int run_headless(const RunOptions& options);

}  // namespace tq
