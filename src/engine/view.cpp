// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "engine/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine.hpp"

namespace tq {

namespace {

constexpr float pressed_shrink = 0.94f;
constexpr Color button_plate{61, 90, 128, 255};
// A button's label keeps this far from the button's edges (design pixels).
constexpr float label_margin = 16;
// Ids of things drawn besides objects (which go by their creation order).
constexpr std::uint64_t icon_id = std::uint64_t{1} << 62;
constexpr std::uint64_t ad_id = std::uint64_t{1} << 63;
constexpr std::uint64_t banner_id = ad_id | (std::uint64_t{1} << 62);
constexpr std::uint64_t notice_id = banner_id + 1;
constexpr std::uint64_t turn_id = banner_id + 2;
constexpr std::uint64_t focus_id = banner_id + 3;

bool upright(float degrees) { return std::fabs(std::remainder(degrees, 360.0f)) < 0.01f; }

// An item's own colour, before its look and opacity.
Shade own(Color c) { return Shade{float(c.r), float(c.g), float(c.b), float(c.a)}; }

// The colour an item is drawn in: its own colour with its opacity and look
// (the rules are listed in view.hpp).
Shade final_shade(const ViewItem& it) {
    const Shade c = it.shade;
    if (it.kind == ViewKind::rect) {
        float r = c.r, g = c.g, b = c.b, a = c.a * it.opacity;
        if (it.look == ViewLook::pressed) {  // darker
            r *= 0.75f, g *= 0.75f, b *= 0.75f;
        } else if (it.look == ViewLook::disabled) {  // mostly grey, a little faded
            const float grey = 0.3f * r + 0.59f * g + 0.11f * b;
            r = 0.8f * (0.25f * r + 0.75f * grey);
            g = 0.8f * (0.25f * g + 0.75f * grey);
            b = 0.8f * (0.25f * b + 0.75f * grey);
            a *= 0.75f;
        }
        return Shade{r, g, b, a};
    }
    // Art and text: the picture or the letters multiplied by the colour.
    float k = 1;
    const float a = it.opacity * c.a / 255.0f;
    if (it.look == ViewLook::pressed) k = 0.75f;
    if (it.look == ViewLook::disabled) {
        // Greyed art stays opaque: a lock over a disabled button hides what
        // it covers. Its words turn light, to read on the darkened plate.
        if (it.kind == ViewKind::text) return Shade{236, 236, 242, 255 * a};
        k = 0.55f;
    }
    return Shade{c.r * k, c.g * k, c.b * k, 255 * a};
}

// FNV-1a, 64 bits: plenty to tell one frame's list from the next.
class Digest {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001b3ull;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    void words(std::string_view s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
    void colour(Color c) {
        const unsigned char rgba[4] = {c.r, c.g, c.b, c.a};
        bytes(rgba, 4);
    }
    void shade(Shade c) {
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        bytes(rgba, sizeof rgba);
    }
    std::uint64_t get() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

std::uint64_t digest_of(const std::vector<ViewItem>& items, Color background) {
    Digest d;
    d.colour(background);
    d.value(items.size());
    for (const ViewItem& it : items) {
        const unsigned char tags[8] = {static_cast<unsigned char>(it.kind), static_cast<unsigned char>(it.look),
                                       static_cast<unsigned char>(it.layer), it.flip_x, it.flip_y, it.bold,
                                       it.on_button, 0};
        d.bytes(tags, sizeof tags);
        const float numbers[18] = {it.x,         it.y,       it.w,       it.h,       it.scale_x, it.scale_y,
                                   it.rotation,  it.opacity, it.text_size, it.stretch, it.icon_size, it.line,
                                   it.part_x0,   it.part_y0, it.part_x1, it.part_y1, it.whole_w,  it.whole_h};
        d.bytes(numbers, sizeof numbers);
        d.shade(it.shade);
        d.words(it.art);
        d.words(it.text);
        d.words(it.object);
        d.value(it.id);
    }
    return d.get();
}

}  // namespace

Placement placement(const SceneObject& o, Vec2 camera, const ScreenLayout& layout) {
    const Transform w = o.world();
    Vec2 at = screen_position(o, w.position, camera);
    at.y += layout.shift(o.anchor_in_hierarchy());
    return Placement{at, w.scale, w.rotation, w.opacity};
}

namespace adscreen {

double close_after(const AdScreens::Card& card) {
    if (card.kind == AdKind::interstitial) return interstitial_close_after;
    return std::clamp(card.duration - 1.0, 0.0, rewarded_countdown_max);
}
double seconds_to_close(const AdScreens::Card& card) { return std::max(0.0, close_after(card) - card.shown_for); }
bool can_close(const AdScreens::Card& card) { return card.shown_for >= close_after(card); }

Box banner_strip(BannerPosition pos, const ScreenLayout& layout) {
    return pos == BannerPosition::top_center
               ? Box{0, layout.top_shift, design_width, banner_height}
               : Box{0, design_height - banner_height + layout.bottom_shift, design_width, banner_height};
}

bool on_banner(const AdScreens& ads, Vec2 p, const ScreenLayout& layout) {
    for (std::size_t i = 0; i < ads.banner_count; ++i)
        if (banner_strip(ads.banners[i], layout).contains(p)) return true;
    return false;
}

Box close_box_on(const ScreenLayout& layout) {
    Box b = close_box;
    b.y += layout.top_shift;
    return b;
}
Box close_hit_box_on(const ScreenLayout& layout) {
    Box b = close_hit_box;
    b.y += layout.top_shift;
    return b;
}

}  // namespace adscreen

View::View() {
    items_.reserve(256);
    order_.reserve(256);
}

Color View::background_for(std::string_view scene) {
    // Menus sit on a blue-black, levels on a warmer near-black; both dark, so
    // a scene that does not cover the screen never flashes bright.
    if (scene.substr(0, 5) == "Level") return Color{22, 20, 26, 255};
    return Color{14, 18, 28, 255};
}

bool View::covers_screen(const ViewItem& it) {
    if (it.kind != ViewKind::rect && it.kind != ViewKind::art) return false;
    if (it.on_button || it.opacity < 1 || !upright(it.rotation)) return false;
    if (it.kind == ViewKind::rect && it.shade.a != 255) return false;
    return it.x - it.w / 2 <= 0 && it.x + it.w / 2 >= design_width && it.y - it.h / 2 <= 0 &&
           it.y + it.h / 2 >= design_height;
}

ViewItem& View::push(ViewKind kind, ViewLayer layer) {
    ViewItem& it = items_.emplace_back();
    it.kind = kind;
    it.layer = layer;
    return it;
}

void View::build(const Engine& engine, const AdScreens& ads, std::string_view notice, std::string_view turn,
                 const std::optional<FocusRing>& focus) {
    items_.clear();
    order_.clear();
    background_ = background_for(engine.scene_name());
    layout_ = engine.layout();
    const auto& objects = engine.objects();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->active_in_hierarchy())
            order_.push_back(Sorted{objects[i]->z, static_cast<std::uint32_t>(i), objects[i].get()});
    // By z, ties in scene order (std::sort on a total key: no buffer to allocate).
    std::sort(order_.begin(), order_.end(),
              [](const Sorted& a, const Sorted& b) { return a.z != b.z ? a.z < b.z : a.index < b.index; });
    const Vec2 cam = engine.camera_center();
    for (const Sorted& s : order_) add_object(*s.object, cam);
    static const AdWords no_words{};
    const AdWords& words = ads.words ? *ads.words : no_words;
    for (std::size_t i = 0; i < ads.banner_count; ++i) add_banner(ads.banners[i], words);
    if (!notice.empty()) add_notice(notice);
    if (ads.card) add_ad_card(ads, words);
    if (!turn.empty()) add_turn_card(turn);
    if (focus) add_focus_ring(*focus);
    resolve_looks();
    digest_ = digest_of(items_, background_);
}

// Until now each item's shade has been its own colour.
void View::resolve_looks() {
    for (ViewItem& it : items_) it.shade = final_shade(it);
}

void View::add_notice(std::string_view words) {
    // A strip along the top edge, above the home and sound buttons.
    constexpr float strip = 56;
    const float top = layout_.top_shift;
    ViewItem& plate = push(ViewKind::rect, ViewLayer::notice);
    plate.x = design_width / 2, plate.y = top + strip / 2, plate.w = design_width, plate.h = strip;
    plate.shade = own(Color{178, 52, 40, 235});
    plate.id = notice_id;
    ViewItem& text = push(ViewKind::text, ViewLayer::notice);
    text.x = design_width / 2, text.y = top + strip / 2;
    text.text = words;
    text.text_size = 32;
    text.shade = own(Color{255, 246, 236, 255});
    text.id = notice_id;
}

// A layer over the whole design screen goes on to the output's edges: a
// rect is widened to them; where art stops short of them, strips pushed
// right after it (drawn as it is) continue its edge: the row or column of
// pixels along that edge, stretched to the output's edge, and the corner
// pixels in the corners.
void View::bleed(ViewItem& layer) {
    const DesignRect& out = layout_.visible;
    const float x0 = layer.x - layer.w / 2, y0 = layer.y - layer.h / 2;
    const float x1 = x0 + layer.w, y1 = y0 + layer.h;
    if (x0 <= out.x0 && y0 <= out.y0 && x1 >= out.x1 && y1 >= out.y1) return;
    // Continued a little past the output's edges: a front end's rounding
    // then never leaves an edge row or column uncovered.
    constexpr float past = 4;
    const DesignRect v{out.x0 - past, out.y0 - past, out.x1 + past, out.y1 + past};
    if (layer.kind == ViewKind::rect) {
        const float nx0 = std::min(x0, v.x0), ny0 = std::min(y0, v.y0);
        const float nx1 = std::max(x1, v.x1), ny1 = std::max(y1, v.y1);
        layer.x = (nx0 + nx1) / 2, layer.y = (ny0 + ny1) / 2;
        layer.w = nx1 - nx0, layer.h = ny1 - ny0;
        return;
    }
    if (layer.kind != ViewKind::art || layer.w < 8 || layer.h < 8) return;
    // A strip reaches as far over the art's own edge: the soft edge of its
    // raster (a partly clear outermost pixel, at a small scale wider than a
    // design pixel) never shows the clear colour through as a seam.
    constexpr float overlap = past;
    // The part a strip stretches: the picture's outermost design pixel
    // (about a device pixel; a front end widens it to a whole one).
    constexpr float thin = 1;
    // Along one axis: the spans before the art, over it and after it, each
    // with the part of the picture it shows (as drawn, not yet mirrored).
    struct Span {
        bool shown;
        float lo, hi, part_lo, part_hi;
    };
    struct Spans {
        Span s[3];
    };
    auto spans = [](float a0, float a1, float want0, float want1) {
        const float t = std::min(thin / (a1 - a0), 0.5f);
        return Spans{{{want0 < a0, want0, a0 + overlap, 0, t},
                      {true, a0, a1, 0, 1},
                      {want1 > a1, a1 - overlap, want1, 1 - t, 1}}};
    };
    const Spans across = spans(x0, x1, v.x0, v.x1), down = spans(y0, y1, v.y0, v.y1);
    const ViewItem base = layer;  // `layer` may move as the list grows
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const Span &sx = across.s[i], &sy = down.s[j];
            if ((i == 1 && j == 1) || !sx.shown || !sy.shown) continue;
            ViewItem& strip = items_.emplace_back(base);
            strip.x = (sx.lo + sx.hi) / 2, strip.w = sx.hi - sx.lo;
            strip.y = (sy.lo + sy.hi) / 2, strip.h = sy.hi - sy.lo;
            strip.whole_w = base.w, strip.whole_h = base.h;
            // In the picture's own axes: a mirrored picture's left edge is
            // its right one.
            strip.part_x0 = base.flip_x ? 1 - sx.part_hi : sx.part_lo;
            strip.part_x1 = base.flip_x ? 1 - sx.part_lo : sx.part_hi;
            strip.part_y0 = base.flip_y ? 1 - sy.part_hi : sy.part_lo;
            strip.part_y1 = base.flip_y ? 1 - sy.part_lo : sy.part_hi;
        }
}

void View::add_turn_card(std::string_view words) {
    // Sized by the screen as it is held (wide and short), not by the design
    // screen's narrow column, so that its words stay large enough to read.
    const DesignRect& v = layout_.visible;
    const float cx = (v.x0 + v.x1) / 2, cy = (v.y0 + v.y1) / 2;
    const float w = std::min(v.x1 - v.x0, 2.4f * (v.y1 - v.y0)) * 0.8f, h = w * 420 / 1040;
    auto place = [&](ViewKind kind, float x, float y, float iw, float ih) -> ViewItem& {
        ViewItem& it = push(kind, ViewLayer::turn_card);
        it.x = x, it.y = y, it.w = iw, it.h = ih;
        it.id = turn_id;
        return it;
    };
    ViewItem& dim = place(ViewKind::rect, cx, cy, v.x1 - v.x0 + 8, v.y1 - v.y0 + 8);
    dim.shade = own(Color{14, 18, 28, 255});
    place(ViewKind::art, cx, cy, w, h).art = "ui/panel.svg";
    const float icon = h * 0.62f;
    place(ViewKind::art, cx - w / 2 + h * 0.55f, cy, icon, icon).art = "ui/turn_phone.svg";
    ViewItem& text = place(ViewKind::text, cx + h * 0.5f, cy, 0, 0);
    text.text = words;
    text.text_size = h * 0.13f;
    text.shade = own(Color{29, 53, 87, 255});
}

void View::add_focus_ring(const FocusRing& f) {
    // Just outside the button's hit box: a dark band, and a bright one
    // along its middle.
    constexpr float outset = 6, dark = 16, bright = 8;
    auto ring = [&](float out, float line, Color c) {
        ViewItem& it = push(ViewKind::ring, ViewLayer::focus);
        it.x = f.centre.x, it.y = f.centre.y;
        it.w = f.size.x + 2 * out, it.h = f.size.y + 2 * out;
        it.rotation = f.rotation;
        it.line = line;
        it.shade = own(c);
        it.id = focus_id;
    };
    ring(outset + dark, dark, Color{16, 19, 28, 255});
    ring(outset + (dark + bright) / 2, bright, Color{255, 210, 63, 255});
}

const FittedText& View::fitted(std::string_view words, float size, bool bold, float box_w, float box_h) {
    if (measure_->scale() != measure_scale_) {
        fits_.clear();
        measure_scale_ = measure_->scale();
    }
    // The key's room is kept: a fit already made costs no allocation.
    fit_key_.clear();
    const float numbers[3] = {size, box_w, box_h};
    fit_key_.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    fit_key_ += bold ? 'b' : 'r';
    fit_key_ += words;
    auto it = fits_.find(fit_key_);
    if (it == fits_.end()) it = fits_.emplace(fit_key_, fit_text(words, size, bold, box_w, box_h, *measure_)).first;
    return it->second;
}

void View::add_object(const SceneObject& o, Vec2 cam) {
    const Placement p = placement(o, cam, layout_);
    if (p.opacity <= 0.002f) return;
    Vec2 c = p.centre;

    // A button, and everything on it, shows the button's state.
    ViewLook look = ViewLook::normal;
    float shrink = 1;
    bool on_button = false;
    for (const SceneObject* b = &o; b; b = b->parent()) {
        if (!b->button) continue;
        on_button = true;
        if (!b->button->enabled) {
            look = ViewLook::disabled;
        } else if (b->button->pressed) {
            look = ViewLook::pressed;
            shrink = pressed_shrink;
            const Vec2 bc = placement(*b, cam, layout_).centre;
            c = Vec2{bc.x + (c.x - bc.x) * shrink, bc.y + (c.y - bc.y) * shrink};
        }
        break;
    }
    const float sx = std::fabs(p.scale.x) * shrink, sy = std::fabs(p.scale.y) * shrink;
    auto item = [&](ViewKind kind) -> ViewItem& {
        ViewItem& it = push(kind, ViewLayer::scene);
        it.look = look;
        it.on_button = on_button;
        it.x = c.x, it.y = c.y;
        it.w = o.size.x * sx, it.h = o.size.y * sy;
        it.scale_x = sx, it.scale_y = sy;
        it.rotation = p.rotation;
        it.opacity = p.opacity;
        it.object = o.name();
        it.id = o.order;
        return it;
    };

    // Over the whole design screen, as placed before any anchoring (a
    // dimming anchored with the card it dims still covers everything).
    const float anchored = layout_.shift(o.anchor_in_hierarchy());
    const bool layer = !on_button && upright(p.rotation) && c.x - o.size.x * sx / 2 <= 0 &&
                       c.x + o.size.x * sx / 2 >= design_width && c.y - anchored - o.size.y * sy / 2 <= 0 &&
                       c.y - anchored + o.size.y * sy / 2 >= design_height;
    if (layer) c.y -= anchored;
    if (o.fill) {
        ViewItem& it = item(ViewKind::rect);
        it.shade = own(*o.fill);
        if (layer) bleed(it);
    }
    if (!o.art.empty()) {
        ViewItem& it = item(ViewKind::art);
        it.art = o.art;
        it.flip_x = p.scale.x < 0;
        it.flip_y = p.scale.y < 0;
        if (layer) bleed(it);
    } else if (o.button) {
        const Button& b = *o.button;
        const float bw = b.size.x * sx, bh = b.size.y * sy;
        if (!o.fill) {
            ViewItem& plate = item(ViewKind::rect);
            plate.w = bw, plate.h = bh;
            plate.shade = own(button_plate);
        }
        // The object's own text, when it has one, is the button's caption.
        const bool label = !o.text && !b.label.empty();
        if (label || !b.icon.empty()) {
            ViewItem& it = item(ViewKind::button_label);
            it.w = bw, it.h = bh;
            it.art = b.icon;
            it.icon_size = b.icon.empty() ? 0.0f : b.size.y * 0.6f * sy;
            if (label) it.text = b.label;
            const float size = std::min(72.0f, b.size.y * 0.4f);
            it.text_size = size * sy;
            if (label && measure_) {
                // Beside the icon, on the button, with room to spare on every side.
                const float icon = b.icon.empty() ? 0.0f : b.size.y * 0.6f * 1.25f;
                const FittedText& f = fitted(b.label, size, true, b.size.x - 2 * label_margin - icon,
                                             b.size.y - 2 * label_margin);
                it.text = f.words;
                it.text_size = f.size * sy;
            }
            it.stretch = sy > 0 ? sx / sy : 1;
            it.id = o.order | icon_id;
        }
    }
    if (o.text && !o.text->value.empty() && sy > 0) {
        ViewItem& it = item(ViewKind::text);
        it.w = it.h = 0;
        it.text = o.text->value;
        it.text_size = o.text->size * sy;
        it.bold = o.text->bold;
        if (measure_ && o.text->fit.x > 0 && o.text->fit.y > 0) {
            const FittedText& f = fitted(o.text->value, o.text->size, o.text->bold, o.text->fit.x, o.text->fit.y);
            it.text = f.words;
            it.text_size = f.size * sy;
        }
        it.shade = own(o.text->color);
        it.stretch = sx / sy;
    }
}

void View::add_banner(BannerPosition pos, const AdWords& words) {
    const adscreen::Box s = adscreen::banner_strip(pos, layout_);
    auto box = [&](float x, float y, float w, float h, Color c) {
        ViewItem& it = push(ViewKind::rect, ViewLayer::banner);
        it.x = x + w / 2, it.y = y + h / 2, it.w = w, it.h = h;
        it.shade = own(c);
        it.id = banner_id;
    };
    auto text = [&](std::string_view words, float x, float y, float size, Color c) {
        if (words.empty()) return;
        ViewItem& it = push(ViewKind::text, ViewLayer::banner);
        it.x = x, it.y = y;
        it.text = words;
        it.text_size = size;
        it.shade = own(c);
        it.id = banner_id;
    };
    box(s.x, s.y, s.w, s.h, Color{0, 0, 0, 255});
    // The banner itself: a 320x50 card, scaled to the strip, centred.
    const float bh = s.h - 20, bw = bh * 320.0f / 50.0f;
    box(s.x + (s.w - bw) / 2, s.y + 10, bw, bh, Color{238, 238, 242, 255});
    box(s.x + (s.w - bw) / 2, s.y + 10, 70, 40, Color{255, 183, 3, 255});
    text(words.badge, s.x + (s.w - bw) / 2 + 35, s.y + 30, 26, Color{20, 20, 20, 255});
    text(words.banner, s.x + s.w / 2, s.y + s.h / 2, 48, Color{29, 53, 87, 255});
}

void View::add_ad_card(const AdScreens& ads, const AdWords& words) {
    const AdScreens::Card& ad = *ads.card;
    const bool rewarded = ad.kind == AdKind::rewarded;
    auto place = [&](ViewKind kind, float x, float y, float w, float h) -> ViewItem& {
        ViewItem& it = push(kind, ViewLayer::ad_card);
        it.x = x, it.y = y, it.w = w, it.h = h;
        it.id = ad_id;
        return it;
    };
    auto text = [&](std::string_view words, float x, float y, float size, Color c) {
        if (words.empty()) return;
        ViewItem& it = place(ViewKind::text, x, y, 0, 0);
        it.text = words;
        it.text_size = size;
        it.shade = own(c);
    };
    const float top = layout_.top_shift, bottom = layout_.bottom_shift;
    ViewItem& cover = place(ViewKind::rect, design_width / 2, design_height / 2, design_width, design_height);
    cover.shade = own(Color{12, 14, 22, 255});
    bleed(cover);
    text(words.heading, 250, 125 + top, 44, Color{150, 156, 170, 255});
    place(ViewKind::art, 540, 1010, 920, 1380).art = "ui/ad_card.svg";
    text(rewarded ? words.rewarded : words.interstitial, 540, 440, 84, Color{29, 53, 87, 255});
    text(words.network, 540, 1770 + bottom, 52, Color{235, 235, 240, 255});
    text(rewarded ? words.rewarded_hint : words.interstitial_hint, 540, 1845 + bottom, 40,
         Color{150, 156, 170, 255});

    const adscreen::Box box = adscreen::close_box_on(layout_);
    const float cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    if (adscreen::can_close(ad)) {
        const float k = ads.close_pressed ? pressed_shrink : 1.0f;
        ViewItem& it = place(ViewKind::art, cx, cy, box.w * k, box.h * k);
        it.art = "ui/ad_close.svg";
        it.look = ads.close_pressed ? ViewLook::pressed : ViewLook::normal;
        it.on_button = true;
        it.id = ad_id + 1;
    } else if (rewarded) {
        place(ViewKind::rect, cx, cy, box.w, box.h).shade = own(Color{40, 44, 58, 255});
        const int left = static_cast<int>(std::ceil(adscreen::seconds_to_close(ad) - 1e-9));
        const int n = std::snprintf(countdown_, sizeof countdown_, "%d", std::max(left, 1));
        text(std::string_view(countdown_, static_cast<std::size_t>(std::clamp(n, 0, 15))), cx, cy, 64,
             Color{255, 255, 255, 255});
    } else {
        // The X shows from the start, faint until it works.
        for (float angle : {45.0f, -45.0f}) {
            ViewItem& it = place(ViewKind::rect, cx, cy, box.w * 0.62f, 14);
            it.rotation = angle;
            it.shade = own(Color{90, 94, 108, 255});
        }
    }
}

}  // namespace tq
