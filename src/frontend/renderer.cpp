// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>


#include "frontend/fonts.hpp"
#include "services/assets.hpp"
#include "services/log_output.hpp"

namespace tq {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr int max_texture_side = 4096;
// Blended fills this large (output pixels) take the strip path on the software renderer.
constexpr float big_fill_pixels = 256.0f * 256.0f;

Uint8 to_byte(float v) { return static_cast<Uint8>(std::clamp(std::lround(v), 0L, 255L)); }

Vec2 rotated(Vec2 v, float degrees) {
    const float a = degrees * pi / 180.0f, c = std::cos(a), s = std::sin(a);
    return Vec2{v.x * c - v.y * s, v.x * s + v.y * c};
}

bool upright(float degrees) { return std::fabs(std::remainder(degrees, 360.0f)) < 0.01f; }

// The view's final colour, rounded to what SDL draws with.
Color bytes(const Shade& s) { return Color{to_byte(s.r), to_byte(s.g), to_byte(s.b), to_byte(s.a)}; }

// Whether every pixel of a surface is fully opaque.
bool opaque(SDL_Surface* s) {
    const Uint32 amask = s->format->Amask;
    if (amask == 0) return true;
    if (s->format->BytesPerPixel != 4 || SDL_MUSTLOCK(s)) return false;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] & amask) != amask) return false;
    }
    return true;
}

// The pixels [at, at + len) of a raster `size` pixels long that show the
// part from fraction f0 to f1 of it: whole pixels, as SDL copies. A part
// thinner than a pixel (an edge strip's) becomes the one pixel at its middle,
// kept a pixel in from the raster's ends, which may be partly clear.
void part_pixels(float f0, float f1, int size, int& at, int& len) {
    const float p0 = f0 * static_cast<float>(size), p1 = f1 * static_cast<float>(size);
    if (p1 - p0 >= 1) {
        at = std::clamp(static_cast<int>(std::lround(p0)), 0, size - 1);
        len = std::clamp(static_cast<int>(std::lround(p1)) - at, 1, size - at);
        return;
    }
    const int lo = size >= 3 ? 1 : 0, hi = size >= 3 ? size - 2 : size - 1;
    at = std::clamp(static_cast<int>(std::floor((p0 + p1) / 2)), lo, hi);
    len = 1;
}

}  // namespace

SDL_Color Renderer::background_for(const std::string& scene) {
    const Color c = View::background_for(scene);
    return SDL_Color{c.r, c.g, c.b, c.a};
}

Renderer::Renderer(SDL_Renderer* target, Settings settings)
    : r_(target),
      settings_(std::move(settings)),
      art_(target, raster::ArtTextures::Settings{settings_.asset_root + "/art", settings_.raster_cache_dir,
                                                 settings_.art_budget, settings_.art_held_budget,
                                                 settings_.wait_for_art, 0, settings_.prefetch_art}),
      text_(settings_.text ? settings_.text
                           : std::make_shared<TextRaster>(TextRaster::Settings{settings_.asset_root, settings_.font_dir})) {
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    view_.set_measure(&fit_measure_);
    if (!settings_.warn)
        settings_.warn = [](const std::string& w) { write_log_line(LogLevel::warning, "tapquest: warning: " + w); };
}

void Renderer::log_art_warnings() {
    for (const std::string& w : art_.warnings()) warn_once("art|" + w, w);
}

Renderer::~Renderer() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    for (auto& [k, t] : cache_) SDL_DestroyTexture(t.tex);
    for (Strip& st : strips_)
        if (st.tex) SDL_DestroyTexture(st.tex);
}

void Renderer::warn_once(const std::string& key, const std::string& text) {
    if (warned_.insert(key).second) settings_.warn(text);
}

Renderer::Quad Renderer::design_quad(float cx, float cy, float w, float h, float angle) const {
    return Quad{static_cast<float>(lb_.x) + cx * lb_.sx, static_cast<float>(lb_.y) + cy * lb_.sy, w * lb_.sx,
                h * lb_.sy, angle};
}

