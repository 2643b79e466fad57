// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Building the view, the list of what is on screen that every front end
// draws: time per build on a steady Level 1 frame, and heap allocations per
// build over every steady frame of the whole autoplay (every frame but a
// scene's first, with the real ad network attached), counted by replacing the
// global allocator. The goal is 0.
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "engine/view.hpp"
#include "session/ad_screens.hpp"
#include "session/session.hpp"

#include "alloc_count.hpp"

namespace {

constexpr std::int64_t dt = 1'000'000'000 / 60 + 1;

tq::RunOptions options(const std::string& scene, bool autoplay) {
    tq::RunOptions o;
    o.mode = tq::RunOptions::Mode::screenshot;
    o.scene = scene;
    o.autoplay = autoplay;
    o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
    o.log_to_stderr = false;
    return o;
}

void BM_ViewBuildLevel1(benchmark::State& state) {
    tq::Session s;
    if (tq::Status st = s.open(options("Level1", false), nullptr, false); !st) {
        state.SkipWithError(st.message().c_str());
        return;
    }
    while (s.engine().game_time() < 4.0 && s.frame(dt)) {
    }
    tq::View view;
    view.build(s.engine(), s.ad_screens());
    const long long before = g_allocs.load();
    long long builds = 0;
    for (auto _ : state) {
        view.build(s.engine(), s.ad_screens());
        benchmark::DoNotOptimize(view.items().data());
        ++builds;
    }
    state.counters["items"] = static_cast<double>(view.items().size());
    state.counters["allocs_per_build"] = builds ? double(g_allocs.load() - before) / double(builds) : 0;
}
BENCHMARK(BM_ViewBuildLevel1);

// The whole game once per iteration: only the view builds are counted.
void BM_ViewBuildWholeAutoplay(benchmark::State& state) {
    long long allocs = 0, builds = 0;
    for (auto _ : state) {
        tq::Session s;
        if (tq::Status st = s.open(options("Boot", true), nullptr, false); !st) {
            state.SkipWithError(st.message().c_str());
            return;
        }
        tq::View view;
        std::int64_t scene = -1;
        do {
            const bool steady = s.engine().scene_starts() == scene;
            scene = s.engine().scene_starts();
            const long long before = g_allocs.load();
            view.build(s.engine(), s.ad_screens());
            if (steady) {
                allocs += g_allocs.load() - before;
                ++builds;
            }
        } while (s.frame(dt));
    }
    state.counters["steady_builds"] = static_cast<double>(builds) / static_cast<double>(state.iterations());
    state.counters["allocs_per_build"] = builds ? double(allocs) / double(builds) : 0;
}
BENCHMARK(BM_ViewBuildWholeAutoplay)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
