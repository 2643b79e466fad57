// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/raster/svg_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <SDL_image.h>

namespace tq::raster {

namespace {

// Bump when the way pictures are cut or converted changes.
constexpr std::uint32_t band_scheme = 2;

// Reads straight from `svg`'s memory, so the view has to stay alive only for this call. The caller
// owns the returned surface and must free it; null means the stream or the picture could not be
// made. A zero `h` lets the width alone set the scale, which rasterise_band relies on.
SDL_Surface* load_sized(std::string_view svg, int w, int h) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    return s;
}

// Copies a surface's top-left w x rows into 32-bit ARGB.
bool to_argb(SDL_Surface* s, std::uint32_t* dst, int w, int rows) {
    // The target pitch is `w * 4`, so rows land packed with no padding. Nothing here compares `w`
    // and `rows` with the surface's size: callers must have done so.
    return SDL_ConvertPixels(w, rows, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888, dst,
                             w * 4) == 0;
}

// A float written so that any reader gets the same float back.
std::string exact(float f) {
    char b[64];
    std::snprintf(b, sizeof b, "%.20g", static_cast<double>(f));
    return b;
}

// One attribute of a tag: where its value is, or npos.
struct Attr {
    std::size_t name_at = std::string_view::npos, end = 0;  // [name_at, end) covers name="value"
    std::string_view value;
};

// Finds the first `name` that follows whitespace and is followed by `=`, so "width" is not matched
// inside "stroke-width". Offsets are relative to `tag`, which lets plan_svg erase the attribute
// from a copy of it. An unquoted or unterminated value counts as absent.
Attr find_attr(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\n' || tag[at - 1] == '\t' ||
                                       tag[at - 1] == '\r');
        std::size_t p = at + name.size();
        while (p < tag.size() && tag[p] == ' ') ++p;
        if (starts && p < tag.size() && tag[p] == '=') {
            ++p;
            while (p < tag.size() && tag[p] == ' ') ++p;
            if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) return {};
            const char q = tag[p];
            const std::size_t close = tag.find(q, p + 1);
            if (close == std::string_view::npos) return {};
            return Attr{at, close + 1, tag.substr(p + 1, close - p - 1)};
        }
        at += name.size();
    }
    return {};
}

// A plain number, optionally in px.
bool number(std::string_view v, double& out) {
    // strtod needs a terminating NUL, which a view into the middle of the tag does not have.
    std::string s(v);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return false;
    std::string_view rest(end);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    // "120" and "120px" pass; "100%", "10mm", zero and negative sizes do not, so later divisions
    // by the size never meet zero.
    return (rest.empty() || rest == "px") && std::isfinite(out) && out > 0;
}

// Succeeds only for exactly four finite numbers, split by spaces or commas: "0 0 24 24" passes, a
// fifth number fails. On failure `out` may be partly written.
bool four_numbers(std::string_view v, double (&out)[4]) {
    std::string s(v);
    const char* p = s.c_str();
    for (double& d : out) {
        while (*p == ' ' || *p == ',') ++p;
        char* end = nullptr;
        d = std::strtod(p, &end);
        if (end == p || !std::isfinite(d)) return false;
        p = end;
    }
    while (*p == ' ') ++p;
    return *p == '\0';
}

}  // namespace

std::uint32_t rasteriser_version() {
    const SDL_version* v = IMG_Linked_Version();
    // Each library part is one byte, so the fields cannot overlap: scheme 2 with parts 1, 2 and 3
    // gives 0x02010203.
    return band_scheme << 24 | std::uint32_t{v->major} << 16 | std::uint32_t{v->minor} << 8 | v->patch;
}

