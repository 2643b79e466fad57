// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The view: what is on screen this frame, as a flat list of plain items in
// draw order (first drawn first), in design pixels of the 1080x1920 portrait
// screen, y down. The core builds it; every front end (the SDL window, the
// screenshots, the browser's canvas) draws it and holds no game rule of its
// own. Building it reads the engine and the ad screens and changes nothing.
//
// Depends on the engine's scene objects and the ad SDK's enums only; it knows
// nothing of pixels, textures or fonts. Rasterising, text shaping, clipping to
// the screen and culling what lies outside it are the front end's.
//
// Items are placed on the screen the engine's layout() describes: the
// design screen plus its bleed (ScreenLayout, letterbox.hpp). Objects anchored
// to the top or bottom are moved to the safe area's edge; a layer over the
// whole design screen (a backdrop, a dimming, the curtain, the ad card) goes
// on to the output's edges: a rect is widened to them; where art stops short
// of them, its edge continues, as a texture clamped to its edge does: strips
// around it show each row of its left and right edges stretched sideways,
// each column of its top and bottom edges stretched up and down, and its
// corner pixels in the corners (art items that draw a part of the picture,
// below). So an item may lie partly or wholly outside 0..1080 x 0..1920; a
// front end maps design pixels to its output with the Letterbox it was given
// and draws all of it.
//
// How a front end draws an item (`x, y` is always the item's centre):
//   rect          a `w` x `h` rectangle filled with `shade`, rotated by
//                 `rotation` degrees clockwise about its centre.
//   art           the SVG `art` (a path under the asset folder's art/) drawn
//                 into the `w` x `h` box, multiplied by `shade`, rotated,
//                 mirrored across its own vertical axis when `flip_x` and
//                 across its horizontal axis when `flip_y`. Art that cannot
//                 be drawn shows as a magenta rect of the same box, at the
//                 item's `opacity`.
//                 With `whole_w` > 0 the item draws only a part of the
//                 picture: the sub-rectangle `part_x0..part_x1` x
//                 `part_y0..part_y1` (fractions of the picture, 0..1, in its
//                 own axes, before any mirroring), stretched into the box.
//                 `whole_w` x `whole_h` is the size the whole picture is
//                 drawn at, so the front end rasterises it at the size the
//                 whole item of that art has and draws the part out of that
//                 same raster. An edge strip's part is about a device pixel
//                 thin; where a part is thinner than one pixel of the
//                 raster, the front end widens it to the one whole pixel at
//                 its middle, kept a pixel in from the raster's edges (whose
//                 pixels may be partly clear), so no clear colour or soft
//                 fringe is stretched across the strip.
//   text          `text` (UTF-8, may hold '\n') in `shade`, bold or regular,
//                 in its script's font (DejaVu Sans; Noto Sans Arabic,
//                 Devanagari, CJK JP or SC), shaped and laid in its
//                 script's direction, at an em size of `text_size`, centred
//                 on (x, y), widened by `stretch` (1: as set), rotated; the
//                 lines of a right-to-left text end on the right.
//   button_label  a button without art of its own: the icon `art` (a square
//                 of side `icon_size`, none when 0) then, a gap of a quarter
//                 of the icon's side further when both are there, the bold
//                 label `text` at em size `text_size` widened by `stretch`,
//                 both multiplied by `shade` (the label is white); the row as
//                 a whole centred on (x, y) and laid along the button's axis,
//                 rotated by `rotation`.
//   ring          the outline of a `w` x `h` rectangle, `line` thick, inside
//                 that box (square corners), in `shade`, rotated: the focus
//                 ring of keys and gamepads, two rings (a dark band with a
//                 bright one along its middle) so it shows on any colour.
//
// The view decides every text's size and lines where the text has a box to
// fit (a scene text's `fit`; a button's label, beside its icon, on the
// button): shrunk, or broken into two lines (engine/text_fit.hpp), with the
// widths of the front end that draws it (set_measure). Without a measure,
// texts keep their set size and lines.
//
// The view decides every item's colours: `shade` is the item's own colour
// (a rect's fill, a text's colour; white for art and button labels) with
// its opacity and its `look` applied:
//   normal    colour as it is, alpha x opacity;
//   pressed   rects: colour channels x 0.75; art and text: colour x 0.75;
//   disabled  rects: 0.8 x (a quarter of the colour + three quarters of its
//             grey 0.3r + 0.59g + 0.11b), alpha x 0.75; art: colour x 0.55,
//             alpha as it is (a lock on it hides what it covers); text: a
//             light grey (236, 236, 242) whatever its own colour, to read
//             on the darkened art (WCAG 4.5:1).
// The focus ring is drawn over everything, the ad card included (its close
// button can hold the focus).
// Where no item covers the whole screen, it is first cleared to `background`.
// A notice for the player (progress that cannot be saved) is a plate and a
// text like any other, over the game along the top edge, under the ad card.
//
// Items are plain values: numbers, and `string_view`s into the engine's
// objects or the view itself, valid until the next build or until the
// scene changes. The list is rebuilt in place each frame: once its buffers
// have grown, building it allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/ad_sdk.hpp"
#include "engine/letterbox.hpp"
#include "engine/scene_object.hpp"
#include "engine/text_fit.hpp"

