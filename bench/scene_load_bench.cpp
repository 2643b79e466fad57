// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every scene the autoplay plays, loaded as the game loads it (the request,
// the build, the old scene destroyed, the new one installed and its first
// frame):
//   first   the scene's file read and parsed again each time (what the game
//           does at the scene's first load: the asset folders and the UI
//           kit's pieces are known from the scenes before it)
//   cached  built from the file as read before (every later load)
//   cold    the file read and built by a loader that knows nothing yet, not
//           even an asset folder or a kit piece (as the first scene of a
//           game that starts there); the build only, nothing installed
// and BM_SceneLoad/Game/all: the eighteen builds of one game, in its order,
// by one loader that knows nothing at the start (what the autoplay's loads
// cost together).
//
// The file uses only what the engine has long had, so that an older tree
// can build it unchanged and be measured in the same run:
//   scene_load_bench --benchmark_repetitions=N   (bench/scene_loads.py compares two builds)
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/engine.hpp"
#include "services/prefs.hpp"
#include "scenes/scene_loader.hpp"

namespace {

const char* const scenes[] = {"Boot",   "Menu",   "Level1",  "Level2",  "Level3",  "Level4",
                              "Level5", "Level6", "Level7",  "Level8",  "Level9",  "Level10",
                              "Level12", "Level13", "Level14", "Level15", "Level16", "End"};

const std::vector<std::string> dirs{std::string(TQ_SOURCE_DIR) + "/assets/scenes"};
const std::string assets = std::string(TQ_SOURCE_DIR) + "/assets";

// An untraced engine on a memory store, with its scene files.
struct BenchEngine {
    std::unique_ptr<tq::Engine> engine;
    std::unique_ptr<tq::SceneLoader> loader;
    explicit BenchEngine(tq::MemoryPreferences& prefs) {
        tq::EngineServices s;
        s.prefs = &prefs;
        s.log_to_stderr = false;
        engine = std::make_unique<tq::Engine>(s);
        loader = std::make_unique<tq::SceneLoader>(*engine, dirs, assets);
        engine->set_scene_source(*loader);
    }
};

enum class Load { first, cached, cold };
const char* const load_names[] = {"first", "cached", "cold"};

void load(benchmark::State& state, const std::string& scene, Load how) {
    tq::MemoryPreferences prefs;
    auto b = std::make_unique<BenchEngine>(prefs);
    tq::Engine* engine = b->engine.get();
    if (!engine->start(scene).ok()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    engine->step(16'666'667);
    if (how == Load::cold) {
        for (auto _ : state) {
            tq::SceneLoader loader(*engine, dirs, assets);
            tq::Result<tq::StagedScene> built = loader.build(scene);
            if (!built) state.SkipWithError("the scene did not build");
            benchmark::DoNotOptimize(built);
        }
        return;
    }
    // A scene that keeps objects across loads (Boot's music and scene
    // changer) would pile them up, load after load, as the game never does:
    // such a scene gets a fresh engine before each load, outside the timing.
    const std::size_t once = engine->objects().size();
    engine->load_scene(scene);
    engine->step(16'666'667);
    const bool keeps = engine->objects().size() != once;
    for (auto _ : state) {
        if (keeps) {
            state.PauseTiming();
            b.reset();
            b = std::make_unique<BenchEngine>(prefs);
            engine = b->engine.get();
            if (!engine->start(scene).ok()) state.SkipWithError("the scene did not load");
            engine->step(16'666'667);
            state.ResumeTiming();
        }
        if (how == Load::first) b->loader->clear_cache();
        engine->load_scene(scene);
        engine->step(16'666'667);
    }
    if (engine->scene_name() != scene) state.SkipWithError("the scene did not stay loaded");
}

void game(benchmark::State& state) {
    tq::MemoryPreferences prefs;
    BenchEngine b(prefs);
    for (auto _ : state) {
        tq::SceneLoader loader(*b.engine, dirs, assets);
        for (const char* scene : scenes) {
            tq::Result<tq::StagedScene> built = loader.build(scene);
            if (!built) state.SkipWithError("a scene did not build");
            benchmark::DoNotOptimize(built);
        }
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_SceneLoad/Game/all", game)->Unit(benchmark::kMicrosecond);
    for (const char* scene : scenes)
        for (Load how : {Load::first, Load::cached, Load::cold})
            benchmark::RegisterBenchmark(
                ("BM_SceneLoad/" + std::string(scene) + "/" + load_names[int(how)]).c_str(),
                [scene = std::string(scene), how](benchmark::State& st) { load(st, scene, how); })
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
