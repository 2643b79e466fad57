// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser front end's C++ side: one Session, driven frame by frame by
// the page (web/tapquest.js), with the page's storage, sound and trace
// behind the engine's interfaces. The page draws, listens and forwards
// input; every rule of the game stays here, in the core.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/letterbox.hpp"
#include "session/haptics.hpp"
#include "session/keys.hpp"
#include "session/pointer.hpp"
#include "session/screen_reader.hpp"
#include "engine/view.hpp"
#include "session/session.hpp"
#include "synth/sfx.hpp"
#include "framework/high_score.hpp"
#include "web/package_files.hpp"
#include "web/web_prefs.hpp"
#include "services/settings.hpp"

// ---- the page's side, reached through Module.tq (web/tapquest.js) ----------

// NOLINTBEGIN
EM_JS(void, tq_js_trace, (const char* line), { Module.tq.trace(UTF8ToString(line)); });
EM_JS(void, tq_js_warn, (const char* text), { Module.tq.warn(UTF8ToString(text)); });
EM_JS(float, tq_js_measure, (const char* text, int size, float em, int bold),
      { return Module.tq.measure(UTF8ToString(text, size), em, bold !== 0); });
EM_JS(void, tq_js_record, (const char* line, int size), { Module.tq.record(UTF8ToString(line, size)); });
EM_JS(void, tq_js_play, (const char* clip, float pan, float volume),
      { Module.tq.play(UTF8ToString(clip), pan, volume); });
EM_JS(void, tq_js_music_start, (double owner, const char* clip, int loop, float volume),
      { Module.tq.musicStart(owner, UTF8ToString(clip), loop != 0, volume); });
EM_JS(void, tq_js_music_stop, (double owner), { Module.tq.musicStop(owner); });
EM_JS(void, tq_js_music_ducked, (int on), { Module.tq.musicDucked(on != 0); });
// localStorage: 0 missing, 1 found (text in *out, malloc'ed), -1 refused.
EM_JS(int, tq_js_storage_get, (const char* key, char** out), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(key));
        if (v === null) return 0;
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        HEAPU32[out >> 2] = p;
        return 1;
    } catch (e) {
        return -1;
    }
});
EM_JS(int, tq_js_storage_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;
    }
});
EM_JS(int, tq_js_storage_remove, (const char* key), {
    try {
        window.localStorage.removeItem(UTF8ToString(key));
        return 1;
    } catch (e) {
        return 0;
    }
});
// NOLINTEND

