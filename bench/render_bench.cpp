// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// One frame of Level1 drawn by the software renderer onto a 1080x1920
// surface, as screenshots and the frame-time budget (4 ms) see it. The scene
// is played to 1.5 s (curtain gone, the player on screen) and, in the second
// case, to 6 s (the explosion up) before frames are timed.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/renderer.hpp"
#include "session/session.hpp"

namespace {

void frame_of_level1(benchmark::State& state, double at) {
    tq::RunOptions o;
    o.mode = tq::RunOptions::Mode::screenshot;
    o.scene = "Level1";
    o.choose = {"Bomb"};
    o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
    o.log_to_stderr = false;
    tq::Session s;
    if (tq::Status st = s.open(o, nullptr, false); !st) {
        state.SkipWithError(st.message().c_str());
        return;
    }
    const std::int64_t dt = 1'000'000'000 / 60 + 1;
    while (s.engine().game_time() < at && s.frame(dt)) {
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    {
        tq::Renderer renderer(r, tq::Renderer::Settings{o.asset_root});
        const tq::Letterbox lb = tq::Letterbox::fit(1080, 1920);
        renderer.draw(s.engine(), s.ad_screens(), lb);  // warm the caches, as every frame after the first is
        for (auto _ : state) {
            renderer.draw(s.engine(), s.ad_screens(), lb);
            SDL_RenderFlush(r);  // the pixels are on the surface, not queued
            benchmark::ClobberMemory();
        }
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

void BM_Level1Frame(benchmark::State& state) { frame_of_level1(state, 1.5); }
void BM_Level1FrameExplosion(benchmark::State& state) { frame_of_level1(state, 6.0); }

}  // namespace

BENCHMARK(BM_Level1Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Level1FrameExplosion)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