namespace tq {

class Engine;

enum class ViewKind : std::uint8_t { rect, art, text, button_label, ring };
enum class ViewLook : std::uint8_t { normal, pressed, disabled };
// What an item belongs to, in draw order: the scene (its objects), a banner,
// the notice, the full-screen ad card, the card asking to turn a sideways
// phone upright, the focus ring.
enum class ViewLayer : std::uint8_t { scene, banner, notice, ad_card, turn_card, focus };

// The colour an item is drawn in, channels 0..255 (alpha included), not yet
// rounded: a front end rounds each channel to the nearest whole value. A
// rect is filled with it; art and text are multiplied by it.
struct Shade {
    float r = 255, g = 255, b = 255, a = 255;
};

struct ViewItem {
    ViewKind kind = ViewKind::rect;
    ViewLook look = ViewLook::normal;  // the state shown (its colours are in `shade`)
    ViewLayer layer = ViewLayer::scene;
    bool flip_x = false, flip_y = false;
    bool bold = true;        // text
    bool on_button = false;  // part of a button (its look may change; never a plain cover)
    float x = 0, y = 0;      // centre, design pixels
    float w = 0, h = 0;      // size, design pixels, scale applied (text: 0 x 0)
    float scale_x = 1, scale_y = 1;  // the object's drawn scale (magnitudes; a pressed button's shrink included)
    float rotation = 0;      // degrees, clockwise about the centre
    float opacity = 1;       // 0..1, the object's own (already in `shade`)
    Shade shade;             // the final colour: look and opacity applied
    float text_size = 0;     // text, button_label: em size, design pixels
    float stretch = 1;       // text, button_label: horizontal widening
    float icon_size = 0;     // button_label: the icon's side, design pixels (0: no icon)
    float line = 0;          // ring: its thickness, design pixels
    // art: the part of the picture drawn (fractions of it) and the size the
    // whole picture is drawn at (0 x 0: the whole picture, into the box).
    float part_x0 = 0, part_y0 = 0, part_x1 = 1, part_y1 = 1;
    float whole_w = 0, whole_h = 0;
    std::string_view art;    // art: path under art/; button_label: the icon's (may be empty)
    std::string_view text;   // text, button_label: the words (UTF-8)
    std::string_view object; // name of the scene object drawn (empty for banners and the ad card)
    // Tells the things drawn apart from frame to frame (an object keeps its
    // id while it lives), so a front end can follow one whose size changes.
    std::uint64_t id = 0;
    // (A field added here goes into View::digest as well.)
};

// Where an object shows on the design screen and at what scale, rotation and
// opacity: the drawing and the hit tests for taps both place objects so.
struct Placement {
    Vec2 centre;
    Vec2 scale{1, 1};  // with sign: negative mirrors
    float rotation = 0;
    float opacity = 1;
};
// Anchored objects are moved as `layout` says.
Placement placement(const SceneObject& o, Vec2 camera, const ScreenLayout& layout);

// Where the focus of keys and gamepads is: the focused button's hit box
// (session/focus.hpp), centre and size in design pixels, rotation in degrees.
struct FocusRing {
    Vec2 centre;
    Vec2 size;
    float rotation = 0;
};

// The words of the ad screens, in the player's language (the session's
// catalogue gives them: session/ad_screens.*).
struct AdWords {
    std::string_view badge, banner;                      // the banner's "Ad" and its line
    std::string_view heading, network;                   // the card's top and foot
    std::string_view rewarded, rewarded_hint;            // a rewarded ad's title and line
    std::string_view interstitial, interstitial_hint;    // an interstitial's
};

// The ad screens over the game, as the ad network shows them right now.
struct AdScreens {
    struct Card {
        AdKind kind = AdKind::interstitial;
        double shown_for = 0;  // real seconds since it appeared
        double duration = 0;   // real seconds it would stay up on its own
    };
    std::optional<Card> card;       // the full-screen ad, if one covers the game
    bool close_pressed = false;     // a pointer holds the card's close button
    static constexpr std::size_t max_banners = 4;
    std::array<BannerPosition, max_banners> banners{};  // shown banners, in the network's order
    std::size_t banner_count = 0;
    const AdWords* words = nullptr;  // none: the screens show no words
};

// Layout and timing of the ad screens (design pixels, real seconds): what
// the view draws and where the pointer closes the card.
//
// Interstitial: the close "X" works 2 s after the card appears.
// Rewarded: a countdown runs to the close button; it ends 5 s in, or a second
// before the network would end the ad on its own, whichever comes first.
namespace adscreen {

struct Box {
    float x, y, w, h;  // top-left corner and size, design pixels
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

inline constexpr double interstitial_close_after = 2.0;
inline constexpr double rewarded_countdown_max = 5.0;

// Real seconds from the card's appearance until its close button works.
double close_after(const AdScreens::Card& card);
double seconds_to_close(const AdScreens::Card& card);
bool can_close(const AdScreens::Card& card);

// The close button, top right of the card, as drawn; a finger's hit area
// around it is larger (144 design px: 48 CSS px across a 360 px phone).
inline constexpr Box close_box{1080 - 40 - 130, 60, 130, 130};
inline constexpr float min_touch_target = 144;
inline constexpr Box close_hit_box{close_box.x - (min_touch_target - close_box.w) / 2,
                                   close_box.y - (min_touch_target - close_box.h) / 2, min_touch_target,
                                   min_touch_target};

// Banners: a strip across the whole width, at the top or the bottom (of
// the safe area, on a screen taller than the design).
inline constexpr float banner_height = 150;
Box banner_strip(BannerPosition pos, const ScreenLayout& layout = {});
bool on_banner(const AdScreens& ads, Vec2 p, const ScreenLayout& layout = {});
// The close button's place and hit area on the screen of `layout` (kept to
// the top of its safe area).
Box close_box_on(const ScreenLayout& layout);
Box close_hit_box_on(const ScreenLayout& layout);

}  // namespace adscreen

class View {
public:
    View();

