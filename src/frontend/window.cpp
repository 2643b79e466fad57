// The game in a window: portrait, letterboxed into whatever size the player
// gives it, drawn at the drawable's real pixel size. Frames run on real time
// (at most a third of a second per frame, so a stall never jumps the game
// far ahead) and stop while the window is minimised, hidden or the app is in
// the background.
#include <algorithm>
#include <cstdio>

#include <SDL.h>

#include "frontend/frontend.hpp"
#include "frontend/game_view.hpp"
#include "frontend/mixer.hpp"

namespace tq {

namespace {

constexpr int window_w = 540;
constexpr int window_h = 960;
constexpr std::int64_t max_frame_ns = 1'000'000'000 / 3;
constexpr double frame_budget_s = 1.0 / 60.0;  // when presenting does not wait for the display

void warn(const std::string& text) {
    if (Engine* e = Engine::current()) {
        e->log(LogLevel::warning, text);
    } else {
        std::fprintf(stderr, "tapquest: warning: %s\n", text.c_str());
    }
}

struct SdlVideo {
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_Quit();
    }
};

}  // namespace

int run_window(const RunOptions& options) {
    SdlVideo video;
    if (!video.ok) {
        std::fprintf(stderr, "tapquest: cannot open a window: %s (no display? try --headless)\n", SDL_GetError());
        return 2;
    }
    // With no display at all SDL falls back to drivers that show nothing; a
    // window nobody can see is no window, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        std::fprintf(stderr, "tapquest: cannot open a window: no display (try --headless)\n");
        return 2;
    }

    // The mixer outlives the session: the engine stops its music on the way out.
    SdlMixer mixer(options.sound_dir, warn);
    Session session;
    if (Status st = session.open(options, &mixer, false); !st) {
        std::fprintf(stderr, "tapquest: %s\n", st.message().c_str());
        return 2;
    }
    bool muted = options.mute || session.prefs().get_int("Muted", 0) != 0;
    mixer.set_muted(muted);
    // The on-screen sound switch flips the stored preference; the mixer follows it.
    bool stored_muted = session.prefs().get_int("Muted", 0) != 0;

    SDL_Window* window = SDL_CreateWindow("Tapquest", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_w,
                                          window_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "tapquest: cannot open a window: %s\n", SDL_GetError());
        return 2;
    }
    SDL_SetWindowMinimumSize(window, 90, 160);
    // Art stretched for a moment (while it grows) is smoothed, not blocky.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) {
        std::fprintf(stderr, "tapquest: cannot draw in the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return 2;
    }

    int status = 0;
    {
        GameView view(session, sdl, Renderer::Settings{options.asset_root});
        auto resize = [&] {
            int ww = 0, wh = 0, ow = 0, oh = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            if (SDL_GetRendererOutputSize(sdl, &ow, &oh) != 0) ow = ww, oh = wh;
            view.set_sizes(ww, wh, ow, oh);
            session.set_window_size(ww, wh);
        };
        resize();

        bool quit = false, minimised = false, background = false, was_paused = false, first = true;
        auto handle = [&](const SDL_Event& ev) {
            switch (ev.type) {
                case SDL_QUIT: quit = true; break;
                case SDL_APP_TERMINATING: quit = true; break;
                case SDL_APP_WILLENTERBACKGROUND:
                case SDL_APP_DIDENTERBACKGROUND: background = true; break;
                case SDL_APP_WILLENTERFOREGROUND:
                case SDL_APP_DIDENTERFOREGROUND: background = false; break;
                case SDL_WINDOWEVENT:
                    switch (ev.window.event) {
                        case SDL_WINDOWEVENT_CLOSE: quit = true; break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN: minimised = true; break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_MAXIMIZED:
                        case SDL_WINDOWEVENT_SHOWN: minimised = false; break;
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_DISPLAY_CHANGED: resize(); break;
                        case SDL_WINDOWEVENT_FOCUS_LOST: view.pointer().cancel(session); break;
                        default: break;
                    }
                    break;
                case SDL_KEYDOWN:
                    if (ev.key.repeat) break;
                    if (ev.key.keysym.sym == SDLK_F11) {
                        const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                        resize();
                    } else if (ev.key.keysym.sym == SDLK_m) {
                        muted = !muted;
                        mixer.set_muted(muted);
                        session.set_muted(muted);
                        stored_muted = muted;
                    } else {
                        view.handle(ev);
                    }
                    break;
                default: view.handle(ev); break;
            }
        };

        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 last = SDL_GetPerformanceCounter();
        while (!quit) {
            SDL_Event ev;
            const bool paused = minimised || background;
            if (paused != was_paused) {
                mixer.set_paused(paused);
                if (paused) view.pointer().cancel(session);
                session.set_background(paused);
                was_paused = paused;
                last = SDL_GetPerformanceCounter();  // the time away is not game time
            }
            if (paused) {
                // Sleep until something happens; no frames while away.
                if (SDL_WaitEventTimeout(&ev, 250)) handle(ev);
                continue;
            }
            while (SDL_PollEvent(&ev)) handle(ev);
            if (quit || minimised || background) continue;

            const Uint64 start = SDL_GetPerformanceCounter();
            const auto elapsed = static_cast<std::int64_t>(static_cast<double>(start - last) * 1e9 / freq);
            last = start;
            // A replay runs on its recorded frames, at their pace.
            const std::int64_t dt = session.replay() ? session.next_replay_frame_ns()
                                                     : std::clamp<std::int64_t>(elapsed, 1, max_frame_ns);
            if (!session.frame(dt)) {
                status = session.exit_status();
                if (status != 0) std::fprintf(stderr, "tapquest: %s\n", session.failure().c_str());
                break;
            }
            if (const bool m = session.prefs().get_int("Muted", 0) != 0; m != stored_muted) {
                stored_muted = muted = m;
                mixer.set_muted(muted);
            }
            view.draw();
            SDL_RenderPresent(sdl);
            if (first) {
                first = false;
                if (options.exit_after_first_frame) break;
                // The device opens once the player sees the game, not before.
                mixer.open();
            }
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
            const double budget = session.replay() ? static_cast<double>(dt) * 1e-9 : frame_budget_s;
            if (spent < budget - 0.002) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    return status;
}

}  // namespace tq
