// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The game in a window: portrait, letterboxed into whatever size the player
// gives it, drawn at the drawable's real pixel size. Frames run on real time
// (at most a third of a second per frame, so a stall never jumps the game
// far ahead) and stop while the window is minimised, hidden or the app is in
// the background.
//
// A frame whose view is the one last drawn (nothing moved, no art arrived,
// no resize) is neither drawn nor presented: a still screen costs next to
// nothing. The game's clock, sound and input run on as ever. Frames are
// paced by sleeping out the frame's time, not by waiting for the display,
// since a frame not presented would not wait.
//
// With --frame-stats FILE, every frame adds one JSON line to FILE:
//   {"frame":N,"scene":"Level1","work_ms":1.234,"drawn":true,"made_now":0}
// `frame` is the engine's frame number (as in the trace), `scene` the scene
// shown, `work_ms` the wall time of the frame's event handling, game
// update and drawing, up to (not including) presenting it, and the pause
// before the next frame, `drawn` whether it was drawn and presented, and
// `made_now` how many pictures and texts it wanted that were not made yet
// (made on demand, not ahead).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <SDL.h>

#include "frontend/frontend.hpp"
#include "frontend/game_view.hpp"
#include "frontend/gamepads.hpp"
#include "frontend/mixer.hpp"
#include "frontend/sdl_platform.hpp"
#include "frontend/text_raster.hpp"
#include "frontend/window_place.hpp"
#include "services/log_output.hpp"

namespace tq {

namespace {

constexpr std::int64_t max_frame_ns = 1'000'000'000 / 3;
constexpr double frame_budget_s = 1.0 / 60.0;

void warn(const std::string& text) {
    if (Engine* e = Engine::current()) {
        e->log(LogLevel::warning, text);
    } else {
        write_log_line(LogLevel::warning, "tapquest: warning: " + text);
    }
}

void fail(const std::string& text) { write_log_line(LogLevel::error, "tapquest: " + text); }

// The usable area of every display present (the screen less panels and docks).
std::vector<ScreenRect> usable_displays() {
    std::vector<ScreenRect> out;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 || SDL_GetDisplayBounds(i, &r) == 0)
            out.push_back({r.x, r.y, r.w, r.h});
    }
    return out;
}

// Where the window opens: where it was closed, or the largest portrait
// window that fits the first display.
WindowPlace opening_place(const Preferences& prefs, const std::vector<ScreenRect>& displays, int title_h) {
    if (auto kept = kept_place(prefs, displays, title_h)) return *kept;
    const ScreenRect first = displays.empty() ? ScreenRect{0, 0, 540, 960} : displays.front();
    return {fit_portrait(first, title_h), false};
}

// Pictures are large (a full-screen one is 8 MB at 1080x1920) and come and
// go with the scenes. glibc raises its mmap threshold each time such a block
// is freed, so that later pictures come from the heaps instead, which they
// fragment, and what they leave stays with the process. A fixed threshold
// keeps every picture of a megabyte or more mapped on its own, given back
// to the system once freed.
void return_large_blocks() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

struct SdlVideo {
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_Quit();
    }
};

// The --frame-stats file. A line that cannot be written stops the run.
class FrameStats {
public:
    ~FrameStats() {
        if (f_) std::fclose(f_);
    }
    // Empty when it opened; else the message.
    std::string open(const std::string& path) {
        path_ = path;
        f_ = std::fopen(path.c_str(), "w");
        return f_ ? std::string() : fault();
    }
    bool on() const { return f_ != nullptr; }
    // Empty when the line was written; else the message.
    std::string write(std::int64_t frame, const std::string& scene, double work_ms, bool drawn, std::size_t made_now) {
        if (std::fprintf(f_, "{\"frame\":%lld,\"scene\":\"%s\",\"work_ms\":%.3f,\"drawn\":%s,\"made_now\":%zu}\n",
                         static_cast<long long>(frame), scene.c_str(), work_ms, drawn ? "true" : "false",
                         made_now) < 0 ||
            std::ferror(f_))
            return fault();
        return {};
    }
    std::string close() {
        if (!f_) return {};
        const bool ok = std::fflush(f_) == 0 && !std::ferror(f_);
        const std::string why = ok ? std::string() : fault();
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        if (!ok) return why;
        return closed ? std::string() : fault();
    }

private:
    std::string fault() const { return "--frame-stats: cannot write " + path_ + ": " + std::strerror(errno); }
    std::FILE* f_ = nullptr;
    std::string path_;
};

}  // namespace