bool Renderer::visible(const Quad& q) const {
    float hw = q.w / 2, hh = q.h / 2;
    if (!upright(q.angle)) {
        const float a = q.angle * pi / 180.0f, c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        const float w2 = hw * c + hh * s, h2 = hw * s + hh * c;
        hw = w2, hh = h2;
    }
    // Anywhere on the output: the bleed around the design screen shows too.
    return q.cx + hw > 0 && q.cx - hw < static_cast<float>(lb_.out_w) && q.cy + hh > 0 &&
           q.cy - hh < static_cast<float>(lb_.out_h);
}

bool Renderer::draw_if_changed(const Engine& engine, const AdScreens& ads, const Letterbox& lb,
                               std::string_view notice, const std::optional<FocusRing>& focus) {
    build(engine, ads, lb, notice, focus);
    const bool same_size = lb.out_w == shown_lb_.out_w && lb.out_h == shown_lb_.out_h && lb.x == shown_lb_.x &&
                           lb.y == shown_lb_.y && lb.w == shown_lb_.w && lb.h == shown_lb_.h;
    if (shown_ && same_size && view_.digest() == shown_digest_ && !art_.uploading()) return false;
    paint_built(engine);
    shown_ = art_complete() && stand_ins_ == 0;
    shown_digest_ = view_.digest();
    shown_lb_ = lb;
    return true;
}

