// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Draws the view the core builds (engine/view.hpp) with SDL over the whole output: the
// clear, then every item in order. Works on any SDL_Renderer: the window's,
// or a software renderer on a surface for screenshots, tests and the frame
// benchmark.
//
// Art is rasterised from SVG at the size it really takes on the output, so it
// stays sharp at any window size or pixel density, by worker threads and a
// disk cache (frontend/raster), and kept by (file, pixel size) as textures
// within a memory budget. A missing or broken art file or font is logged
// once, naming the file, and drawn as a magenta box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <SDL.h>

#include "engine/letterbox.hpp"
#include "frontend/raster/art_textures.hpp"
#include "frontend/text_raster.hpp"
#include "engine/engine.hpp"
#include "engine/view.hpp"

namespace tq {

class Renderer {
public:
    struct Settings {
        std::string asset_root;  // holds art/ (and fonts/, when the game brings its own)
        std::string font_dir = {};  // "": the data folder's fonts/, else the system's (fontconfig)
        std::size_t cache_budget = std::size_t{64} << 20;  // bytes of cached text pixels
        // Bytes of art textures, and of art prepared for them (raster/art_textures.hpp).
        std::size_t art_budget = raster::ArtTextures::default_budget;
        std::size_t art_held_budget = raster::ArtTextures::default_held_budget;
        // Every frame waits for all its art (screenshots, tests). The window
        // draws what is ready instead and prepares the art and texts of what
        // may come next, with rasters kept on disk in `raster_cache_dir`
        // (empty: none).
        bool wait_for_art = true;
        bool prefetch_art = false;
        std::string raster_cache_dir = {};
        // Even so, the first frame waits for all its art: a window that
        // opens shows its first scene whole, never filling in.
        bool whole_first_frame = false;
        // The text worker, when the window started it before the renderer
        // (to have the fonts open by the first frame); null: one of its own.
        std::shared_ptr<TextRaster> text = {};
        // Where warnings go (art or a font that cannot be drawn, each said
        // once): the window and the screenshots send them to the engine's
        // log, and so to the trace. Empty: standard error.
        std::function<void(const std::string& warning)> warn = {};
    };

    Renderer(SDL_Renderer* target, Settings settings);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One whole frame (without presenting it): scene, banners, the
    // session's `notice` (if any), ad card. Builds the view of `engine` with
    // the ad screens `ads` and draws it; the texts and art of what may come next are made ahead.
    // `focus`: the focus ring of keys and gamepads, drawn over everything.
    void draw(const Engine& engine, const AdScreens& ads, const Letterbox& lb, std::string_view notice = {},
              const std::optional<FocusRing>& focus = std::nullopt);
    // The same, unless the frame would show what the last one drawn shows:
    // the same view (by its digest), drawn whole at the same size, with no
    // art still being made, stretched or uploaded and no texture lost
    // since. Returns whether it drew (a frame not drawn need not be
    // presented either).
    bool draw_if_changed(const Engine& engine, const AdScreens& ads, const Letterbox& lb,
                         std::string_view notice = {}, const std::optional<FocusRing>& focus = std::nullopt);
    // What is on the output must be drawn again (the window was uncovered).
    void redraw() { shown_ = false; }
    // The view drawn last.
    const View& view() const { return view_; }

    // The graphics context was lost (SDL_RENDER_DEVICE_RESET or
    // SDL_RENDER_TARGETS_RESET: a phone's app coming back, a driver reset):
    // every texture is made again from the kept art when next drawn.
    void textures_lost();
    // Low memory (SDL_APP_LOWMEMORY): gives back every cached raster that the
    // last frame did not draw.
    void drop_unseen();

    // Cache figures (tests, soak checks).
    std::size_t cached_textures() const { return cache_.size() + art_.textures(); }
    std::size_t cached_bytes() const { return cache_bytes_ + art_.bytes(); }
    std::size_t rasterised() const { return rasterised_ + art_.rasterised(); }
    // Pictures and texts a frame wanted before they were made (so made on
    // demand, not ahead), since the start.
    std::size_t made_on_demand() const { return texts_on_demand_ + art_.on_demand(); }
    // Whether every text of the scene on screen and of each scene it may
    // load next is made (asked for ahead, once all those scenes are read).
    bool texts_ahead_made(const Engine& engine) const;
    raster::ArtTextures& art() { return art_; }
    // Whether the last frame drew all its art (none was still being made).
    bool art_complete() const { return art_missing_ == 0; }

