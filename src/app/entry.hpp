// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What both executables do with their command line before the run: parse
// it, answer --help and --version, fill in the default folders, and hand
// the run to the runner of the chosen mode. The window and screenshot
// runners are null in tapquest-headless, which links no SDL.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "services/assets.hpp"
#include "session/command_line.hpp"
#include "session/session.hpp"

namespace tq {

struct FrontEnds {
    int (*window)(const RunOptions&) = nullptr;
    int (*screenshots)(const RunOptions&) = nullptr;
};

inline int run_entry(int argc, char** argv, FrontEnds front_ends) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Result<ParsedArgs> parsed = parse_args(args);
    if (!parsed) {
        std::fprintf(stderr, "tapquest: %s\n", parsed.error().message.c_str());
        return 2;
    }
    if (parsed.value().help) {
        std::fputs(usage_text(front_ends.window ? "tapquest" : "tapquest-headless").c_str(), stdout);
        return 0;
    }
    if (parsed.value().version) {
        std::printf("tapquest %s\n", TQ_VERSION);
        return 0;
    }
    RunOptions options = parsed.value().options;
    if (!front_ends.window && !options.frame_stats_path.empty()) {
        std::fputs("tapquest: --frame-stats needs the window build (tapquest), not tapquest-headless\n", stderr);
        return 2;
    }
    // tapquest-headless is always headless: no flag needed.
    if (!front_ends.window && options.mode == RunOptions::Mode::window) options.mode = RunOptions::Mode::headless;
    options.game_version = TQ_VERSION;
    if (options.expect_path && options.mode != RunOptions::Mode::headless) {
        std::fputs("tapquest: --expect: only with a headless replay (--headless)\n", stderr);
        return 2;
    }
    // The data folder: --assets, else found from where the executable is
    // (TQ_DATA_RELATIVE: from the binaries' install folder to the data's).
    Result<std::string> data = find_data_dir(options.asset_root, TQ_DATA_RELATIVE);
    if (!data) {
        std::fprintf(stderr, "tapquest: %s\n", data.error().message.c_str());
        return 2;
    }
    options.asset_root = data.value();
    if (options.sound_dir.empty()) options.sound_dir = options.asset_root + "/sounds";
    switch (options.mode) {
        case RunOptions::Mode::headless: return run_headless(options);
        case RunOptions::Mode::screenshot:
            if (!front_ends.screenshots) break;
            return front_ends.screenshots(options);
        case RunOptions::Mode::window: return front_ends.window(options);
    }
    std::fputs("tapquest: --screenshot needs the window build (tapquest), not tapquest-headless\n", stderr);
    return 2;
}

}  // namespace tq
