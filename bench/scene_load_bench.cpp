// SPDX-License-Identifier: Zlib
// Every scene the autoplay plays, loaded as the game loads it (the request,
// the build, the old scene destroyed, the new one installed and its first
// frame): "first" reads and parses the file again each time (the art and
// sound folders stay known, as they are after the first scene), "cached"
// builds from the file as read before.
//
// The file uses only what the engine has long had, so that an older tree
// can build it unchanged and be measured in the same run:
//   scene_load_bench --benchmark_repetitions=N   (bench/scene_loads.py compares two builds)
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/engine.hpp"
#include "platform/prefs.hpp"
#include "platform/scene_loader.hpp"

namespace {

const char* const scenes[] = {"Boot",   "Menu",   "Level1",  "Level2",  "Level3",  "Level4",
                              "Level5", "Level6", "Level7",  "Level8",  "Level9",  "Level10",
                              "Level12", "Level13", "Level14", "Level15", "Level16", "End"};

std::unique_ptr<tq::Engine> engine_for(tq::MemoryPreferences& prefs) {
    tq::EngineServices s;
    s.prefs = &prefs;
    s.log_to_stderr = false;
    return std::make_unique<tq::Engine>(s, std::vector<std::string>{std::string(TQ_SOURCE_DIR) + "/assets/scenes"},
                                        std::string(TQ_SOURCE_DIR) + "/assets");
}

void load(benchmark::State& state, const std::string& scene, bool first) {
    tq::MemoryPreferences prefs;
    std::unique_ptr<tq::Engine> engine = engine_for(prefs);
    if (!engine->start(scene).ok()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    engine->step(16'666'667);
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
            engine.reset();
            engine = engine_for(prefs);
            if (!engine->start(scene).ok()) state.SkipWithError("the scene did not load");
            engine->step(16'666'667);
            state.ResumeTiming();
        }
        if (first) engine->loader().clear_cache();
        engine->load_scene(scene);
        engine->step(16'666'667);
    }
    if (engine->scene_name() != scene) state.SkipWithError("the scene did not stay loaded");
}

const bool registered = [] {
    for (const char* scene : scenes)
        for (bool first : {true, false})
            benchmark::RegisterBenchmark(
                ("BM_SceneLoad/" + std::string(scene) + (first ? "/first" : "/cached")).c_str(),
                [scene = std::string(scene), first](benchmark::State& st) { load(st, scene, first); })
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