namespace tq {
namespace {

class LocalStorage final : public WebStorage {
public:
    std::optional<std::string> get(const std::string& key, bool& ok) override {
        char* p = nullptr;
        int r = tq_js_storage_get(key.c_str(), &p);
        ok = r >= 0;
        if (r != 1) return std::nullopt;
        std::string s(p);
        std::free(p);
        return s;
    }
    bool set(const std::string& key, const std::string& value) override {
        return tq_js_storage_set(key.c_str(), value.c_str()) != 0;
    }
    bool remove(const std::string& key) override { return tq_js_storage_remove(key.c_str()) != 0; }
};

class PageAudio final : public AudioBackend {
public:
    void play_one_shot(std::string_view clip, float pan, float volume) override {
        tq_js_play(std::string(clip).c_str(), pan, volume);
    }
    void start_music(std::uint64_t owner, std::string_view clip, bool loop, float volume) override {
        tq_js_music_start(static_cast<double>(owner), std::string(clip).c_str(), loop ? 1 : 0, volume);
    }
    void stop_music(std::uint64_t owner) override { tq_js_music_stop(static_cast<double>(owner)); }
    void set_ducked(bool on) override { tq_js_music_ducked(on ? 1 : 0); }
};

// Text widths from the page's canvas, as it draws them (web/view.js): the
// view fits texts into their plates with them.
class CanvasMeasure : public TextMeasure {
public:
    float width(std::string_view line, float em, bool bold) override {
        const float w = tq_js_measure(line.data(), static_cast<int>(line.size()), em, bold ? 1 : 0);
        ready_ = ready_ || w >= 0;
        return w >= 0 ? w : 0.6f * em * static_cast<float>(line.size());
    }
    // Fits made before the page's drawer was there are made again.
    float scale() const override { return ready_ ? 1.0f : 0.0f; }

private:
    bool ready_ = false;
};

// Everything one game in the page needs, alive from tq_web_open on.
class Game {
public:
    Game() { view.set_measure(&measure); }
    CanvasMeasure measure;
    LocalStorage storage;
    PageAudio audio;
    Session session;
    PointerInput pointer;
    KeyInput keys;
    HapticCues cues;
    Buzz buzz = Buzz::none;  // the strongest cue since the page last asked
    std::string message;
    std::vector<std::int16_t> samples;
    std::int64_t fixed_dt = 0;
    float point[2] = {0, 0};
    // The page's size and safe-area insets in CSS pixels, as last reported.
    int css_w = 0, css_h = 0;
    tq::Insets css_insets;
    bool sideways = false;  // a phone held sideways: the game waits under the turn card
    View view;
    std::optional<tq::sfx::LevelTable> levels;
    std::optional<tq::sfx::Synthesis> synthesis;  // a long clip being made a little at a time
    double synthesis_peak = 0;                    // its peak, when the build measured it (else 0)
    std::size_t synthesis_taken = 0;              // its samples handed out so far (tq_web_synthesis_take)
    std::vector<std::uint32_t> view_words;
    ScreenReaderView reader;  // the page's mirror of the screen (web/a11y.js)
    std::vector<std::uint32_t> reader_words;
    std::vector<std::uint32_t> art_words;  // tq_web_scene_art
    // The view last built (tq_web_view), and the one the page last drew whole:
    // digest and canvas size.
    struct Shown {
        std::uint64_t digest = 0;
        int w = 0, h = 0;
        bool operator==(const Shown&) const = default;
    };
    Shown built;
    std::optional<Shown> drawn;
    bool muted = false;
    bool stored_muted = false;  // the Muted preference as last seen: the on-screen switch flips it
    bool storage_ok = true;
    WebPreferences* web_prefs = nullptr;  // the session's store, when storage works
};

Game* game = nullptr;
// The synthesiser reads its recipes out of the package itself.
const std::string sound_folder = std::string(web::package_dir) + "/sounds/";
const char* const level_table = "levels.json";
// Each clip's peak as the build measured it (tools/sfxpeak), for the
// streamed making of the music.
const std::string sound_peaks = std::string(web::package_dir) + "/sound_peaks.txt";

void warn(const std::string& w) { tq_js_warn(("tapquest: warning: " + w).c_str()); }

// The words the page reads in place: a float's bits, and where a text is in
// the module's memory.
std::uint32_t float_word(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
std::uint32_t address_word(std::string_view s) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s.data()));
}

// The design screen on a canvas of canvas_w x canvas_h pixels: the page's
// safe-area insets (reported in CSS pixels) scaled to the canvas's pixels.
Letterbox canvas_box(int canvas_w, int canvas_h) {
    Insets in;
    if (game && game->css_w > 0 && game->css_h > 0) {
        const double kx = double(canvas_w) / game->css_w, ky = double(canvas_h) / game->css_h;
        in.top = static_cast<int>(std::lround(game->css_insets.top * ky));
        in.bottom = static_cast<int>(std::lround(game->css_insets.bottom * ky));
        in.left = static_cast<int>(std::lround(game->css_insets.left * kx));
        in.right = static_cast<int>(std::lround(game->css_insets.right * kx));
    }
    return Letterbox::fit(canvas_w, canvas_h, in);
}

}  // namespace
}  // namespace tq

using tq::address_word;
using tq::float_word;
using tq::game;
using tq::level_table;
using tq::sound_folder;
using tq::sound_peaks;

