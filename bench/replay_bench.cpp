// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Replays against the autoplay, in the same run: the whole game from Boot to
// End played by the autoplay, then replayed from recordings of it, in game
// seconds per wall second. One recording holds the autoplay's own options
// (the replay plays its choices again); the other is the same game played
// with taps on the buttons, as a player in a window leaves it (the replay
// delivers the recorded taps). Each replay reads and checks its file first.
// And what recording costs a frame: one line written and flushed to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "session/recording.hpp"
#include "session/session.hpp"

namespace {

tq::RunOptions base_options() {
    tq::RunOptions o;
    o.mode = tq::RunOptions::Mode::headless;
    o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
    o.log_to_stderr = false;
    return o;
}

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tq-replay-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The autoplay, recorded with its options.
const std::string& autoplay_recording() {
    static const std::string path = [] {
        std::string p = temp_path("autoplay.rec");
        tq::RunOptions o = base_options();
        o.autoplay = true;
        o.record_path = p;
        tq::Session s;
        if (s.open(o, nullptr, false).ok())
            while (s.frame(16'666'667)) {
            }
        return p;
    }();
    return path;
}

// The same game played with taps: each scene's winning choices tapped at a
// point on their buttons, in a window's rules (no time limit).
const std::string& tapped_recording() {
    static const std::string path = [] {
        std::string p = temp_path("tapped.rec");
        tq::RunOptions o = base_options();
        o.mode = tq::RunOptions::Mode::window;
        o.prefs_path.reset();
        o.record_path = p;
        tq::Session s;
        s.use_store(std::make_unique<tq::MemoryPreferences>());
        if (!s.open(o, nullptr, false).ok()) return p;
        std::int64_t starts = -1;
        std::size_t next = 0;
        std::vector<std::string> ops;
        for (int frame = 0; frame < 100'000; ++frame) {
            tq::Engine& e = s.engine();
            if (e.scene_starts() != starts) {
                starts = e.scene_starts();
                ops = e.scene_solution();
                next = 0;
            }
            if (e.scene_name() == "End" && e.frames_in_scene() > 30) break;
            if (next < ops.size() && !s.ads().current_ad() && frame % 8 == 0) {
                for (float y = 8; y < tq::design_height && next < ops.size(); y += 16)
                    for (float x = 8; x < tq::design_width; x += 16)
                        if (tq::SceneObject* b = e.button_at(tq::Vec2{x, y}); b && b->button->op == ops[next]) {
                            s.tap_at(tq::Vec2{x, y});
                            ++next;
                            y = tq::design_height;
                            break;
                        }
            }
            if (!s.frame(16'666'667)) break;
        }
        return p;
    }();
    return path;
}

double run(tq::RunOptions o, benchmark::State& state) {
    tq::Session s;
    if (tq::Status st = s.open(o, nullptr, false); !st) {
        state.SkipWithError(st.message().c_str());
        return 0;
    }
    while (s.frame(16'666'667)) {
    }
    if (s.engine().scene_name() != "End") state.SkipWithError("the run did not reach End");
    return s.engine().game_time();
}

// Plays the game with these options over and over: game seconds per wall second.
void play_over(benchmark::State& state, const tq::RunOptions& o) {
    double game = 0;
    for (auto _ : state) game += run(o, state);
    state.counters["x_real_time"] = benchmark::Counter(game, benchmark::Counter::kIsRate);
}

void BM_AutoplaySameRun(benchmark::State& state) {
    tq::RunOptions o = base_options();
    o.autoplay = true;
    play_over(state, o);
}
BENCHMARK(BM_AutoplaySameRun)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Replays a recording over and over: game seconds per wall second, and its size.
void replay(benchmark::State& state, const std::string& path) {
    tq::RunOptions o = base_options();
    o.replay_path = path;
    play_over(state, o);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_ReplayOfTheAutoplay(benchmark::State& state) { replay(state, autoplay_recording()); }
BENCHMARK(BM_ReplayOfTheAutoplay)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_ReplayOfTappedPlay(benchmark::State& state) { replay(state, tapped_recording()); }
BENCHMARK(BM_ReplayOfTappedPlay)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// One frame's line, written and flushed to a real file, as the window does
// before each frame: most frames are a duration alone, one in 60 has a tap.
void BM_RecordFrame(benchmark::State& state) {
    const std::string path = temp_path("frames.rec");
    auto sink = tq::open_recording_file(path);
    if (!sink) {
        state.SkipWithError("cannot write the file");
        return;
    }
    tq::Recorder r(std::move(sink).value());
    tq::RecordingStart start;
    start.scene = "Boot";
    start.front_end = "window";
    (void)r.begin(start);
    std::int64_t n = 0;
    for (auto _ : state) {
        if (++n % 60 == 0) {
            tq::RecordedInput tap{tq::RecordedInput::Kind::tap};
            tap.point = tq::Vec2{540.25f, 1210.5f};
            r.add_input(tap);
        }
        benchmark::DoNotOptimize(r.frame(16'000'000 + n % 1000 * 1237));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(autoplay_recording());
    std::filesystem::remove(tapped_recording());
    return 0;
}
namespace {
void BM_ReadRecording(benchmark::State& state) {
    const std::string& path = autoplay_recording();
    for (auto _ : state) {
        // Checked through once, then every frame read again, as a replay reads it.
        auto r = tq::RecordingFile::open(path);
        tq::RecordedFrame f;
        std::size_t n = 0;
        while (r && r.value().next(f)) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReadRecording)->Unit(benchmark::kMillisecond);
}  // namespace
