// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Recordings: everything that enters the game during a session, so that the
// session can be run again, frame for frame, on the headless clock. The game
// is deterministic on its frame clock; what a recording has to keep is what
// the game cannot know by itself: how it was started (first scene, options,
// the stored preferences, the ad network's settings) and, for every frame,
// its duration and the player's input delivered in it.
//
// The file is JSON lines, written as the session runs and flushed line by
// line, each frame's line before that frame runs, so that a session that
// crashes or is killed can still be replayed up to the moment it died:
//
//   {"format":"tapquest-recording","version":1}
//   {"game":"tapquest","version":"0.1.0","front_end":"window","scene":"Boot",
//    "options":{...},"prefs":{"Group1":3},"ads":{"mode":"fill",...}}
//   16683211                                  a frame: its duration in ns
//   [16702330,["tap",540,1210.5],["back"]]    a frame and its inputs, in order
//   {"end":1234}                              the session ended (frames run)
//
// Inputs: ["tap",x,y] a tap released at a design point (1080x1920 design
// pixels), ["back"] the back key, ["close"] the player closed a full-screen
// ad, ["mute",true|false], ["settings"] the settings card asked for (a
// gamepad's Start; the card's own taps are taps), ["background"] / ["foreground"] and
// ["size",w,h] or ["size",w,h,top,right,bottom,left] (the window's size and
// its display's safe-area insets, in the same pixels) are what the front end
// saw. The core does not act on background and foreground; the size places
// anchored buttons (engine/letterbox.hpp), so a replay taps what was tapped.
// Keys and gamepads: ["focus","next"] moves the
// focus ("next", "previous", "up", "down", "left", "right"), ["focus",n]
// puts it on the n-th button of the focus order (0-based; the page's
// screen reader mirror), ["press"] presses the focused button and
// ["choice",n] the panel's n-th choice (1 to 4, the number keys); see
// session/focus.hpp. Files without them read as before.
//
// This unit writes and reads the format. It does not run anything: the
// session feeds the recorder and runs a recording it has read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adnet/simulated_network.hpp"
#include "engine/engine.hpp"  // Vec2, design size
#include "session/focus.hpp"    // FocusMove
#include "services/result.hpp"

namespace tq {

inline constexpr std::string_view recording_format = "tapquest-recording";
inline constexpr int recording_version = 1;
// Focus orders past this are refused in a file (a screen holds a dozen buttons).
inline constexpr int recording_max_focus_index = 999;
inline constexpr int recording_max_choice = 4;
// Longest frame a recording may hold (a front end caps its frames far lower).
inline constexpr std::int64_t recording_max_frame_ns = 60'000'000'000;

struct RecordedInput {
    enum class Kind { tap, back, close_ad, mute, background, foreground, window_size, settings, focus, focus_to, press, choice };
    Kind kind = Kind::tap;
    Vec2 point{};        // tap: design pixels, within tap_reach
    int width = 0;       // window_size
    int height = 0;
    Insets insets{};     // window_size: the safe area's (none in older recordings)
    bool on = false;     // mute
    FocusMove move = FocusMove::next;  // focus
    int index = 0;       // focus_to: 0-based; choice: 1 to 4
};

// How the session began.
struct RecordingStart {
    std::string game = "tapquest";
    std::string version;       // the game's version that recorded it
    std::string front_end;     // "window", "headless" or "browser"
    std::string scene;         // the first scene
    // The options that steer the core.
    std::vector<std::string> choose;
    bool autoplay = false;
    std::vector<double> back_at;
    std::optional<double> seconds;  // the headless run's game-time limit (none in a window)
    bool mute = false;
    bool dev = false;  // the developer tools shown
    std::string lang = "en";  // the texts' language
    // The stored preferences when the first scene was loaded.
    std::vector<std::pair<std::string, std::int32_t>> prefs;
    SimulatedAdSettings ads;
};

struct RecordedFrame {
    std::int64_t dt_ns = 0;
    std::vector<RecordedInput> inputs;
};

// What a recording holds besides its frames.
struct RecordingSummary {
    RecordingStart start;
    std::size_t frame_count = 0;       // whole frames in the file
    std::size_t first_frame_line = 3;  // 1-based line of frame 1
    bool ended = false;                // the session wrote its end line
    // Set when the last line was cut short (the session was killed while
    // writing it): the replay stops at the last whole frame.
    std::optional<std::size_t> cut_line;
};

// A recording read whole into memory (from text in memory: tests, fuzzing).
struct Recording : RecordingSummary {
    std::vector<RecordedFrame> frames;
};

// Writes a recording through a sink that takes one whole line (with its
// newline) at a time and returns false when it could not write it. The sink
// is expected to flush: the window's sink writes and flushes a file, the
// browser's appends to the page's copy.
class Recorder {
public:
    using Sink = std::function<bool(std::string_view line)>;
    explicit Recorder(Sink sink) : sink_(std::move(sink)) {}

