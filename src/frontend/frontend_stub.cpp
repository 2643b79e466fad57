// Placeholder until the SDL2 window lands: the window and screenshots say so.
#include <cstdio>

#include "frontend/frontend.hpp"

namespace tq {

int run_window(const RunOptions&) {
    std::fprintf(stderr, "tapquest: the window is not built yet; use --headless\n");
    return 2;
}

int run_screenshots(const RunOptions&) {
    std::fprintf(stderr, "tapquest: screenshots are not built yet\n");
    return 2;
}

}  // namespace tq