    // Rebuilds the list from the engine's shown objects (draw order: z, then
    // scene order), then the shown banners, then `notice` when there is one
    // (the session's words for the player; kept until the next build), then
    // the ad card; all placed on the screen of the engine's layout().
    // With `turn` (the words, kept until the next build), the game is paused
    // on a phone held sideways: a card over everything asks to turn it. Then
    // the focus ring round `focus` when there is one.
    void build(const Engine& engine, const AdScreens& ads, std::string_view notice = {},
               std::string_view turn = {}, const std::optional<FocusRing>& focus = std::nullopt);

    const std::vector<ViewItem>& items() const { return items_; }
    // The clear colour behind the scene: dark, warmer for levels.
    Color background() const { return background_; }
    // Whether an item hides everything drawn before it: a rect or art that is
    // fully opaque, upright, on no button and over the whole design screen
    // (for art, only when the raster has no transparent pixel, which the
    // front end knows). A front end may start drawing at the last such item.
    static bool covers_screen(const ViewItem& item);

    static Color background_for(std::string_view scene);

    // Where the widths of texts come from (null: texts are not fitted). The
    // view keeps each fit it made until the measure's scale changes.
    void set_measure(TextMeasure* measure) { measure_ = measure; }
    // How `words` shows in a box of `box_w` x `box_h` at `size` (all in
    // unscaled design pixels): from the fits made so far, else made now.
    const FittedText& fitted(std::string_view words, float size, bool bold, float box_w, float box_h);

    // A digest of what the list shows: every field of every item (the words
    // and art paths by their content) and the background. Two builds with
    // the same digest draw the same picture, so a front end that drew the
    // last one whole need not draw this one. Made by build(); a digest, not
    // a copy, since the items' strings may be gone after a scene change.
    std::uint64_t digest() const { return digest_; }

private:
    void add_object(const SceneObject& o, Vec2 cam);
    void bleed(ViewItem& it);
    void add_banner(BannerPosition pos, const AdWords& words);
    void add_ad_card(const AdScreens& ads, const AdWords& words);
    void add_notice(std::string_view words);
    void add_turn_card(std::string_view words);
    void add_focus_ring(const FocusRing& ring);
    ViewItem& push(ViewKind kind, ViewLayer layer);
    void resolve_looks();

    struct Sorted {
        int z;
        std::uint32_t index;
        const SceneObject* object;
    };
    std::vector<ViewItem> items_;
    std::vector<Sorted> order_;
    Color background_;
    ScreenLayout layout_;
    std::uint64_t digest_ = 0;
    char countdown_[16] = {};
    TextMeasure* measure_ = nullptr;
    float measure_scale_ = 0;
    std::unordered_map<std::string, FittedText> fits_;  // a node's text stays where it is
    std::string fit_key_;
};

}  // namespace tq