    // The header and the start line.
    bool begin(const RecordingStart& start);
    // Queues an input for the next frame's line. Tap points are rounded to
    // 1/16 design pixel (see quantise_point); the caller delivers the point
    // this returns, so the game sees exactly what the file holds.
    void add_input(const RecordedInput& input);
    // Writes the line of the frame about to run, with the queued inputs.
    bool frame(std::int64_t dt_ns);
    // The session is over.
    bool end();

    std::int64_t frames() const { return frames_; }
    bool failed() const { return failed_; }
    const std::vector<RecordedInput>& pending() const { return pending_; }

private:
    bool write(std::string_view line);
    Sink sink_;
    std::vector<RecordedInput> pending_;
    std::string line_;
    std::int64_t frames_ = 0;
    bool failed_ = false;
};

// A design point rounded to 1/16 pixel: short in the file, read back exactly.
Vec2 quantise_point(Vec2 p);

// The text of one frame's line (without the newline).
std::string recorded_frame_text(const RecordedFrame& frame);
// "tap (540, 1210.5)", "back", ... for messages.
std::string describe_input(const RecordedInput& input);

// Reads a whole recording. `origin` names the file in messages, which read
// `<origin> line <n>: <fault>`. Nothing of a refused recording is returned.
Result<Recording> parse_recording(std::string_view text, std::string_view origin);

// A recording file, read as a stream: open() reads it through once and
// checks every line, keeping only its start and how many frames it holds,
// so that a file that does not fit is refused whole before anything runs;
// next() then reads the frames again, one at a time. Memory stays within a
// few times the longest line (at most 1 MiB), however long the file.
//
// The file is read from the descriptor open() checked: a recording still
// being written replays the frames it held when it was opened. A file
// changed in place since (cut, rewritten) stops next() with a message.
class RecordingFile {
public:
    // A FIFO, a device or a folder is refused at once (nothing waits for a
    // writer); so is a file larger than 512 MiB.
    static Result<RecordingFile> open(const std::string& path);
    RecordingFile(RecordingFile&& other) noexcept;
    RecordingFile& operator=(RecordingFile&& other) noexcept;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    ~RecordingFile();

    const RecordingSummary& summary() const { return summary_; }
    // The next frame into `f`. False after the last whole frame, or when the
    // file no longer reads as it did (error() then says why).
    bool next(RecordedFrame& f);
    const std::string& error() const { return error_; }

private:
    RecordingFile() = default;
    int fd_ = -1;
    std::string path_;
    RecordingSummary summary_;
    std::uint64_t frames_at_ = 0;  // byte offset of the first frame's line
    std::uint64_t offset_ = 0;     // where the next read starts
    std::size_t read_ = 0;         // frames handed out
    std::size_t line_ = 0;         // line number of the last frame handed out
    std::string buffer_;           // bytes read, not yet handed out
    std::size_t buffer_at_ = 0;
    std::string error_;
};

// A sink that writes to a file and flushes each line. The file is written
// in place: a FIFO, a device or a folder is refused at once.
Result<Recorder::Sink> open_recording_file(const std::string& path);

}  // namespace tq
