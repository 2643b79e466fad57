// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Text drawn off the main thread. One worker thread owns the fonts (SDL_ttf
// may not use one font from two threads) and turns words at a pixel size and
// weight into white surfaces, which the renderer makes into textures. The
// worker finds and opens the fonts as soon as it starts, so a window that
// starts it early has them by its first frame.
//
// Texts a scene may show are asked for ahead (prefetch()); take() hands a
// finished one over at once, and makes one that is not finished yet ahead of
// everything else and waits for it: a label is never left out of the frame
// that first shows it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "engine/letterbox.hpp"
#include "engine/scene_object.hpp"

typedef struct _TTF_Font TTF_Font;

namespace tq {

class TextRaster {
public:
    struct Settings {
        std::string asset_root;     // holds fonts/ when the game brings its own
        std::string font_dir = {};  // "": the data folder's fonts/, else the system's (fontconfig)
        // Bytes of finished surfaces not taken yet: prefetching waits beyond it.
        std::size_t held_budget = std::size_t{16} << 20;
    };
    struct Text {
        std::string words;
        int px = 0;  // em size in output pixels
        bool bold = true;
    };
    // What went wrong when take() gives no surface.
    struct Fault {
        std::string key;      // tells faults apart, for warning once each
        std::string message;  // for the log
    };

    explicit TextRaster(Settings settings);
    // Stops the worker between two texts; one stuck for a quarter of a
    // second (in a read that does not return) is left behind, with one
    // warning, and ends on its own if the read ever returns.
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    // Texts that may be shown soon, most likely first, behind whatever a
    // frame is waiting for. Replaces the earlier list where not begun.
    void prefetch(std::vector<Text> texts);
    // The surface of the words (the caller owns it), made now if need be.
    // Null when it cannot be drawn: `fault` says why.
    SDL_Surface* take(std::string_view words, int px, bool bold, Fault& fault);
    // One more text to make ahead, first of those not begun.
    void ask(std::string_view words, int px, bool bold);
    // Whether take() would hand it over without waiting.
    bool ready(std::string_view words, int px, bool bold) const;

    // The texts of scene objects as the view shows them through `lb`, hidden
    // objects included: their own texts and their buttons' labels.
    static std::vector<Text> texts_of(const std::vector<std::unique_ptr<SceneObject>>& objects, const Letterbox& lb);

    // The largest em size made; larger texts are made at this size.
    static constexpr int max_px = 2048;
    // Names a text at a size and weight, as the worker and the renderer's
    // textures know it: into `out`, whose room is kept.
    static void key_into(std::string& out, std::string_view words, int px, bool bold);

    // Figures (tests).
    std::size_t made() const;

private:
    class Core;
    static std::string key_of(std::string_view words, int px, bool bold);
    std::shared_ptr<Core> core_;
    std::thread thread_;
};

// What the worker and the callers share, kept alive by the worker too: a
// worker left behind at quit (stuck opening a font on a folder that does
// not answer) never finds it gone, and closes the fonts itself when it ends.
class TextRaster::Core {
public:
    explicit Core(Settings settings) : settings_(std::move(settings)) {}
    ~Core();
    void prefetch(std::vector<Text> texts);
    SDL_Surface* take(std::string_view words, int px, bool bold, Fault& fault);
    void ask(std::string_view words, int px, bool bold);
    bool ready(std::string_view words, int px, bool bold) const;
    std::size_t made() const;
    void worker();
    // Asks the worker to stop; whether it ended within `wait`.
    bool stop(std::chrono::milliseconds wait);

private:
    struct Done {
        SDL_Surface* surface = nullptr;
        Fault fault;
    };
    struct Font {
        TTF_Font* font = nullptr;
        Fault fault;
        int px = 0;
    };
    Done render(const Text& t);  // on the worker
    // A text in a script of its own: each line in runs of one font and one
    // direction, laid in the order a reader of the script reads them.
    SDL_Surface* render_runs(const Text& t, std::string_view script, TTF_Font* own, int* own_px, Fault& fault);
    void open_fonts();           // on the worker
    // A script's font (other than Latin's), opened when first needed.
    Font& script_font(std::string_view script, bool bold);

    Settings settings_;
    mutable std::mutex mu_;
    std::condition_variable work_cv_, done_cv_;
    std::deque<Text> urgent_, later_;
    std::unordered_map<std::string, Done> done_;
    std::string busy_;  // key being made
    std::size_t held_ = 0;
    std::size_t made_ = 0;
    bool stop_ = false;
    // The worker's own.
    TTF_Font* fonts_[2] = {nullptr, nullptr};  // regular, bold
    Fault font_fault_[2];
    int font_px_[2] = {0, 0};
    std::unordered_map<std::string, Font> script_fonts_;  // "Arab|b" -> its font
    bool ttf_ = false;
    bool ended_ = false;  // with mu_ held
    std::condition_variable ended_cv_;
};

}  // namespace tq