void Renderer::prefetch_text(const Engine& e) {
    // When a scene starts (or the output changes size), every text it may
    // show is made ahead, hidden labels included, so that none is made on
    // the frame that first shows it; then, one a frame, the texts of the
    // scenes it may load next (with the art, when that is made ahead too).
    const bool restart =
        text_planned_scene_ != e.scene_starts() || text_planned_w_ != lb_.w || text_planned_h_ != lb_.h;
    if (restart) {
        text_planned_scene_ = e.scene_starts();
        text_planned_w_ = lb_.w, text_planned_h_ = lb_.h;
        text_plan_ = TextRaster::texts_of(e.objects(), lb_);
        text_next_ = 0;
    } else {
        if (!settings_.prefetch_art || text_next_ >= e.next_scenes().size()) return;
        const std::string& name = e.next_scenes()[text_next_++];
        if (name == e.scene_name()) return;
        Result<const std::vector<std::unique_ptr<SceneObject>>*> planned = e.scene_source().objects(name);
        if (!planned) return;  // refused: the load itself will say so
        std::vector<TextRaster::Text> more = TextRaster::texts_of(*planned.value(), lb_);
        if (more.empty()) return;
        text_plan_.insert(text_plan_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    std::vector<TextRaster::Text> wanted = text_plan_;
    std::erase_if(wanted, [&](const TextRaster::Text& t) {
        TextRaster::key_into(key_, t.words, std::clamp(t.px, 1, TextRaster::max_px), t.bold);
        return cache_.count(key_) != 0;
    });
    text_->prefetch(std::move(wanted));
}

bool Renderer::texts_ahead_made(const Engine& engine) const {
    if (text_planned_scene_ != engine.scene_starts() || text_next_ < engine.next_scenes().size()) return false;
    std::string key;
    return std::all_of(text_plan_.begin(), text_plan_.end(), [&](const TextRaster::Text& t) {
        const int px = std::clamp(t.px, 1, TextRaster::max_px);
        TextRaster::key_into(key, t.words, px, t.bold);
        return cache_.count(key) != 0 || text_->ready(t.words, px, t.bold);
    });
}

void Renderer::build(const Engine& engine, const AdScreens& ads, const Letterbox& lb, std::string_view notice,
                     const std::optional<FocusRing>& focus) {
    lb_ = lb;  // first: the texts are fitted as drawn at this size
    view_.build(engine, ads, notice, {}, focus);
    prefetch_text(engine);
}

void Renderer::draw(const Engine& engine, const AdScreens& ads, const Letterbox& lb, std::string_view notice,
                    const std::optional<FocusRing>& focus) {
    build(engine, ads, lb, notice, focus);
    paint_built(engine);
}

void Renderer::paint_built(const Engine& engine) {
    const Letterbox lb = lb_;
    ++frame_;
    scene_ = engine.scene_starts();
    art_missing_ = 0;
    stand_ins_ = 0;
    const auto& items = view_.items();
    // The output changed size (the window was resized): every picture is
    // needed at its new size. Until they are all made, the frame is drawn
    // as it was last drawn whole, at the old size, and scaled up as a whole:
    // one copy, rather than every picture stretched on its own.
    resizing_ = !settings_.wait_for_art && drawn_lb_.w > 0 && (drawn_lb_.w != lb.w || drawn_lb_.h != lb.h) &&
                scaled_frames_ < max_scaled_frames;
    // Everything shown this frame that still needs a raster gets it now, all
    // at once and in parallel (a new scene's first frame needs many).
    collecting_ = true;
    not_ready_ = 0;
    for (const ViewItem& it : items) draw_item(it);
    if (frame_ == 1 && settings_.whole_first_frame && !settings_.wait_for_art) {
        art_.jobs().wait_urgent();
        for (const ViewItem& it : items) draw_item(it);
    }
    collecting_ = false;
    art_.settle();
    log_art_warnings();

    bool scaled = false;
    if (resizing_ && not_ready_ > 0 && draw_scaled()) {
        ++scaled_frames_;
        art_missing_ = not_ready_;
        scaled = true;
    } else {
        resizing_ = false;
        scaled_frames_ = 0;
        if (scaled_) {
            SDL_DestroyTexture(scaled_);
            scaled_ = nullptr;
        }
        paint();
        drawn_lb_ = lb;
    }
    resizing_ = false;

    evict();
    // While the frame is drawn scaled, what may come next is still prepared
    // at the size last drawn whole: the work of preparing it all again at the
    // new size waits for the first frame drawn at that size.
    art_.end_frame(engine, scaled ? drawn_lb_ : lb);
    log_art_warnings();
    if (frame_ % 600 == 0) {
        for (auto it = sizing_.begin(); it != sizing_.end();)
            it = it->second.frame + 1 < frame_ ? sizing_.erase(it) : std::next(it);
    }
}

void Renderer::paint() {
    // The whole output: the view's layers reach its edges (no bars).
    const SDL_Rect clip{0, 0, lb_.out_w, lb_.out_h};
    SDL_RenderSetClipRect(r_, nullptr);
    const auto& items = view_.items();
    // Drawing starts at the topmost thing that is opaque, upright and over the
    // whole screen (a background, a closed curtain, the ad card): nothing
    // under it shows, and the clear is painted over too.
    std::size_t first = items.size();
    for (std::size_t i = items.size(); i-- > 0;) {
        if (covers_screen(items[i])) {
            first = i;
            break;
        }
    }
    if (first == items.size()) {
        const Color bg = view_.background();
        SDL_SetRenderDrawColor(r_, bg.r, bg.g, bg.b, 255);
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(r_, &clip);
        first = 0;
    }
    for (std::size_t i = first; i < items.size(); ++i) draw_item(items[i]);
    SDL_RenderSetClipRect(r_, nullptr);
}

bool Renderer::draw_scaled() {
    const Letterbox now = lb_, old = drawn_lb_;
    if (scaled_ && (scaled_w_ != old.out_w || scaled_h_ != old.out_h)) {
        SDL_DestroyTexture(scaled_);
        scaled_ = nullptr;
    }
    if (!scaled_) {
        scaled_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, old.out_w, old.out_h);
        if (!scaled_) return false;
        scaled_w_ = old.out_w, scaled_h_ = old.out_h;
    }
    if (SDL_SetRenderTarget(r_, scaled_) != 0) return false;
    lb_ = old;
    paint();
    SDL_SetRenderTarget(r_, nullptr);
    lb_ = now;
    SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
    // The software renderer scales a whole frame smoothly at a third of the
    // speed of pixel for pixel; for the frame or two this lasts, the faster.
    if (software_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeNearest);
    // The old frame's design screen onto the new one's, its bleed with it.
    const float k = now.sx / old.sx;
    const SDL_FRect to{static_cast<float>(now.x) - static_cast<float>(old.x) * k,
                       static_cast<float>(now.y) - static_cast<float>(old.y) * k, static_cast<float>(old.out_w) * k,
                       static_cast<float>(old.out_h) * k};
    const Color bg = view_.background();
    SDL_SetRenderDrawColor(r_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(r_);
    SDL_RenderCopyF(r_, scaled_, nullptr, &to);
    return true;
}

bool Renderer::covers_screen(const ViewItem& it) {
    if (it.kind != ViewKind::rect && it.kind != ViewKind::art) return false;
    // Pressed or greyed, a button is not a plain cover.
    if (it.on_button || it.opacity < 1 || !upright(it.rotation)) return false;
    const Quad q = design_quad(it.x, it.y, it.w, it.h);
    const bool over = q.cx - q.w / 2 <= 0 && q.cx + q.w / 2 >= static_cast<float>(lb_.out_w) &&
                      q.cy - q.h / 2 <= 0 && q.cy + q.h / 2 >= static_cast<float>(lb_.out_h);
    if (!over) return false;
    if (it.kind == ViewKind::art) {
        if (it.whole_w > 0) return false;  // a part of a picture
        const int tw = std::clamp(static_cast<int>(std::lround(q.w)), 1, max_texture_side);
        const int th = std::clamp(static_cast<int>(std::lround(q.h)), 1, max_texture_side);
        path_.assign(it.art);
        const Tex* t = art_.peek(path_, tw, th);
        return t && t->opaque;
    }
    return it.shade.a == 255;
}

void Renderer::draw_item(const ViewItem& it) {
    const Quad q = design_quad(it.x, it.y, it.w, it.h, it.rotation);
    const bool has_box = q.w >= 0.5f && q.h >= 0.5f;
    switch (it.kind) {
        case ViewKind::rect:
            if (has_box && visible(q)) fill(q, it.shade);
            break;
        case ViewKind::art:
            if (has_box && visible(q)) {
                path_.assign(it.art);
                // A part is drawn out of the raster the whole picture has.
                const bool part = it.whole_w > 0 && it.whole_h > 0;
                draw_art(it.id, path_, q, it.scale_x, it.scale_y, it.flip_x, it.flip_y, it.shade, it.opacity,
                         part ? design_quad(it.x, it.y, it.whole_w, it.whole_h) : q,
                         part ? Part{it.part_x0, it.part_y0, it.part_x1, it.part_y1} : Part{});
            }
            break;
        case ViewKind::text: {
            const int px = static_cast<int>(std::lround(it.text_size * lb_.sy));
            if (px >= 1)
                draw_text(it.text, std::min(px, TextRaster::max_px), it.bold, Vec2{q.cx, q.cy}, it.rotation,
                          it.stretch, it.shade, it.opacity);
            break;
        }
        case ViewKind::button_label:
            if (visible(q)) draw_button_label(it, q);
            break;
        case ViewKind::ring:
            if (has_box && visible(q)) ring(q, it.line * lb_.sy, it.shade);
            break;
    }
}

void Renderer::draw_button_label(const ViewItem& it, const Quad& q) {
    const bool label = !it.text.empty();
    const float icon = it.art.empty() ? 0.0f : it.icon_size * lb_.sy;
    const int px = static_cast<int>(std::lround(it.text_size * lb_.sy));
    const float gap = icon > 0 && label ? 0.25f * icon : 0.0f;
    const float label_w = label && px >= 1 ? text_width(it.text, px, true) : 0.0f;
    const float total = icon + gap + label_w;
    // Icon, then label, left to right along the button's own axis.
    float x = -total / 2;
    if (icon > 0) {
        const Vec2 off = rotated(Vec2{x + icon / 2, 0}, q.angle);
        path_.assign(it.art);
        const Quad box{q.cx + off.x, q.cy + off.y, icon, icon, q.angle};
        draw_art(it.id, path_, box, it.scale_y, it.scale_y, false, false, it.shade, it.opacity, box, Part{});
        x += icon + gap;
    }
    if (label && px >= 1) {
        const Vec2 off = rotated(Vec2{x + label_w / 2, 0}, q.angle);
        draw_text(it.text, px, true, Vec2{q.cx + off.x, q.cy + off.y}, q.angle, it.stretch, it.shade,
                  it.opacity);
    }
}

void Renderer::fill(const Quad& q, const Shade& shade) {
    if (collecting_) return;
    const Color c = bytes(shade);
    if (c.a == 0) return;
    if (upright(q.angle)) {
        const SDL_FRect rect{q.cx - q.w / 2, q.cy - q.h / 2, q.w, q.h};
        if (c.a < 255 && software_ && rect.w * rect.h >= big_fill_pixels) {
            blend_fill(rect, c);
            return;
        }
        SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(r_, &rect);
        return;
    }
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
    const SDL_Color sc{c.r, c.g, c.b, c.a};
    const Vec2 corners[4] = {{-q.w / 2, -q.h / 2}, {q.w / 2, -q.h / 2}, {q.w / 2, q.h / 2}, {-q.w / 2, q.h / 2}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = rotated(corners[i], q.angle);
        v[i] = SDL_Vertex{SDL_FPoint{q.cx + p.x, q.cy + p.y}, sc, SDL_FPoint{0, 0}};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, nullptr, v, 4, idx, 6);
}

void Renderer::ring(const Quad& q, float line, const Shade& shade) {
    // Four bands inside the box: top and bottom across its whole width,
    // the sides between them, each placed along the box's own axes.
    const float t = std::clamp(line, 1.0f, std::min(q.w, q.h) / 2);
    const struct {
        float x, y, w, h;
    } bands[4] = {{0, -(q.h - t) / 2, q.w, t},
                  {0, (q.h - t) / 2, q.w, t},
                  {-(q.w - t) / 2, 0, t, q.h - 2 * t},
                  {(q.w - t) / 2, 0, t, q.h - 2 * t}};
    for (const auto& b : bands) {
        const Vec2 off = rotated(Vec2{b.x, b.y}, q.angle);
        fill(Quad{q.cx + off.x, q.cy + off.y, b.w, b.h, q.angle}, shade);
    }
}

void Renderer::blend_fill(const SDL_FRect& rect, Color c) {
    // The software renderer blends a filled rectangle pixel by pixel; a
    // strip of the colour copied with an alpha modulation takes its much
    // faster surface-alpha blit. The rectangle is cut to whole pixels as
    // the fill would be.
    const SDL_Rect box{static_cast<int>(rect.x), static_cast<int>(rect.y), std::max(static_cast<int>(rect.w), 1),
                       std::max(static_cast<int>(rect.h), 1)};
    const Uint32 rgb = (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
    Strip* strip = nullptr;
    for (Strip& st : strips_)
        if (st.tex && st.rgb == rgb && st.w >= box.w) strip = &st;
    if (!strip) {
        // Replace the least recently used one.
        strip = &strips_[0];
        for (Strip& st : strips_)
            if (!st.tex || st.used < strip->used) strip = &st;
        if (strip->tex) SDL_DestroyTexture(strip->tex);
        *strip = Strip{};
        const int w = std::max(box.w, lb_.out_w);
        SDL_Texture* tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w, strip_rows);
        if (!tex) {
            SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(r_, &rect);
            return;
        }
        std::vector<Uint32> px(static_cast<std::size_t>(w) * strip_rows, rgb);
        SDL_UpdateTexture(tex, nullptr, px.data(), w * 4);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        *strip = Strip{tex, rgb, w, 0};
    }
    strip->used = frame_;
    SDL_SetTextureAlphaMod(strip->tex, c.a);
    for (int y = 0; y < box.h; y += strip_rows) {
        const int rows = std::min(strip_rows, box.h - y);
        const SDL_Rect src{0, 0, box.w, rows};
        const SDL_Rect dst{box.x, box.y + y, box.w, rows};
        SDL_RenderCopy(r_, strip->tex, &src, &dst);
    }
}

// Magenta, at the opacity of what it stands for.
void Renderer::placeholder(const Quad& q, float opacity) { fill(q, Shade{255, 0, 255, 255 * opacity}); }

void Renderer::copy(const Tex& t, float cx, float cy, float w, float h, float angle, bool flip_x, bool flip_y,
                    const Shade& shade, const Part& part) {
    if (collecting_) return;
    const Color c = bytes(shade);
    SDL_SetTextureColorMod(t.tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.tex, c.a);
    // Opaque art drawn plainly is a straight copy: no blending needed.
    const bool plain = t.opaque && c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
    SDL_SetTextureBlendMode(t.tex, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // Whole pixels when the texture is drawn at its own size: no resampling blur.
    SDL_Rect src{0, 0, t.w, t.h};
    part_pixels(part.x0, part.x1, t.w, src.x, src.w);
    part_pixels(part.y0, part.y1, t.h, src.y, src.h);
    const bool whole = src.x == 0 && src.y == 0 && src.w == t.w && src.h == t.h;
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    if (whole && std::fabs(w - t.w) < 0.01f && std::fabs(h - t.h) < 0.01f) {
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
    }
    const int flip = (flip_x ? SDL_FLIP_HORIZONTAL : 0) | (flip_y ? SDL_FLIP_VERTICAL : 0);
    // A part is sampled pixel for pixel: smoothing would blend the pixels
    // beside it into a strip stretched from one of them, a shade that
    // changes across the strip. The raster is at the output's size, so
    // along the part's length nothing is lost.
    SDL_ScaleMode smooth = SDL_ScaleModeLinear;
    if (!whole && SDL_GetTextureScaleMode(t.tex, &smooth) == 0) SDL_SetTextureScaleMode(t.tex, SDL_ScaleModeNearest);
    if (upright(angle) && flip == 0)
        SDL_RenderCopyF(r_, t.tex, whole ? nullptr : &src, &dst);
    else
        SDL_RenderCopyExF(r_, t.tex, whole ? nullptr : &src, &dst, angle, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
    if (!whole) SDL_SetTextureScaleMode(t.tex, smooth);
}

Renderer::Raster Renderer::raster_for(const Quad& q, float scale_x, float scale_y, bool scaling) {
    const int w = std::clamp(static_cast<int>(std::lround(q.w)), 1, max_texture_side);
    const int h = std::clamp(static_cast<int>(std::lround(q.h)), 1, max_texture_side);
    if (!scaling || scale_x <= 0 || scale_y <= 0) return {w, h, true};
    // A picture whose scale changes while it plays is drawn from one raster
    // and scaled by the renderer: at its size at scale 1 (what the scene's
    // plan made ahead), or, while it is drawn larger, at 1.25, 1.25^2, ...
    // times that; held well below it, at a half, a quarter, ... (never
    // stretched up, never shrunk to under half).
    const float natural_w = q.w / scale_x, natural_h = q.h / scale_y;
    const float drawn = std::max(scale_x, scale_y);
    float k = 1;
    if (drawn > 1.0f) {
        while (k < drawn - 1e-3f) k *= 1.25f;
    } else {
        while (k / 2 >= drawn) k /= 2;
    }
    return {std::clamp(static_cast<int>(std::lround(natural_w * k)), 1, max_texture_side),
            std::clamp(static_cast<int>(std::lround(natural_h * k)), 1, max_texture_side), k == 1};
}

bool Renderer::draw_art(std::uint64_t who, const std::string& path, const Quad& q, float scale_x, float scale_y,
                        bool flip_x, bool flip_y, const Shade& shade, float opacity, const Quad& whole,
                        const Part& part) {
    const int w = std::clamp(static_cast<int>(std::lround(whole.w)), 1, max_texture_side);
    const int h = std::clamp(static_cast<int>(std::lround(whole.h)), 1, max_texture_side);
    // What this thing drew on the frame before, if it drew this art then.
    auto found = sizing_.find(who);
    const Sizing* last = found != sizing_.end() && found->second.frame + 1 == frame_ && found->second.scene == scene_ &&
                                 found->second.path == path
                             ? &found->second
                             : nullptr;
    const bool rescaled =
        last && (std::fabs(last->scale_x - scale_x) > 1e-4f || std::fabs(last->scale_y - scale_y) > 1e-4f);
    const bool scaling = rescaled || (last && last->scaling);
    const Raster raster = raster_for(whole, scale_x, scale_y, scaling);
    // While its size changes, a picture is drawn from a raster it has (its
    // scale's own, or stretched from another); one of a new size is made
    // once the size holds, unless it is the one at scale 1.
    const bool moving = last && (last->w != w || last->h != h);
    const bool wanted_now = !moving || (scaling && raster.natural) || resizing_;
    if (collecting_) {
        // First pass: only note the rasters this frame will need.
        if (wanted_now) art_.request(path, raster.w, raster.h);
        if (resizing_ && !art_.peek(path, raster.w, raster.h) && !art_.broken(path)) ++not_ready_;
        return true;
    }
    if (resizing_) {
        // Drawn at the size last drawn whole (draw_scaled): what is made.
        const Tex* t = art_.nearest(path, w, h);
        if (t) copy(*t, q.cx, q.cy, q.w, q.h, q.angle, flip_x, flip_y, shade, part);
        return true;
    }
    const Tex* t = wanted_now ? art_.get(path, raster.w, raster.h) : art_.peek(path, raster.w, raster.h);
    bool exact = t != nullptr;
    if (!t && !art_.broken(path)) t = art_.nearest(path, raster.w, raster.h);
    if (!t && !wanted_now) exact = (t = art_.get(path, raster.w, raster.h)) != nullptr;
    if (t && !exact) ++stand_ins_;
    Sizing& next = sizing_[who];
    next.w = w, next.h = h, next.frame = frame_, next.scene = scene_;
    next.scale_x = scale_x, next.scale_y = scale_y;
    next.scaling = scaling;
    if (next.path != path) next.path = path;
    if (!t) {
        if (art_.broken(path)) {
            placeholder(q, opacity);
            return false;
        }
        ++art_missing_;
        return true;  // not made yet: it shows as soon as it is
    }
    copy(*t, q.cx, q.cy, q.w, q.h, q.angle, flip_x, flip_y, shade, part);
    return true;
}

void Renderer::remember(const std::string& key, SDL_Surface* s, Tex*& out, bool scan_opaque) {
    const bool solid = scan_opaque && opaque(s);
    // Opaque art becomes a texture without alpha, in the output's own
    // format: drawing it is a straight copy, never a blend.
    SDL_Surface* rgb = solid && s->format->Amask ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, rgb ? rgb : s);
    if (rgb) SDL_FreeSurface(rgb);
    out = nullptr;
    if (tex) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        Tex t{tex, s->w, s->h, static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4, frame_, solid};
        cache_bytes_ += t.bytes;
        out = &cache_.insert_or_assign(key, t).first->second;
    }
    SDL_FreeSurface(s);
}

void Renderer::evict() {
    // Least recently drawn first; what this frame drew always stays.
    while (cache_bytes_ > settings_.cache_budget) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->second.used < frame_ && (oldest == cache_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == cache_.end()) return;
        cache_bytes_ -= oldest->second.bytes;
        SDL_DestroyTexture(oldest->second.tex);
        cache_.erase(oldest);
    }
}

void Renderer::textures_lost() {
    shown_ = false;
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    drawn_lb_ = Letterbox{};
    // The art's sources stay; each texture is made again when it is next drawn.
    for (auto& [k, t] : cache_) SDL_DestroyTexture(t.tex);
    cache_.clear();
    cache_bytes_ = 0;
    art_.textures_lost();
}

void Renderer::drop_unseen() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.used >= frame_) {
            ++it;
            continue;
        }
        cache_bytes_ -= it->second.bytes;
        SDL_DestroyTexture(it->second.tex);
        it = cache_.erase(it);
    }
    art_.drop_unseen();
}