    // Dark clear colour behind a scene (what shows where nothing is drawn).
    static SDL_Color background_for(const std::string& scene);

private:
    using Tex = raster::ArtTextures::Texture;
    // A rectangle on the output: centre, size (pixels), rotation (degrees, clockwise).
    struct Quad {
        float cx, cy, w, h, angle;
    };
    void build(const Engine& engine, const AdScreens& ads, const Letterbox& lb, std::string_view notice,
               const std::optional<FocusRing>& focus);
    void paint_built(const Engine& engine);  // draws the view built last
    void draw_item(const ViewItem& item);
    void paint();  // the whole frame through lb_
    bool draw_scaled();
    void draw_button_label(const ViewItem& item, const Quad& q);
    // Colours are the view's (engine/view.hpp): final, rounded here only.
    void fill(const Quad& q, const Shade& shade);
    void ring(const Quad& q, float line, const Shade& shade);  // `line`: output pixels
    void placeholder(const Quad& q, float opacity);
    void blend_fill(const SDL_FRect& rect, Color c);  // a large translucent upright fill, software renderer
    // Returns false when the art could not be drawn (placeholder drawn instead).
    // `who` tells apart the things drawn (an object, a button's icon, a part of
    // the ad card), so that art whose size keeps changing is not rasterised anew
    // on every frame of the change; `scale_x`, `scale_y` are its drawn scale
    // (the view's), by which one whose scale changes is drawn from one raster.
    // `opacity` is the item's own, for the placeholder of art that cannot be drawn.
    // `part`: the part of the picture drawn into `q` (fractions of it, view.hpp),
    // out of the raster the whole picture has at the size of `whole`.
    struct Part {
        float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    };
    bool draw_art(std::uint64_t who, const std::string& path, const Quad& q, float scale_x, float scale_y,
                  bool flip_x, bool flip_y, const Shade& shade, float opacity, const Quad& whole, const Part& part);
    // The raster a picture drawn at `q` is drawn from: its own size, or, for
    // one whose scale is changing, a size shared by the scales it passes.
    struct Raster {
        int w, h;
        bool natural;  // its own size, or its size at scale 1
    };
    static Raster raster_for(const Quad& q, float scale_x, float scale_y, bool scaling);
    // Draws `text` centred on `q`'s centre; `px` is the em size in output pixels.
    // `stretch` widens or narrows it. Returns the drawn width in output pixels.
    float draw_text(std::string_view text, int px, bool bold, Vec2 centre, float angle, float stretch,
                    const Shade& shade, float opacity);
    float text_width(std::string_view text, int px, bool bold);
    void copy(const Tex& t, float cx, float cy, float w, float h, float angle, bool flip_x, bool flip_y,
              const Shade& shade, const Part& part);
    bool visible(const Quad& q) const;

    void log_art_warnings();
    // `now`: made even while a resized frame only gathers what it needs.
    const Tex* text_texture(std::string_view text, int px, bool bold, bool now = false);
    // The widths the view fits texts with: the texts as drawn on this output.
    class FitMeasure : public TextMeasure {
    public:
        explicit FitMeasure(Renderer& r) : r_(r) {}
        float width(std::string_view line, float em, bool bold) override;
        float scale() const override { return r_.lb_.sy; }

    private:
        Renderer& r_;
    };
    FitMeasure fit_measure_{*this};
    void prefetch_text(const Engine& e);
    void remember(const std::string& key, SDL_Surface* s, Tex*& out, bool scan_opaque);
    bool covers_screen(const ViewItem& item);
    void evict();
    void warn_once(const std::string& key, const std::string& text);

    Quad design_quad(float cx, float cy, float w, float h, float angle = 0) const;

    SDL_Renderer* r_;
    Settings settings_;
    Letterbox lb_;
    std::uint64_t frame_ = 0;
    std::int64_t scene_ = -1;                     // the engine's scene start being drawn
    std::unordered_map<std::string, Tex> cache_;  // text
    raster::ArtTextures art_;
    std::size_t cache_bytes_ = 0;
    std::size_t rasterised_ = 0;
    // The size and scale each drawn thing's art had on its last frame, its
    // art, and whether its scale has changed since it was first drawn in this scene.
    struct Sizing {
        int w = 0, h = 0;
        float scale_x = 1, scale_y = 1;
        bool scaling = false;
        std::uint64_t frame = 0;
        std::int64_t scene = -1;
        std::string path;
    };
    std::unordered_map<std::uint64_t, Sizing> sizing_;
    std::unordered_set<std::string> warned_;
    std::shared_ptr<TextRaster> text_;
    std::int64_t text_planned_scene_ = -1;  // the scene start whose texts were asked for ahead
    int text_planned_w_ = 0, text_planned_h_ = 0;
    std::vector<TextRaster::Text> text_plan_;  // those texts, then the next scenes' so far
    std::size_t text_next_ = 0;                // of engine.next_scenes(), one a frame
    std::size_t texts_on_demand_ = 0;
    // By script (fonts.hpp's, in the order of no_font_slot) and weight: its font cannot be opened.
    bool no_font_[5][2] = {};
    static int no_font_slot(std::string_view text);
    View view_;
    bool collecting_ = false;
    bool software_ = false;  // drawing with SDL's software renderer
    // Strips of a plain colour for large translucent fills (software renderer).
    static constexpr int strip_rows = 16;
    struct Strip {
        SDL_Texture* tex = nullptr;
        Uint32 rgb = 0;
        int w = 0;
        std::uint64_t used = 0;
    };
    Strip strips_[4];
    std::size_t art_missing_ = 0;  // art the frame being drawn could not show yet
    std::size_t stand_ins_ = 0;    // art it showed stretched from another size
    // What draw_if_changed last drew whole: the view's digest and the letterbox.
    bool shown_ = false;
    std::uint64_t shown_digest_ = 0;
    Letterbox shown_lb_;
    // After the output changes size: the letterbox last drawn whole, the
    // frame drawn at it to be scaled up, and how many frames were so drawn.
    static constexpr int max_scaled_frames = 30;
    Letterbox drawn_lb_;
    SDL_Texture* scaled_ = nullptr;
    int scaled_w_ = 0, scaled_h_ = 0;
    int scaled_frames_ = 0;
    bool resizing_ = false;
    std::size_t not_ready_ = 0;  // pictures and texts not made yet at the new size
    std::string key_;
    std::string path_;  // the art path being drawn (kept: no allocation per frame)
};

}  // namespace tq
