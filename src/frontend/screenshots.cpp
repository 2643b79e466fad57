// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Screenshots without a display: the session runs on the headless frame clock
// and, at each asked-for game time, the frame is drawn by the software
// renderer onto a 1080x1920 surface and written as DIR/<scene>-<t>.png.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include "frontend/frontend.hpp"
#include "frontend/game_view.hpp"

namespace tq {

namespace {

// 3.5 -> "3.5", 12 -> "12": the shortest text that reads back as the same time.
std::string time_text(double t) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, t);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(t);
}

}  // namespace

int run_screenshots(const RunOptions& options) {
    std::vector<double> times = options.screenshot_at;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    std::error_code ec;
    std::filesystem::create_directories(options.screenshot_dir, ec);
    if (ec) {
        std::fprintf(stderr, "tapquest: --screenshot: cannot create %s: %s\n", options.screenshot_dir.c_str(),
                     ec.message().c_str());
        return 2;
    }

    Session session;
    if (Status st = session.open(options, nullptr, false); !st) {
        std::fprintf(stderr, "tapquest: %s\n", st.message().c_str());
        return 2;
    }

    const int out_w = options.screen_w ? options.screen_w : static_cast<int>(design_width);
    const int out_h = options.screen_h ? options.screen_h : static_cast<int>(design_height);
    // A screen of another shape places the HUD and panels as a phone of that shape would.
    if (options.screen_w) session.set_window_size(out_w, out_h);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, out_w, out_h, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) {
        std::fprintf(stderr, "tapquest: cannot draw offscreen: %s\n", SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        return 2;
    }

    int status = 0;
    {
        Renderer renderer(sdl, warnings_to_log(session, Renderer::Settings{options.asset_root}));
        const Letterbox lb = Letterbox::fit(surface->w, surface->h);  // as set_window_size placed it
        const std::int64_t dt = (1'000'000'000 + options.fps - 1) / options.fps;
        std::size_t next = 0;
        for (;;) {
            Engine& e = session.engine();
            while (next < times.size() && e.game_time_ns() >= seconds_to_ns(times[next])) {
                renderer.draw(e, session.ad_screens(), lb);
                SDL_RenderFlush(sdl);
                const std::string file =
                    options.screenshot_dir + "/" + e.scene_name() + "-" + time_text(times[next]) + ".png";
                if (IMG_SavePNG(surface, file.c_str()) != 0) {
                    std::fprintf(stderr, "tapquest: cannot write %s: %s\n", file.c_str(), IMG_GetError());
                    status = 2;
                }
                ++next;
            }
            if (next == times.size() || status != 0) break;
            if (!session.frame(dt)) break;
        }
        if (status == 0 && session.exit_status() != 0) {
            std::fprintf(stderr, "tapquest: %s\n", session.failure().c_str());
            status = session.exit_status();
        } else if (status == 0 && next < times.size()) {
            std::fprintf(stderr, "tapquest: the run ended at %s s, before the screenshot at %s s\n",
                         time_text(session.engine().game_time()).c_str(), time_text(times[next]).c_str());
            status = 2;
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    SDL_Quit();
    return status;
}

}  // namespace tq
