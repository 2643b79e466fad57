// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tapquest: the game in a window; also runs headless and writes screenshots.
// SDL.h turns main into SDL_main where the platform needs it (Android: SDL's
// Java activity calls it), so main keeps SDL's signature.
#include <SDL.h>

#include "app/entry.hpp"
#include "frontend/frontend.hpp"
#include "frontend/sdl_platform.hpp"

int main(int argc, char* argv[]) {
    // Every asset read goes through SDL_RWops (on Android: the APK's assets).
    static const tq::SdlAssets sdl_assets;
    tq::set_assets(&sdl_assets);
    return tq::run_entry(argc, argv, {&tq::run_window, &tq::run_screenshots});
}