extern "C" {

// Starts the game at `scene` (empty: Boot). Flags: 1 autoplay, 2 trace, 4
// start muted, 8 record the session (its lines go to the page). `languages`:
// the browser's (navigator.languages), one a line, best first; the game
// plays in the first it ships along each one's chain unless the player chose
// one. Returns 0, or 2 with the reason in tq_web_message().
EMSCRIPTEN_KEEPALIVE int tq_web_open(int flags, const char* scene, const char* languages) {
    using namespace tq;
    delete game;
    game = new Game;
    // The core reads its data out of memory (web/package_files.hpp).
    if (Status st = web::use_package_files(); !st) {
        game->message = st.message();
        return 2;
    }
    RunOptions o;
    if (scene && *scene) {
        if (!valid_scene_name(scene)) {
            game->message = std::string("bad scene name \"") + scene + "\" (1 to 64 letters, digits, '_' or '-')";
            return 2;
        }
        o.scene = scene;
    }
    o.autoplay = (flags & 1) != 0;
    // The autoplay ends like the headless one; otherwise the game goes on.
    o.mode = o.autoplay ? RunOptions::Mode::headless : RunOptions::Mode::window;
    o.asset_root = web::data_dir;
    o.mute = (flags & 4) != 0;
    for (std::string_view rest = languages ? languages : ""; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0) o.system_languages.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    o.log_to_stderr = true;
    game->fixed_dt = (1'000'000'000 + o.fps - 1) / o.fps;

    // Progress never goes down, whichever tab writes last.
    Result<WebPreferences> store = WebPreferences::open(game->storage, warn, progress_keys());
    if (store) {
        auto prefs = std::make_unique<WebPreferences>(std::move(store).value());
        game->web_prefs = prefs.get();
        game->session.use_store(std::move(prefs));
    } else {
        game->storage_ok = false;
        game->session.use_store(std::make_unique<MemoryPreferences>());
    }
    if (flags & 2) {
        game->session.trace().set_listener([](const nlohmann::ordered_json& line) {
            tq_js_trace(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        });
    }
    o.front_end_name = "browser";
    o.game_version = TQ_VERSION;
    if (flags & 8) {
        game->session.set_record_sink([](std::string_view line) {
            tq_js_record(line.data(), static_cast<int>(line.size()));
            return true;
        });
    }
    Status st = game->session.open(o, &game->audio, false);
    if (!st) {
        game->message = st.message();
        return 2;
    }
    game->muted = o.mute || game->session.prefs().get_int("Muted", 0) != 0;
    game->stored_muted = game->session.prefs().get_int("Muted", 0) != 0;
    return 0;
}

// 1 when storage works, 0 when progress is kept in memory only.
EMSCRIPTEN_KEEPALIVE int tq_web_storage_ok() { return game && game->storage_ok ? 1 : 0; }

// Another tab of the game stored its preferences (the page's `storage`
// event): this one takes them in. The menu reads them when it next opens;
// the sound follows a changed Muted at the next frame (tq_web_muted).
EMSCRIPTEN_KEEPALIVE void tq_web_prefs_changed() {
    if (game && game->web_prefs) game->web_prefs->reload();
}

// One frame of `dt_ms` real milliseconds. A long gap (a stall, a debugger)
// counts as a third of a second at most, as in the window. 0 when the run is over.
EMSCRIPTEN_KEEPALIVE int tq_web_frame(double dt_ms) {
    if (!game) return 0;
    constexpr std::int64_t max_frame_ns = 1'000'000'000 / 3;
    auto dt = std::isfinite(dt_ms) ? static_cast<std::int64_t>(std::llround(dt_ms * 1e6)) : 0;
    if (!game->session.frame(std::clamp<std::int64_t>(dt, 0, max_frame_ns))) return 0;
    game->pointer.update(game->session);
    game->keys.update(game->session);
    game->buzz = std::max(game->buzz, game->cues.after_frame(game->session));
    return 1;
}

// Up to `frames` frames on the fixed clock of --fps 60 (the autoplay). 0 when over.
EMSCRIPTEN_KEEPALIVE int tq_web_fixed_frames(int frames) {
    if (!game) return 0;
    for (int i = 0; i < frames; ++i)
        if (!game->session.frame(game->fixed_dt)) return 0;
    game->pointer.update(game->session);
    game->keys.update(game->session);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int tq_web_exit_status() { return game ? game->session.exit_status() : 2; }
EMSCRIPTEN_KEEPALIVE const char* tq_web_message() {
    if (!game) return "";
    if (game->message.empty()) game->message = game->session.failure();
    return game->message.c_str();
}

// Pointer input in canvas pixels, with the canvas size: placed on the design
// screen by the canvas's own letterbox. kind: 0 press, 1 move, 2 release, 3 cancel.
// Returns 1 when a press holds a button (the page buzzes for it), else 0.
EMSCRIPTEN_KEEPALIVE int tq_web_pointer(int kind, double x, double y, double id, int canvas_w, int canvas_h) {
    using namespace tq;
    if (!game) return 0;
    const Letterbox lb = canvas_box(canvas_w, canvas_h);
    const Vec2 p = lb.to_design(Vec2{static_cast<float>(x), static_cast<float>(y)});
    const auto pid = static_cast<std::int64_t>(id);
    switch (kind) {
        case 0:
            game->pointer.press(game->session, p, pid);
            return game->pointer.on_button(game->session.engine()) ? 1 : 0;
        case 1: game->pointer.move(game->session, p, pid); break;
        case 2: game->pointer.release(game->session, p, pid); break;
        default: game->pointer.cancel(game->session); break;
    }
    return 0;
}
// Keys and a gamepad's buttons, as the page maps them: `key` is the game's
// meaning (session/keys.hpp's GameKey: 0 next, 1 previous, 2 up, 3 down,
// 4 left, 5 right, 6 press, 7 to 10 the choices 1 to 4, 11 back, 12 the
// settings card), `down` 1
// as it goes down (again for a held move's repeats), 0 as it comes up.
EMSCRIPTEN_KEEPALIVE void tq_web_key(int key, int down) {
    using namespace tq;
    if (!game || key < 0 || key > static_cast<int>(GameKey::settings)) return;
    const auto k = static_cast<GameKey>(key);
    if (down) {
        game->keys.down(game->session, k);
    } else {
        game->keys.up(game->session, k);
    }
}
// The focus order as the screen shows it now: how many buttons are in it,
// and which is focused (-1: none). The page's screen reader mirror lists
// its buttons in this order; putting the focus on one of them is
// tq_web_focus_to (recorded, as a key's move is).
EMSCRIPTEN_KEEPALIVE int tq_web_focus_count() {
    return game ? static_cast<int>(game->session.focus().order().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE int tq_web_focused() { return game ? game->session.focus().focused_index() : -1; }
EMSCRIPTEN_KEEPALIVE void tq_web_focus_to(int index) {
    if (game && index >= 0) game->session.focus_to(static_cast<std::size_t>(index));
}
// The mirror's button `id` (the screen reader view's id: the object's order,
// or its ad close id) took the page's keyboard focus: the game's focus, and
// its ring, follow it.
EMSCRIPTEN_KEEPALIVE void tq_web_focus_on(double id_low, double id_high) {
    using namespace tq;
    if (!game) return;
    const auto id = static_cast<std::uint64_t>(id_low) | static_cast<std::uint64_t>(id_high) << 32;
    const auto& order = game->session.focus().order();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].button ? order[i].object_order == id : id == ScreenReaderView::ad_close_id) {
            game->session.focus_to(i);
            return;
        }
}
// The mirror's id of the button the game's focus is on (the id
// tq_web_focus_on takes, as one number), or -1: the page's keyboard focus
// follows the game's when keys or a pad move it.
EMSCRIPTEN_KEEPALIVE double tq_web_focused_mirror_id() {
    using namespace tq;
    if (!game) return -1;
    const FocusTarget* t = game->session.focus().focused();
    if (!t) return -1;
    return static_cast<double>(t->button ? t->object_order : ScreenReaderView::ad_close_id);
}
// What the player should feel since the page last asked: 0 nothing, 1 a
// press (a short buzz), 2 a fail screen (a longer one); session/haptics.hpp.
EMSCRIPTEN_KEEPALIVE int tq_web_buzz() {
    if (!game) return 0;
    const int b = static_cast<int>(game->buzz);
    game->buzz = tq::Buzz::none;
    return b;
}

// For tests and bug reports: where a tap would reach the first shown, enabled
// button bound to `op` (the one --choose would tap), in canvas pixels, in
// tq_web_point(). 0 when there is none on screen.
EMSCRIPTEN_KEEPALIVE int tq_web_find_button(const char* op, int canvas_w, int canvas_h) {
    using namespace tq;
    if (!game) return 0;
    Engine& e = game->session.engine();
    // As --choose sees it: shown once its scene has run a frame, and not under an ad.
    if (e.suspended() || game->session.ads().current_ad() || e.frames_in_scene() < 1) return 0;
    const Vec2 cam = e.camera_center();
    for (const auto& o : e.objects()) {
        if (!o->button || !o->button->enabled || o->button->op != op || !o->active_in_hierarchy()) continue;
        const Vec2 c = placement(*o, cam, e.layout()).centre;
        if (e.button_at(c) != o.get()) continue;  // covered by another button
        const Vec2 out = tq::canvas_box(canvas_w, canvas_h).to_output(c);
        game->point[0] = out.x;
        game->point[1] = out.y;
        return 1;
    }
    return 0;
}
EMSCRIPTEN_KEEPALIVE const float* tq_web_point() { return game ? game->point : nullptr; }

// The view of this frame for a canvas of canvas_w x canvas_h pixels, as
// 32-bit words the page reads in place (web/page.js, drawView):
//   header, 8 words: item count, background colour (r | g<<8 | b<<16 | a<<24),
//     the letterbox x, y, w, h (integers), output pixels per design pixel
//     across and down (floats)
//   then per item, 32 words: kind, look, layer, flags (1 flip_x, 2 flip_y,
//     4 bold, 8 on a button, 16 covers the screen, 32 art that covers the
//     screen where its picture has no transparent pixel), x, y, w, h, scale_x,
//     scale_y, rotation, opacity (floats), a ring's line width (float), text_size, stretch,
//     icon_size (floats), art address and length, text address and length
//     (UTF-8 in the module's memory), id low and high words, the final colour
//     (shade: r, g, b, a, floats 0..255), art's part of its picture (x0,
//     y0, x1, y1, fractions) and the size the whole picture is drawn at (w,
//     h, design pixels; 0 x 0: the whole picture, into the box).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tq_web_view(int canvas_w, int canvas_h) {
    using namespace tq;
    if (!game) return nullptr;
    game->view.build(game->session.engine(),
                     game->session.ad_screens(game->pointer.ad_close_pressed() || game->keys.ad_close_pressed()),
                     game->session.notice(), game->sideways ? game->session.turn_words() : std::string_view{},
                     game->session.focus_ring());
    game->built = Game::Shown{game->view.digest(), canvas_w, canvas_h};
    const auto& items = game->view.items();
    constexpr std::size_t header = 8, per_item = 32;
    auto& w = game->view_words;
    w.assign(header + per_item * items.size(), 0);
    const auto f = float_word;
    auto colour = [](Color c) {
        return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24;
    };
    const auto addr = address_word;
    const Letterbox lb = canvas_box(canvas_w, canvas_h);
    w[0] = static_cast<std::uint32_t>(items.size());
    w[1] = colour(game->view.background());
    w[2] = static_cast<std::uint32_t>(lb.x);
    w[3] = static_cast<std::uint32_t>(lb.y);
    w[4] = static_cast<std::uint32_t>(lb.w);
    w[5] = static_cast<std::uint32_t>(lb.h);
    w[6] = f(lb.sx);
    w[7] = f(lb.sy);
    std::uint32_t* o = w.data() + header;
    for (const ViewItem& it : items) {
        o[0] = static_cast<std::uint32_t>(it.kind);
        o[1] = static_cast<std::uint32_t>(it.look);
        o[2] = static_cast<std::uint32_t>(it.layer);
        o[3] = (it.flip_x ? 1u : 0u) | (it.flip_y ? 2u : 0u) | (it.bold ? 4u : 0u) | (it.on_button ? 8u : 0u) |
               (View::covers_screen(it) ? (it.kind == ViewKind::rect ? 16u : 32u) : 0u);
        o[4] = f(it.x), o[5] = f(it.y), o[6] = f(it.w), o[7] = f(it.h);
        o[8] = f(it.scale_x), o[9] = f(it.scale_y), o[10] = f(it.rotation), o[11] = f(it.opacity);
        o[12] = f(it.line);
        o[13] = f(it.text_size), o[14] = f(it.stretch), o[15] = f(it.icon_size);
        o[16] = addr(it.art), o[17] = static_cast<std::uint32_t>(it.art.size());
        o[18] = addr(it.text), o[19] = static_cast<std::uint32_t>(it.text.size());
        o[20] = static_cast<std::uint32_t>(it.id), o[21] = static_cast<std::uint32_t>(it.id >> 32);
        o[22] = f(it.shade.r), o[23] = f(it.shade.g), o[24] = f(it.shade.b), o[25] = f(it.shade.a);
        o[26] = f(it.part_x0), o[27] = f(it.part_y0), o[28] = f(it.part_x1), o[29] = f(it.part_y1);
        o[30] = f(it.whole_w), o[31] = f(it.whole_h);
        o += per_item;
    }
    return w.data();
}

// What a screen reader is told of this frame (session/screen_reader.hpp)
// for a canvas of canvas_w x canvas_h pixels, as 32-bit words web/a11y.js
// reads in place:
//   header, 6 words: item count, digest low and high words, the count of
//     times words were said aloud, the latest words' address and length
//     (UTF-8 in the module's memory)
//   then per item, 10 words: kind (0 button, 1 text, 2 heading) | enabled << 8,
//     id low and high words, the box's left, top, width and height in canvas
//     pixels (a text: its centre, 0 x 0), its em size in canvas pixels
//     (floats), the name's address and length.
// Placed on the canvas as the view is (the same letterbox as tq_web_view).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tq_web_mirror(int canvas_w, int canvas_h) {
    using namespace tq;
    if (!game) return nullptr;
    game->reader.build(game->session);
    const auto& items = game->reader.items();
    constexpr std::size_t header = 6, per_item = 10;
    auto& w = game->reader_words;
    w.assign(header + per_item * items.size(), 0);
    const auto f = float_word;
    const auto addr = address_word;
    const Letterbox lb = canvas_box(canvas_w, canvas_h);
    w[0] = static_cast<std::uint32_t>(items.size());
    w[1] = static_cast<std::uint32_t>(game->reader.digest());
    w[2] = static_cast<std::uint32_t>(game->reader.digest() >> 32);
    w[3] = static_cast<std::uint32_t>(game->reader.said_count());
    w[4] = addr(game->reader.said());
    w[5] = static_cast<std::uint32_t>(game->reader.said().size());
    std::uint32_t* o = w.data() + header;
    for (const SpokenItem& it : items) {
        const Vec2 a = lb.to_output(Vec2{it.box.centre.x - it.box.half.x, it.box.centre.y - it.box.half.y});
        const Vec2 b = lb.to_output(Vec2{it.box.centre.x + it.box.half.x, it.box.centre.y + it.box.half.y});
        o[0] = static_cast<std::uint32_t>(it.kind) | (it.enabled ? 1u << 8 : 0u);
        o[1] = static_cast<std::uint32_t>(it.id), o[2] = static_cast<std::uint32_t>(it.id >> 32);
        o[3] = f(a.x), o[4] = f(a.y), o[5] = f(b.x - a.x), o[6] = f(b.y - a.y);
        o[7] = f(it.text_size * lb.sy);
        o[8] = addr(it.name), o[9] = static_cast<std::uint32_t>(it.name.size());
        o += per_item;
    }
    return w.data();
}

// The mirror's button `id` was pressed (a click, Enter or Space on it, a
// screen reader's activation): a tap on it, as the pointer makes one. 1 when
// it reached a button.
EMSCRIPTEN_KEEPALIVE int tq_web_mirror_press(double id_low, double id_high) {
    if (!game) return 0;
    const auto id = static_cast<std::uint64_t>(id_low) | static_cast<std::uint64_t>(id_high) << 32;
    return game->reader.press(game->session, id) ? 1 : 0;
}

// The language the game's texts are in ("pt-BR"): the page's own words and
// <html lang> follow it.
EMSCRIPTEN_KEEPALIVE const char* tq_web_language() { return game ? game->session.options().lang.c_str() : "en"; }

// Whether the view tq_web_view built last shows what the page last drew
// whole (tq_web_view_drawn) on a canvas of the same size: then the page need
// not draw it again. 1 or 0.
EMSCRIPTEN_KEEPALIVE int tq_web_view_unchanged() { return game && game->drawn == game->built ? 1 : 0; }
// The page drew the view tq_web_view built last whole (every picture there);
// or, with 0, what it drew is gone (the canvas was lost): the next is drawn.
EMSCRIPTEN_KEEPALIVE void tq_web_view_drawn(int whole) {
    if (!game) return;
    if (whole) {
        game->drawn = game->built;
    } else {
        game->drawn.reset();
    }
}

// The pictures a scene draws from its start and may swap in, so that the page
// makes them ahead (web/view.js): `which` 0 is the scene on screen, 1 and on
// the scenes that may come after it (Engine::next_scenes, without the one on
// screen). As words: the count, then per picture its art's address and
// length and the size it is drawn at, in design pixels with its object's
// scale (floats; the view's w and h for it). Null past the last scene; a
// scene that cannot be read has none (its load will say why). Reads the
// scene's file if it was not read yet, nothing else: the game goes on as
// without it.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tq_web_scene_art(int which) {
    using namespace tq;
    if (!game || which < 0) return nullptr;
    Engine& e = game->session.engine();
    std::string name = e.scene_name();
    if (which > 0) {
        int k = 0;
        bool found = false;
        for (const std::string& next : e.next_scenes()) {
            if (next == e.scene_name()) continue;
            if (++k == which) {
                name = next;
                found = true;
                break;
            }
        }
        if (!found) return nullptr;
    }
    auto& w = game->art_words;
    w.assign(1, 0);
    if (Result<std::vector<ArtUse>> uses = e.scene_source().art(name)) {
        for (const ArtUse& u : uses.value()) {
            const Transform t = u.on->world();
            w.push_back(address_word(u.path));
            w.push_back(static_cast<std::uint32_t>(u.path.size()));
            w.push_back(float_word(u.on->size.x * std::fabs(t.scale.x)));
            w.push_back(float_word(u.on->size.y * std::fabs(t.scale.y)));
        }
        w[0] = static_cast<std::uint32_t>((w.size() - 1) / 4);
    }
    return w.data();
}
// Scenes started so far: a new one means a new scene's art to make ahead.
EMSCRIPTEN_KEEPALIVE double tq_web_scene_starts() {
    return game ? static_cast<double>(game->session.engine().scene_starts()) : 0;
}

EMSCRIPTEN_KEEPALIVE int tq_web_ad_close_pressed() {
    return game && (game->pointer.ad_close_pressed() || game->keys.ad_close_pressed()) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void tq_web_back() {
    if (game) game->session.press_back();
}

// The M key: flips the sound and keeps the choice, as the window does. Returns the new state.
EMSCRIPTEN_KEEPALIVE int tq_web_toggle_mute() {
    if (!game) return 0;
    game->muted = !game->muted;
    game->session.set_muted(game->muted);
    game->stored_muted = game->muted;
    return game->muted ? 1 : 0;
}
// The sound follows the Muted preference when the game's own sound switch flips it.
EMSCRIPTEN_KEEPALIVE int tq_web_muted() {
    if (!game) return 0;
    if (const bool m = game->session.prefs().get_int("Muted", 0) != 0; m != game->stored_muted)
        game->stored_muted = game->muted = m;
    return game->muted ? 1 : 0;
}
// The page was hidden or shown again (recorded; the game does not act on
// it); the canvas's size or the display's safe-area insets changed, in CSS
// pixels (recorded; anchored buttons keep to that screen's safe edges).
EMSCRIPTEN_KEEPALIVE void tq_web_background(int on) {
    if (game) game->session.set_background(on != 0);
}
// A phone held sideways (the page decides: touch, landscape, its short side
// under 600 CSS px): the page stops running frames and reports the game in
// the background, as for a hidden page, and the view shows the turn card
// until the phone is held upright again.
EMSCRIPTEN_KEEPALIVE void tq_web_sideways(int on) {
    if (!game || game->sideways == (on != 0)) return;
    game->sideways = on != 0;
    game->pointer.cancel(game->session);
}
EMSCRIPTEN_KEEPALIVE void tq_web_size(int width, int height, int top, int right, int bottom, int left) {
    if (!game) return;
    game->css_w = width, game->css_h = height;
    game->css_insets = tq::Insets{top, right, bottom, left};
    game->session.set_window_size(width, height, game->css_insets);
}

// The mix's gains (0 effects, 1 music, 2 music under a full-screen ad), so
// that the page mixes as the window does.
// With the player's volumes (services/settings.hpp), as the window's mixer has them.
EMSCRIPTEN_KEEPALIVE float tq_web_mix_gain(int which) {
    const tq::MixLevels mix = game ? tq::player_mix(tq::read_settings(game->session.prefs())) : tq::MixLevels{};
    switch (which) {
        case 0: return mix.effects;
        case 1: return mix.music;
        default: return mix.ducked_music;
    }
}
// The settings card's vibration switch (1 on), and how many fail screens
// have come up: the page buzzes for each new one.
EMSCRIPTEN_KEEPALIVE int tq_web_vibration() {
    return game && tq::read_settings(game->session.prefs()).vibration ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double tq_web_failures() {
    return game ? static_cast<double>(game->session.engine().failures_shown()) : 0;
}

}  // extern "C"

namespace {

// A clip's making from its recipe in the package (/assets/sounds/<clip>.json)
// at the level the loudness table gives it, as the build's sfxgen makes the
// window's clips; nothing, with the reason in tq_web_message(), when it
// cannot be made.
std::optional<tq::sfx::Synthesis> synthesis_of(const char* clip,
                                               tq::sfx::Synthesis::Order order = tq::sfx::Synthesis::Order::Layers) {
    try {
        if (!game->levels) game->levels = tq::sfx::LevelTable::load(sound_folder + level_table);
        return tq::sfx::Synthesis(tq::sfx::load_recipe(sound_folder + clip + ".json"), game->levels->peak_level(clip),
                                  order);
    } catch (const std::exception& e) {
        game->message = e.what();
        return std::nullopt;
    }
}

// A clip's peak from the build's table (sound_peaks), or 0 when it has none.
double clip_peak(const char* clip) {
    std::ifstream in(sound_peaks);
    std::string name, peak;
    while (in >> name >> peak) {
        if (name == clip) return std::strtod(peak.c_str(), nullptr);
    }
    return 0;
}

// Renders about `samples` samples more of a clip's making; once it is made,
// puts the clip at tq_web_samples() and returns the count. 0: more to make,
// -1: it cannot be made (the reason in tq_web_message()).
int advance(tq::sfx::Synthesis& synthesis, std::size_t samples) {
    try {
        if (!synthesis.advance(samples)) return 0;
        game->samples = synthesis.finish();
    } catch (const std::exception& e) {
        game->message = e.what();
        return -1;
    }
    return static_cast<int>(game->samples.size());
}

}  // namespace

extern "C" {

// Synthesises a clip at once: mono 16-bit samples at tq_web_samples(),
// 44100 Hz. Returns the count, or -1 (with the reason in tq_web_message()).
EMSCRIPTEN_KEEPALIVE int tq_web_synthesise(const char* clip) {
    if (!game) return -1;
    auto synthesis = synthesis_of(clip);
    return synthesis ? advance(*synthesis, SIZE_MAX) : -1;
}

// A long clip (the music) made a little at a time, between frames:
// tq_web_synthesis_start(clip) sets it up (0, or -1), then each
// tq_web_synthesis_advance(samples) renders about that many samples more and
// returns as advance() above. One such clip at a time.
EMSCRIPTEN_KEEPALIVE int tq_web_synthesis_start(const char* clip) {
    if (!game) return -1;
    game->synthesis = synthesis_of(clip, tq::sfx::Synthesis::Order::Time);
    game->synthesis_peak = clip_peak(clip);
    game->synthesis_taken = 0;
    return game->synthesis ? 0 : -1;
}
// The samples of the clip being made that are final and not yet taken, at
// tq_web_samples() (the count; 0 for fewer than `least`, or when its peak
// is not known ahead): the page plays a long clip from its start while the
// rest is made. Taken parts and the whole clip tq_web_synthesis_advance()
// gives agree.
EMSCRIPTEN_KEEPALIVE int tq_web_synthesis_take(int least) {
    if (!game || !game->synthesis || !(game->synthesis_peak > 0)) return 0;
    const std::size_t ready = game->synthesis->ready();
    if (ready <= game->synthesis_taken || ready - game->synthesis_taken < static_cast<std::size_t>(std::max(least, 1)))
        return 0;
    game->samples = game->synthesis->part(game->synthesis_taken, ready, game->synthesis_peak);
    game->synthesis_taken = ready;
    return static_cast<int>(game->samples.size());
}
EMSCRIPTEN_KEEPALIVE int tq_web_synthesis_advance(int samples) {
    if (!game || !game->synthesis) return -1;
    const int made = advance(*game->synthesis, samples > 0 ? static_cast<std::size_t>(samples) : 1);
    if (made != 0) game->synthesis.reset();
    return made;
}

// The clips there are to make: every recipe in the package, one name a line.
EMSCRIPTEN_KEEPALIVE const char* tq_web_clip_names() {
    if (!game) return "";
    game->message.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sound_folder, ec)) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".json" || name == level_table) continue;
        game->message += entry.path().stem().string() + "\n";
    }
    return game->message.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::int16_t* tq_web_samples() { return game ? game->samples.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE void tq_web_free_samples() {
    if (game) std::vector<std::int16_t>().swap(game->samples);
}

}  // extern "C"
