// What both executables do with their command line before the run: parse
// it, answer --help and --version, fill in the default folders, and hand
// the run to the runner of the chosen mode. The window and screenshot
// runners are null in tapquest-headless, which links no SDL.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "session/command_line.hpp"
#include "session/session.hpp"

namespace tq {

struct FrontEnds {
    int (*window)(const RunOptions&) = nullptr;
    int (*screenshots)(const RunOptions&) = nullptr;
};

inline std::string find_assets() {
    // Assets sit beside the binary when installed, or in the source tree.
    struct stat st {};
    if (::stat("assets/scenes", &st) == 0 && S_ISDIR(st.st_mode)) return "assets";
    return std::string(TQ_SOURCE_DIR) + "/assets";
}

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
    if (options.asset_root.empty()) options.asset_root = find_assets();
    if (options.sound_dir.empty()) options.sound_dir = TQ_SOUND_DIR;
    options.game_version = TQ_VERSION;
    if (options.expect_path && options.mode != RunOptions::Mode::headless) {
        std::fputs("tapquest: --expect: only with a headless replay (--headless)\n", stderr);
        return 2;
    }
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
