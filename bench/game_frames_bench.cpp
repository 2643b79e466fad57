// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every frame of the whole autoplay drawn by the software renderer onto a
// 1080x1920 surface, as the window draws it without a GPU: the time of each
// draw (building the view, drawing it, flushing the pixels), over the steady
// frames (every frame but a scene's first; scene starts are reported on their
// own) as median, p99 and max. TQ_FRAMES_WORST=N prints the N slowest steady
// frames with their scene and time; the main thread's CPU time per steady
// frame (median, p99) is given too, as it shifts less on a busy machine;
// TQ_FRAMES_DUMP=T lists the view at game time T; TQ_FRAMES_FROM=T1 and
// TQ_FRAMES_TO=T2 draw only the frames between those game times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/renderer.hpp"
#include "session/session.hpp"

namespace {

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

struct Sample {
    double ms;
    double cpu_ms;
    std::string scene;
    double t;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void BM_GameFramesSoftware(benchmark::State& state) {
    std::vector<Sample> steady, starts;
    for (auto _ : state) {
        tq::RunOptions o;
        o.mode = tq::RunOptions::Mode::screenshot;
        o.autoplay = true;
        o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
        o.log_to_stderr = false;
        tq::Session s;
        if (tq::Status st = s.open(o, nullptr, false); !st) {
            state.SkipWithError(st.message().c_str());
            return;
        }
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_RGB888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
        {
            tq::Renderer renderer(r, tq::Renderer::Settings{o.asset_root});
            const tq::Letterbox lb = tq::Letterbox::fit(1080, 1920);
            const std::int64_t dt = 1'000'000'000 / 60 + 1;
            std::int64_t scene = -1;
            const char* dump = std::getenv("TQ_FRAMES_DUMP");
            double dump_at = dump ? std::atof(dump) : -1;
            const char* from_env = std::getenv("TQ_FRAMES_FROM");
            const char* to_env = std::getenv("TQ_FRAMES_TO");
            const double from = from_env ? std::atof(from_env) : 0, to = to_env ? std::atof(to_env) : 1e9;
            do {
                const bool first = s.engine().scene_starts() != scene;
                scene = s.engine().scene_starts();
                const double now = s.engine().game_time();
                if (now < from || now > to) continue;
                const double c0 = thread_cpu_ms();
                const auto t0 = std::chrono::steady_clock::now();
                renderer.draw(s.engine(), s.ad_screens(), lb);
                SDL_RenderFlush(r);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                const double cpu = thread_cpu_ms() - c0;
                if (dump_at >= 0 && s.engine().game_time() >= dump_at) {
                    dump_at = -1;
                    for (const auto& it : renderer.view().items())
                        std::fprintf(stderr, "%d %.*s %.*s at %.0f,%.0f %.0fx%.0f rot %.1f op %.2f\n",
                                     static_cast<int>(it.kind), static_cast<int>(it.object.size()),
                                     it.object.data(), static_cast<int>(it.art.size()), it.art.data(), it.x, it.y,
                                     it.w, it.h, it.rotation, it.opacity);
                }
                (first ? starts : steady).push_back(Sample{ms, cpu, s.engine().scene_name(), s.engine().game_time()});
            } while (s.frame(dt));
        }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surface);
    }
    std::vector<double> ms, cpu, start_ms;
    for (const Sample& x : steady) ms.push_back(x.ms), cpu.push_back(x.cpu_ms);
    for (const Sample& x : starts) start_ms.push_back(x.ms);
    state.counters["steady_median_ms"] = quantile(ms, 0.5);
    state.counters["steady_p99_ms"] = quantile(ms, 0.99);
    state.counters["steady_cpu_median_ms"] = quantile(cpu, 0.5);
    state.counters["steady_cpu_p99_ms"] = quantile(cpu, 0.99);
    state.counters["steady_max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["start_max_ms"] = start_ms.empty() ? 0 : *std::max_element(start_ms.begin(), start_ms.end());
    if (const char* worst = std::getenv("TQ_FRAMES_WORST")) {
        std::sort(steady.begin(), steady.end(), [](const Sample& a, const Sample& b) { return a.ms > b.ms; });
        const std::size_t n = std::min<std::size_t>(steady.size(), std::strtoul(worst, nullptr, 10));
        for (std::size_t i = 0; i < n; ++i)
            std::fprintf(stderr, "%8.2f ms  %-8s t=%.3f\n", steady[i].ms, steady[i].scene.c_str(), steady[i].t);
    }
}
BENCHMARK(BM_GameFramesSoftware)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