int Renderer::no_font_slot(std::string_view text) {
    const std::string_view script = script_of_text(text);
    int slot = 0;
    for (std::string_view s : {"Latn", "Arab", "Deva", "Jpan", "Hans"}) {
        if (s == script) return slot;
        ++slot;
    }
    return 0;
}

float Renderer::FitMeasure::width(std::string_view line, float em, bool bold) {
    const float sy = r_.lb_.sy > 0 ? r_.lb_.sy : 1.0f;
    const int px = std::clamp(static_cast<int>(std::lround(em * sy)), 1, TextRaster::max_px);
    const Tex* t = r_.text_texture(line, px, bold, true);
    return (t ? static_cast<float>(t->w) : 0.6f * px * static_cast<float>(line.size())) / sy;
}

const Renderer::Tex* Renderer::text_texture(std::string_view text, int px, bool bold, bool now) {
    TextRaster::key_into(key_, text, px, bold);
    if (auto it = cache_.find(key_); it != cache_.end()) {
        it->second.used = frame_;
        return &it->second;
    }
    bool& no_font = no_font_[no_font_slot(text)][bold ? 1 : 0];
    if (no_font) return nullptr;
    if (collecting_ && resizing_ && !now) {
        // Made meanwhile, for when the frame is drawn at its new size.
        if (!text_->ready(text, px, bold)) {
            text_->ask(text, px, bold);
            ++not_ready_;
        }
        return nullptr;
    }
    TextRaster::Fault fault;
    if (!text_->ready(text, px, bold)) ++texts_on_demand_;
    SDL_Surface* s = text_->take(text, px, bold, fault);
    if (!s) {
        // Without its font no text of that weight is drawn: asked no more.
        if (fault.key.starts_with("font|")) no_font = true;
        warn_once(fault.key, fault.message);
        return nullptr;
    }
    ++rasterised_;
    std::string key = key_;
    Tex* out = nullptr;
    remember(key, s, out, false);
    return out;
}

float Renderer::text_width(std::string_view text, int px, bool bold) {
    const Tex* t = text_texture(text, px, bold);
    return t ? static_cast<float>(t->w) : 0.6f * px * static_cast<float>(text.size());
}

float Renderer::draw_text(std::string_view text, int px, bool bold, Vec2 centre, float angle,
                          float stretch, const Shade& shade, float opacity) {
    const Tex* t = text_texture(text, px, bold);
    if (!t) {
        const float w = 0.6f * px * static_cast<float>(text.size());
        placeholder(Quad{centre.x, centre.y, w, static_cast<float>(px), angle}, opacity);
        return w;
    }
    const float w = t->w * stretch;
    const Quad q{centre.x, centre.y, w, static_cast<float>(t->h), angle};
    if (visible(q)) copy(*t, centre.x, centre.y, w, static_cast<float>(t->h), angle, false, false, shade, Part{});
    return w;
}

}  // namespace tq
