// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// One engine frame of a scene with 50 objects, animated tweens and three
// running sequences: time per frame, and heap allocations per steady-state
// frame (counted by replacing the global allocator).
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "services/audio.hpp"
#include "session/session.hpp"
#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "scenes/scene_loader.hpp"

#include "alloc_count.hpp"

namespace {

// Three endless sequences that step every few frames and touch the scene.
class Busy : public tq::Component {
    TQ_COMPONENT(Busy);
    tq::SceneObject* a = nullptr;
    int steps = 0;
    void on_start() override {
        start_sequence(Loop(0.05));
        start_sequence(Loop(0.1));
        start_sequence(Loop(0.25));
    }
    void on_frame() override { steps += a->active_self() ? 1 : 0; }
    tq::Sequence Loop(double w) {
        for (;;) {
            a->set_active(!a->active_self());
            ++steps;
            co_await tq::wait(w);
        }
    }
};
TQ_REGISTER_CLASS(Busy) { c.field("a", &Busy::a); }

std::string write_scene() {
    using nlohmann::json;
    json objs = json::array();
    for (int i = 0; i < 50; ++i) {
        json o = {{"name", "o" + std::to_string(i)}, {"pos", {i * 20, i * 30}}, {"size", {10, 10}}, {"fill", "#ff0000"}};
        if (i % 5 == 0)
            o["anim"] = {{"spin", json::array({{{"prop", "rot"}, {"by", 360}, {"dur", 1}, {"repeat", 0}}})}};
        objs.push_back(o);
    }
    json doc = {{"objects", objs}, {"components", json::array({{{"class", "Busy"}, {"object", "o0"}, {"fields", {{"a", "o1"}}}}})}};
    std::string dir = std::filesystem::temp_directory_path() / "tq-bench-scenes";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Bench50.json") << doc.dump();
    return dir;
}

// An untraced engine on a memory store, as a benchmark needs it.
struct BenchEngine {
    tq::MemoryPreferences prefs;
    std::unique_ptr<tq::Engine> engine;
    std::unique_ptr<tq::SceneLoader> loader;
    explicit BenchEngine(std::string scenes = std::string(TQ_SOURCE_DIR) + "/assets/scenes") {
        tq::EngineServices s;
        s.prefs = &prefs;
        s.log_to_stderr = false;
        engine = std::make_unique<tq::Engine>(s);
        loader = std::make_unique<tq::SceneLoader>(*engine, std::vector<std::string>{scenes},
                                                   std::string(TQ_SOURCE_DIR) + "/assets");
        engine->set_scene_source(*loader);
    }
};

void BM_EngineFrame(benchmark::State& state) {
    BenchEngine b(write_scene());
    tq::Engine& engine = *b.engine;
    if (!engine.start("Bench50").ok()) {
        state.SkipWithError("scene did not load");
        return;
    }
    for (auto& o : engine.objects())
        if (o->anim) o->anim->set_bool("spin", true);
    for (int i = 0; i < 120; ++i) engine.step(16'666'667);  // warm up: every sequence has stepped
    long long before = g_allocs.load();
    long long frames = 0;
    for (auto _ : state) {
        engine.step(16'666'667);
        ++frames;
    }
    long long allocs = g_allocs.load() - before;
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}
BENCHMARK(BM_EngineFrame);

void BM_SceneLoadCached(benchmark::State& state) {
    BenchEngine b;
    tq::Engine& engine = *b.engine;
    if (!engine.start("Level1").ok()) {
        state.SkipWithError("Level1 did not load");
        return;
    }
    for (auto _ : state) {
        engine.load_scene("Level1");
        engine.step(16'666'667);
    }
}
BENCHMARK(BM_SceneLoadCached)->Unit(benchmark::kMillisecond);

// Level 1 while its winning sequence plays (600 frames stay inside it).
void BM_LevelFrame(benchmark::State& state) {
    BenchEngine b;
    tq::Engine& engine = *b.engine;
    if (!engine.start("Level1").ok()) {
        state.SkipWithError("Level1 did not load");
        return;
    }
    for (int i = 0; i < 200; ++i) engine.step(16'666'667);  // past the countdown
    engine.tap_button(*engine.find_object("btnBomb"));
    engine.step(16'666'667);  // the tap starts the sequence (its one allocation)
    long long before = g_allocs.load();
    long long frames = 0;
    for (auto _ : state) {
        engine.step(16'666'667);
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? double(g_allocs.load() - before) / double(frames) : 0;
}
BENCHMARK(BM_LevelFrame)->Iterations(600);

// The game as it runs in the window, minus the SDL front end: a session with
// the preferences file, the simulated ad network, a sound backend (silent,
// where the window has its mixer) and the scene's sound bank.
struct GameSession {
    tq::SilentAudio audio;
    tq::Session session;
    bool open(const std::string& scene) {
        tq::RunOptions o;
        o.mode = tq::RunOptions::Mode::headless;
        o.scene = scene;
        o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
        o.log_to_stderr = false;
        std::string prefs = std::filesystem::temp_directory_path() / "tq-bench-prefs.json";
        std::filesystem::remove(prefs);
        o.prefs_path = prefs;
        return session.open(o, &audio, false).ok();
    }
};

// Steady frames with every service attached: the menu waiting for a choice
// (banner up, ads loaded), and level 1 while its winning sequence plays.
void BM_GameFrame(benchmark::State& state, const char* scene, const char* tap) {
    GameSession g;
    if (!g.open(scene)) {
        state.SkipWithError("scene did not load");
        return;
    }
    tq::Session& s = g.session;
    for (int i = 0; i < 400; ++i) s.frame(16'666'667);  // past the countdown, the ads loaded
    if (*tap) {
        s.engine().tap_button(*s.engine().find_object(tap));
        s.frame(16'666'667);  // the tap starts the sequence (its one allocation)
    }
    long long before = g_allocs.load();
    long long frames = 0;
    for (auto _ : state) {
        s.frame(16'666'667);
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? double(g_allocs.load() - before) / double(frames) : 0;
}
BENCHMARK_CAPTURE(BM_GameFrame, Menu, "Menu", "")->Iterations(600);
BENCHMARK_CAPTURE(BM_GameFrame, Level1, "Level1", "btnBomb")->Iterations(600);

// The same load with the file read and parsed again every time.
void BM_SceneLoadFirst(benchmark::State& state) {
    BenchEngine b;
    tq::Engine& engine = *b.engine;
    if (!engine.start("Level1").ok()) {
        state.SkipWithError("Level1 did not load");
        return;
    }
    for (auto _ : state) {
        b.loader->clear_cache();
        engine.load_scene("Level1");
        engine.step(16'666'667);
    }
}
BENCHMARK(BM_SceneLoadFirst)->Unit(benchmark::kMillisecond);

// The whole game from Boot to End with every winning choice, headless and
// untraced: game seconds played per wall-clock second.
void BM_Autoplay(benchmark::State& state) {
    double game_seconds = 0;
    for (auto _ : state) {
        tq::RunOptions o;
        o.mode = tq::RunOptions::Mode::headless;
        o.autoplay = true;
        o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
        o.log_to_stderr = false;
        tq::Session s;
        if (!s.open(o, nullptr, false).ok()) {
            state.SkipWithError("Boot did not load");
            return;
        }
        while (s.frame(16'666'667)) {
        }
        if (s.engine().scene_name() != "End") state.SkipWithError("autoplay did not reach End");
        game_seconds += s.engine().game_time();
    }
    state.counters["x_real_time"] = benchmark::Counter(game_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Autoplay)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