// Works in two stages. Returns before the size is computed leave out_w at 0; later ones keep the
// size but leave `bandable` false, so the picture can still be drawn whole at a known size.
SvgPlan plan_svg(std::string_view svg, int w, int h) {
    SvgPlan plan;
    const std::size_t open = svg.find("<svg");
    if (open == std::string_view::npos) return plan;
    const std::size_t close = svg.find('>', open);
    if (close == std::string_view::npos) return plan;
    const std::string_view tag = svg.substr(open, close - open);  // without '>'
    // A `<` inside the tag means the `>` found does not end the root element, and a self-closing
    // root has no body to draw.
    if (tag.find('<', 1) != std::string_view::npos || (!tag.empty() && tag.back() == '/')) return plan;
    const Attr aw = find_attr(tag, "width"), ah = find_attr(tag, "height"), vb = find_attr(tag, "viewBox");
    if (aw.name_at == std::string_view::npos || ah.name_at == std::string_view::npos) return plan;
    if (!number(aw.value, plan.img_w) || !number(ah.value, plan.img_h)) return plan;
    // SDL_image's arithmetic, in floats, for the size it gives.
    const float iw = static_cast<float>(plan.img_w), ih = static_cast<float>(plan.img_h);
    // The smaller ratio fits both sides: a 100 x 50 picture asked for at 200 x 200 gets scale 2
    // and comes out 200 x 100.
    plan.scale = std::min(static_cast<float>(w) / iw, static_cast<float>(h) / ih);
    plan.out_w = static_cast<int>(std::ceil(iw * plan.scale));
    plan.out_h = static_cast<int>(std::ceil(ih * plan.scale));
    plan.ask_w = w;
    if (static_cast<float>(w) / iw == plan.scale) {
        plan.band_w = std::string(aw.value);
    } else {
        // The height sets the scale: find a width that gives the same one.
        float f = static_cast<float>(w) / plan.scale;
        // For a 50 x 100 picture at 200 x 200 the scale is 2, so a band must claim width 100.
        // Rounding can make the division miss by one float step, hence the neighbours and the
        // exact comparison; without an exact match the picture is not cut.
        bool found = false;
        for (int i = 0; i < 64 && !found; ++i) {
            for (float g : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e30f)}) {
                if (static_cast<float>(w) / g == plan.scale) {
                    plan.band_w = exact(g);
                    found = true;
                    break;
                }
            }
            f = std::nextafter(f, i % 2 ? 0.0f : 1e30f);
        }
        if (!found) return plan;
    }
    // Bands write their own preserveAspectRatio, so a root that already has one is left whole.
    if (find_attr(tag, "preserveAspectRatio").name_at != std::string_view::npos) return plan;
    if (vb.name_at != std::string_view::npos) {
        double v[4];
        if (!four_numbers(vb.value, v) || v[2] <= 0 || v[3] <= 0) return plan;
        // A viewBox of another shape is centred by the SVG rules: not cut.
        if (std::fabs(v[2] / v[3] - plan.img_w / plan.img_h) > 1e-9 * (plan.img_w / plan.img_h)) return plan;
        plan.vx = v[0], plan.vy = v[1], plan.vw = v[2], plan.vh = v[3];
    } else {
        // Without a viewBox, user units are the picture's own units and the origin stays at 0, 0.
        plan.vw = plan.img_w, plan.vh = plan.img_h;
    }
    // The root element without width, height and viewBox; they are written anew per band.
    std::string head(tag);
    Attr cut[3] = {aw, ah, vb};
    // Erasing from the back keeps the earlier offsets valid. An absent viewBox has name_at npos,
    // sorts first and is skipped.
    std::sort(std::begin(cut), std::end(cut), [](const Attr& a, const Attr& b) { return a.name_at > b.name_at; });
    for (const Attr& a : cut)
        if (a.name_at != std::string_view::npos) head.erase(a.name_at, a.end - a.name_at);
    plan.head = std::move(head);
    // Keeping the `>` in the body lets a band add attributes after `head` and then close the tag
    // simply by appending the rest.
    plan.body_at = close;  // the '>' closing the root element
    plan.bandable = plan.out_w > 0 && plan.out_h > 0;
    return plan;
}

bool rasterise_whole(std::string_view svg, int w, int h, Pixels& out) {
    SDL_Surface* s = load_sized(svg, w, h);
    if (!s) return false;
    bool ok = s->w > 0 && s->h > 0;
    if (ok) {
        // `out` is changed before the conversion can fail, so its contents count only when true is
        // returned.
        out.w = s->w, out.h = s->h;
        out.argb.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
        ok = to_argb(s, out.argb.data(), s->w, s->h);
        out.opaque = ok && all_opaque(out.argb.data(), out.argb.size());
    }
    SDL_FreeSurface(s);
    return ok;
}

bool rasterise_band(std::string_view svg, const SvgPlan& plan, int row0, int row1, std::uint32_t* dst) {
    if (!plan.bandable || row0 < 0 || row1 > plan.out_h || row0 >= row1) return false;
    const int rows = row1 - row0;
    // The band's root element: as wide as the picture's, half a row taller
    // than the band (so that rounding never drops its last row), its viewBox
    // cut to the band, in the same user units per pixel as the whole.
    const double per_row = plan.vh / plan.img_h / plan.scale;
    const double band_h = (rows + 0.5) / plan.scale;
    // The 0 is never written out: when both widths agree, the text of `band_w` is used for the
    // viewBox as well, avoiding another rounding.
    const double view_w = plan.img_w == plan.vw ? 0 : std::strtod(plan.band_w.c_str(), nullptr) * plan.vw / plan.img_w;
    char view_h[40], height[40], top[40], vw[40];
    std::snprintf(height, sizeof height, "%.17g", band_h);
    std::snprintf(view_h, sizeof view_h, "%.17g", band_h * plan.vh / plan.img_h);
    std::snprintf(top, sizeof top, "%.17g", plan.vy + row0 * per_row);
    std::snprintf(vw, sizeof vw, "%.17g", view_w);
    std::string band;
    band.reserve(svg.size() + 256);
    band += plan.head;
    band += " width=\"" + plan.band_w + "\" height=\"" + height + "\" viewBox=\"";
    char vx[40];
    std::snprintf(vx, sizeof vx, "%.17g", plan.vx);
    band += std::string(vx) + " " + top + " " + (plan.img_w == plan.vw ? plan.band_w : std::string(vw)) + " " +
            (plan.img_h == plan.vh ? std::string(height) : std::string(view_h)) + "\" preserveAspectRatio=\"none\"";
    band.append(svg.substr(plan.body_at));
    // Height 0 leaves `ask_w` over `band_w` as the only scale, the one plan_svg matched exactly.
    // The band's extra half row therefore cannot alter it.
    SDL_Surface* s = load_sized(band, plan.ask_w, 0);
    if (!s) return false;
    // The surface may be larger than the band because of that half row; only the planned width and
    // `rows` rows are copied, so `dst` needs room for just those.
    const bool ok = s->w >= plan.out_w && s->h >= rows && to_argb(s, dst, plan.out_w, rows);
    SDL_FreeSurface(s);
    return ok;
}

// Swaps red and blue, so 0x80112233 becomes 0x80332211. A second call would swap them back: call
// it once per picture, after `opaque` is set.
void to_texture_order(Pixels& px) {
    if (px.opaque) return;
    for (std::uint32_t& p : px.argb) p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

bool all_opaque(const std::uint32_t* argb, std::size_t n) {
    // ANDing all pixels leaves the alpha byte at 0xFF only if every pixel had it. With `n` 0 the
    // start value stands and the answer is true.
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = 0; i < n; ++i) all &= argb[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

}  // namespace tq::raster
