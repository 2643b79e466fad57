// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The whole autoplay (Boot to End), in-process, no trace: built natively and
// for the browser (run by node), so that the two can be set side by side in
// one run. Prints one JSON line: the median and best wall milliseconds per
// autoplay over RUNS runs and the game seconds played, and the first run's
// time (first_ms). The runs measured come after a warm-up of at least one
// run and half a second: the browser's engine runs the code unoptimized at
// first and swaps in optimized code as its background compiler finishes,
// which takes longer than one run when the machine is busy.
//
//   autoplay_inprocess [RUNS [ASSET_DIR]]
//
// Built with TQ_PAGE_FILES (the browser build's autoplay_inprocess_memfs), it
// first takes the page's copy of the package, as the page does at start-up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/session.hpp"
#ifdef TQ_PAGE_FILES
#include "web/package_files.hpp"
#endif

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
#ifdef TQ_PAGE_FILES
    if (tq::Status st = tq::web::use_package_files(); !st) {
        std::fprintf(stderr, "tapquest: %s\n", st.message().c_str());
        return 2;
    }
#endif
    tq::RunOptions o;
    o.mode = tq::RunOptions::Mode::headless;
    o.autoplay = true;
    o.asset_root = argc > 2 ? argv[2] : std::string(TQ_SOURCE_DIR) + "/assets";
    o.log_to_stderr = false;
    const std::int64_t dt = (1'000'000'000 + o.fps - 1) / o.fps;
    std::vector<double> ms;
    double game_s = 0, first_ms = 0, warm_ms = 0;
    int warmup_runs = 0;
    // One autoplay; false when the game could not start.
    auto play = [&](double& took) {
        const auto start = std::chrono::steady_clock::now();
        tq::Session s;
        if (tq::Status st = s.open(o, nullptr, false); !st) {
            std::fprintf(stderr, "tapquest: %s\n", st.message().c_str());
            return false;
        }
        while (s.frame(dt)) {
        }
        const auto end = std::chrono::steady_clock::now();
        game_s = s.engine().game_time();
        took = std::chrono::duration<double, std::milli>(end - start).count();
        return true;
    };
    while (warmup_runs == 0 || warm_ms < 500) {
        double took = 0;
        if (!play(took)) return 2;
        if (warmup_runs++ == 0) first_ms = took;
        warm_ms += took;
    }
    for (int i = 0; i < runs; ++i) {
        double took = 0;
        if (!play(took)) return 2;
        ms.push_back(took);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "{\"median_ms\": %.3f, \"best_ms\": %.3f, \"game_s\": %.3f, \"runs\": %d, \"first_ms\": %.3f, "
        "\"warmup_runs\": %d}\n",
        ms[ms.size() / 2], ms[0], game_s, runs, first_ms, warmup_runs);
    return 0;
}
