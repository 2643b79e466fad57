// tapquest: the game's entry point. Parses the command line and hands the
// run to the window, the headless runner or the screenshot writer.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "frontend/frontend.hpp"
#include "frontend/session.hpp"

namespace {

// Assets sit beside the binary when installed, or in the source tree.
std::string find_assets() {
    struct stat st {};
    if (::stat("assets/scenes", &st) == 0 && S_ISDIR(st.st_mode)) return "assets";
    return std::string(TQ_SOURCE_DIR) + "/assets";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tq::Result<tq::ParsedArgs> parsed = tq::parse_args(args);
    if (!parsed) {
        std::fprintf(stderr, "tapquest: %s\n", parsed.error().message.c_str());
        return 2;
    }
    if (parsed.value().help) {
        std::fputs(tq::usage_text(), stdout);
        return 0;
    }
    if (parsed.value().version) {
        std::printf("tapquest %s\n", TQ_VERSION);
        return 0;
    }
    tq::RunOptions options = parsed.value().options;
    if (options.asset_root.empty()) options.asset_root = find_assets();
    if (options.sound_dir.empty()) options.sound_dir = TQ_SOUND_DIR;
    switch (options.mode) {
        case tq::RunOptions::Mode::headless: return tq::run_headless(options);
        case tq::RunOptions::Mode::screenshot: return tq::run_screenshots(options);
        case tq::RunOptions::Mode::window: return tq::run_window(options);
    }
    return 2;
}
