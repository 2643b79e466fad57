// tapquest: the game in a window; also runs headless and writes screenshots.
#include "app/entry.hpp"
#include "frontend/frontend.hpp"

int main(int argc, char** argv) {
    return tq::run_entry(argc, argv, {&tq::run_window, &tq::run_screenshots});
}