int run_window(const RunOptions& given) {
    return_large_blocks();
    use_sdl_log();
    RunOptions options = given;
    if (!options.prefs_path) options.prefs_path = window_prefs_path();
    FrameStats stats;
    if (!options.frame_stats_path.empty()) {
        if (std::string fault = stats.open(options.frame_stats_path); !fault.empty()) {
            fail(fault);
            return 2;
        }
    }
    SdlVideo video;
    if (!video.ok) {
        fail(std::string("cannot open a window: ") + SDL_GetError() + " (no display? try --headless)");
        return 2;
    }
    // With no display at all SDL falls back to drivers that show nothing; a
    // window nobody can see is no window, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        fail("cannot open a window: no display (try --headless)");
        return 2;
    }

    // The mixer outlives the session: the engine stops its music on the way out.
    SdlMixer mixer(options.sound_dir, warn);
    Session session;
    if (Status st = session.open(options, &mixer, false); !st) {
        fail(st.message());
        return 2;
    }
    bool muted = options.mute || session.prefs().get_int("Muted", 0) != 0;
    mixer.set_muted(muted);
    mixer.set_mix(player_mix(read_settings(session.prefs())));
    // The on-screen sound switch flips the stored preference; the mixer follows it.
    bool stored_muted = session.prefs().get_int("Muted", 0) != 0;

    const std::vector<ScreenRect> displays = usable_displays();
    WindowPlace place = opening_place(session.prefs(), displays, 0);
    SDL_Window* window = SDL_CreateWindow("Tapquest", place.rect.x, place.rect.y, place.rect.w, place.rect.h,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        fail(std::string("cannot open a window: ") + SDL_GetError());
        return 2;
    }
    SDL_SetWindowMinimumSize(window, min_window_w, min_window_h);
    // A window manager's title bar is known once the window is up: the
    // window moves down (and shrinks) so that the title bar stays on screen.
    if (int top = 0; SDL_GetWindowBordersSize(window, &top, nullptr, nullptr, nullptr) == 0 && top > 0) {
        if (const WindowPlace framed = opening_place(session.prefs(), displays, top); framed.rect != place.rect) {
            place.rect = framed.rect;
            SDL_SetWindowSize(window, place.rect.w, place.rect.h);
            SDL_SetWindowPosition(window, place.rect.x, place.rect.y);
        }
    }
    if (place.fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The place to keep at the end: the last one the window had while not full screen.
    auto note_place = [&] {
        place.fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (place.fullscreen || (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))) return;
        SDL_GetWindowPosition(window, &place.rect.x, &place.rect.y);
        SDL_GetWindowSize(window, &place.rect.w, &place.rect.h);
    };
    // Art stretched for a moment (while it grows) is smoothed, not blocky.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) {
        fail(std::string("cannot draw in the window: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        return 2;
    }

    // The fonts open on the text worker, and the first scene's texts are
    // made there, while the first frame gathers its art. (Started before the
    // graphics driver is loaded, a thread makes the process's exit slower.)
    int out_w = place.rect.w, out_h = place.rect.h;
    SDL_GetRendererOutputSize(sdl, &out_w, &out_h);
    auto text = std::make_shared<TextRaster>(TextRaster::Settings{options.asset_root});
    text->prefetch(TextRaster::texts_of(session.engine().objects(), Letterbox::fit(out_w, out_h)));

    int status = 0;
    {
        // Frames never wait for art: it is rasterised ahead on worker threads
        // and kept on disk, and what is not ready yet shows a moment later.
        Renderer::Settings drawing{options.asset_root};
        drawing.wait_for_art = false;
        drawing.prefetch_art = true;
        drawing.raster_cache_dir = raster::DiskCache::default_dir();
        drawing.text = text;
        drawing.whole_first_frame = true;
        GameView view(session, sdl, drawing);
        Gamepads pads;
        HapticCues cues;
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
                        case SDL_WINDOWEVENT_SHOWN:
                            minimised = false;
                            view.renderer().redraw();
                            break;
                        case SDL_WINDOWEVENT_EXPOSED: view.renderer().redraw(); break;
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                            resize();
                            note_place();
                            break;
                        case SDL_WINDOWEVENT_MOVED: note_place(); break;
                        case SDL_WINDOWEVENT_FOCUS_LOST: view.cancel_input(); break;
                        default: break;
                    }
                    break;
                case SDL_KEYDOWN:
                    if (ev.key.repeat && (ev.key.keysym.sym == SDLK_F11 || ev.key.keysym.sym == SDLK_m)) break;
                    if (ev.key.keysym.sym == SDLK_F11) {
                        const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                        resize();
                        note_place();
                    } else if (ev.key.keysym.sym == SDLK_m) {
                        muted = !muted;
                        mixer.set_muted(muted);
                        session.set_muted(muted);
                        stored_muted = muted;
                    } else {
                        view.handle(ev);
                    }
                    break;
                default:
                    if (!pads.handle(ev, session, view.keys())) view.handle(ev);
                    break;
            }
        };

        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        std::size_t made_before = 0;  // made on demand before this frame
        Uint64 last = SDL_GetPerformanceCounter();
        while (!quit) {
            SDL_Event ev;
            const bool paused = minimised || background;
            if (paused != was_paused) {
                mixer.set_paused(paused);
                if (paused) view.cancel_input();
                session.set_background(paused);
                was_paused = paused;
                last = SDL_GetPerformanceCounter();  // the time away is not game time
            }
            if (paused) {
                // Sleep until something happens; no frames while away.
                if (SDL_WaitEventTimeout(&ev, 250)) handle(ev);
                continue;
            }
            const Uint64 work_start = SDL_GetPerformanceCounter();
            while (SDL_PollEvent(&ev)) handle(ev);
            if (quit || minimised || background) continue;

            const Uint64 start = SDL_GetPerformanceCounter();
            const auto elapsed = static_cast<std::int64_t>(static_cast<double>(start - last) * 1e9 / freq);
            last = start;
            // A replay runs on its recorded frames, at their pace.
            const std::int64_t dt = session.replay() ? session.next_replay_frame_ns()
                                                     : std::clamp<std::int64_t>(elapsed, 1, max_frame_ns);
            // A refusal was logged when it happened; the run ends with its status.
            if (!session.frame(dt)) {
                if (session.failure_unsaid()) fail(session.failure());
                break;
            }
            pads.buzz(cues.after_frame(session));
            if (const bool m = session.prefs().get_int("Muted", 0) != 0; m != stored_muted) {
                stored_muted = muted = m;
                mixer.set_muted(muted);
            }
            // The settings card's volumes, as stored.
            mixer.set_mix(player_mix(read_settings(session.prefs())));
            const bool drawn = view.draw_if_changed();
            const Uint64 work_end = SDL_GetPerformanceCounter();
            if (drawn) SDL_RenderPresent(sdl);
            if (stats.on()) {
                const double ms = static_cast<double>(work_end - work_start) * 1000.0 / freq;
                const std::size_t made = view.renderer().made_on_demand();
                if (std::string fault = stats.write(session.engine().frame(), session.engine().scene_name(), ms, drawn,
                                                    made - made_before);
                    !fault.empty()) {
                    fail(fault);
                    status = 1;
                    break;
                }
                made_before = made;
            }
            // The first frame counts once it shows all its art.
            if (first && (!options.exit_after_first_frame || view.renderer().art_complete())) {
                first = false;
                if (options.exit_after_first_frame) break;
                // The device opens once the player sees the game, not before.
                mixer.open();
            }
            const double budget = session.replay() ? static_cast<double>(dt) * 1e-9 : frame_budget_s;
            // The rest of the frame's time is spent waiting for events, so
            // that a replay's long frame (up to a minute) still hears a
            // close or SIGTERM at once. A slice is short because a signal
            // that lands just before the wait only shows at its end.
            for (;;) {
                const double left = budget - static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
                if (quit || left < 0.002) break;
                if (SDL_WaitEventTimeout(&ev, static_cast<int>(std::min(left, 0.05) * 1000.0))) {
                    handle(ev);
                    while (SDL_PollEvent(&ev)) handle(ev);
                }
            }
        }
    }
    note_place();
    keep_place(session.prefs(), place);
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    // 2 once a scene was refused, however the run ended (as headless).
    session.end_recording();
    if (status == 0) status = session.exit_status();
    if (std::string fault = stats.close(); !fault.empty() && status == 0) {
        fail(fault);
        status = 1;
    }
    return status;
}

}  // namespace tq
