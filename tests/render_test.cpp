// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What the player sees and touches: frames drawn offscreen by the software
// renderer and read back pixel by pixel, pointer events sent through the
// letterbox, the ad screens, and the animation player that moves everything.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#include <fcntl.h>     // open (the FIFO's other end)
#include <sys/stat.h>  // mkfifo
#include <unistd.h>

#include "frontend/game_view.hpp"
#include "frontend/renderer.hpp"
#include "support/headless.hpp"

namespace {

namespace fs = std::filesystem;

// Channels stay on the 0..255 scale but as doubles, so mean() can sum many pixels and divide
// without losing fractions.
struct Rgb {
    double r = 0, g = 0, b = 0;
    // The weights add up to 1, so a grey keeps its own value: 0x404040 has luma 64 and white has
    // 255. That is why the tests can write thresholds such as 0x40 + 20 directly.
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The tolerance applies to each channel separately and is inclusive: with the default of 3,
// 0x434343 still matches 0x404040 and 0x444444 does not.
bool near(const Rgb& a, const Rgb& b, double tol = 3) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// Takes 0xRRGGBB; 0xffb703 becomes r 255, g 183, b 3.
Rgb hex(unsigned v) { return Rgb{double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)}; }

// A software renderer drawing onto a surface we can read.
class Offscreen {
public:
    // The initialisers run in the order the members are declared, so surface_ is set before
    // renderer_ looks at it. A failed surface leaves the renderer null too, which lets ok() test
    // the renderer alone. The 32-bit format is what at() relies on when it reads a pixel as one
    // Uint32.
    Offscreen(int w, int h)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)),
          renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
    // The renderer draws into the surface, so it has to go first.
    ~Offscreen() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // Both pointers are owned; a copy would free them a second time.
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Reads through surface_, so it needs an object whose ok() is true, as do h(), at() and
    // mean().
    int w() const { return surface_->w; }
    int h() const { return surface_->h; }

    Rgb at(int x, int y) const {
        // The pitch is in bytes and may exceed four times the width, so the row is found with byte
        // arithmetic before the pointer is turned into one to pixels. Nothing is checked here: x
        // and y must lie inside the surface.
        const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
        const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
        Uint8 r, g, b;
        SDL_GetRGB(p, surface_->format, &r, &g, &b);
        return Rgb{double(r), double(g), double(b)};
    }
    // Mean colour of a rectangle (clipped to the surface).
    Rgb mean(int x, int y, int w, int h) const {
        Rgb sum;
        long n = 0;
        // The bounds are clipped before the loop, so at() is only asked for pixels that exist. A
        // rectangle wholly outside the surface runs no iterations.
        for (int j = std::max(0, y); j < std::min(surface_->h, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(surface_->w, x + w); ++i) {
                Rgb c = at(i, j);
                sum.r += c.r, sum.g += c.g, sum.b += c.b;
                ++n;
            }
        // The commas make the three divisions one statement, so the test on n guards them all.
        // With no pixels counted the result stays black instead of becoming NaN.
        if (n) sum.r /= n, sum.g /= n, sum.b /= n;
        return sum;
    }
    Rgb mean() const { return mean(0, 0, w(), h()); }

private:
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

// A session on one scene, stepped on the headless clock.
class Game {
public:
    // A failed open is kept in status_ rather than thrown, which is why the tests assert ok()
    // before they touch the engine or the scene.
    explicit Game(const std::string& scene) {
        tq::RunOptions o = tqtest::headless_options(scene);
        o.mode = tq::RunOptions::Mode::screenshot;
        status_ = session_.open(o, nullptr, false);
    }
    bool ok() const { return status_.ok(); }
    const std::string& error() const { return status_.message(); }
    tq::Session& session() { return session_; }
    tq::Engine& engine() { return session_.engine(); }
    // Throws on an unknown name, so a renamed scene object fails the test with that name instead
    // of crashing on a null pointer.
    tq::SceneObject& object(const std::string& name) {
        tq::SceneObject* o = engine().find_object(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }

    void frame() { session_.frame(dt); }
    // Steps whole frames until the game clock reaches t, so it can end up to one frame past it.
    // The 1e-9 slack keeps a time that falls short only by rounding from costing an extra frame,
    // and a session whose frame() returns false ends the loop early.
    void run_to(double t) {
        while (engine().game_time() < t - 1e-9 && session_.frame(dt)) {
        }
    }
    // Returns the recorded trace lines that contain all the given keys with equal values. Other
    // keys in a line are ignored, so an empty match returns the whole trace.
    std::vector<tqtest::Line> lines(const tqtest::Line& match) {
        std::vector<tqtest::Line> out;
        for (const auto& l : session_.trace().recorded()) {
            bool ok = true;
            for (auto& [k, v] : match.items())
                if (!l.contains(k) || l[k] != v) ok = false;
            if (ok) out.push_back(l);
        }
        return out;
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& l : lines({{"ev", "log"}, {"level", "warning"}})) out.push_back(l["text"]);
        return out;
    }
    std::vector<std::string> taps() {
        std::vector<std::string> out;
        for (const auto& l : lines({{"ev", "tap"}})) out.push_back(l["obj"]);
        return out;
    }

    // Nanoseconds per frame at 60 Hz, rounded up: 16,666,667 rather than 16,666,666. Sixty frames
    // then add up to 1,000,000,020 ns, just past a second instead of just short of it.
    static constexpr std::int64_t dt = (1'000'000'000 + 59) / 60;

private:
    tq::Session session_;
    tq::Status status_;
};

// Returns a fresh value with only the asset folder set, so a test can change its own copy without
// affecting others.
tq::Renderer::Settings settings() { return tq::Renderer::Settings{std::string(TQ_SOURCE_DIR) + "/assets"}; }

void draw(tq::Renderer& r, Game& g, const Offscreen& out) {
    r.draw(g.engine(), g.session().ad_screens(), tq::Letterbox::fit(out.w(), out.h()));
    SDL_RenderFlush(out.renderer());
}

// ---------------------------------------------------------------- drawing

TEST(Drawing, TheCurtainIsShutAtLoadAndOpenOnceItHasFaded) {
    Game g("Level1");
    ASSERT_TRUE(g.ok()) << g.error();
    Offscreen out(1080, 1920);
    ASSERT_TRUE(out.ok());
    tq::Renderer r(out.renderer(), settings());
    // Pins the starting state: without it, a dark first frame could have some other cause than the
    // curtain.
    ASSERT_FLOAT_EQ(g.object("darkImg").transform().opacity, 1.0f);

    draw(r, g, out);
    EXPECT_LT(out.mean().luma(), 2.0) << "the full-opacity curtain covers the whole screen";

    g.run_to(1.5);  // "out" fades the curtain over its first second
    draw(r, g, out);
    EXPECT_GT(out.mean().luma(), 100.0) << "the level shows once the curtain is gone";
}

TEST(Drawing, ObjectsLandByCameraScreenSpaceAndDrawOrder) {
    Game g("render_Picture");
    ASSERT_TRUE(g.ok()) << g.error();
    // At 1080 by 1920 the output has the size of the design area, so the table's scene coordinates
    // are also pixel coordinates.
    Offscreen out(1080, 1920);
    tq::Renderer r(out.renderer(), settings());
    draw(r, g, out);

    const struct {
        const char* what;
        int x, y;
        unsigned color;
    } table[] = {
        // The camera sits 100 px right of the screen's centre: world objects move left.
        {"world object, seen through the camera", 150, 300, 0xff0000},
        {"where the world object would be without the camera", 350, 300, 0x404040},
        {"screen-space object ignores the camera", 800, 300, 0x00ff00},
        {"higher z on top, though earlier in the file", 350, 800, 0x0000ff},
        {"lower z where uncovered", 450, 800, 0xffff00},
        {"same z: the later object on top", 850, 800, 0x00ffff},
        {"same z: the earlier object where uncovered", 750, 800, 0x8000ff},
        {"a child at its parent's position", 540, 1300, 0xffffff},
    };
    // Each row samples a single pixel. The overlapping pairs are sampled twice, once where they
    // overlap and once where the lower object sticks out, so a missing object is told apart from a
    // wrong order.
    for (const auto& row : table)
        EXPECT_TRUE(near(out.at(row.x, row.y), hex(row.color))) << row.what << ": " << out.at(row.x, row.y);
}

TEST(Drawing, AHiddenObjectLeavesNoPixels) {
    const struct {
        const char* hide;  // the object whose flag is cleared
        int x, y, w, h;    // where its pixels (or its children's) are
        unsigned color;
    } table[] = {
        {"solo", 400, 1560, 280, 180, 0xff8000},
        {"holder", 400, 1210, 280, 180, 0xffffff},  // hiding the parent hides the child
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.hide);
        // The loop clears a flag in the scene, so each row opens its own game and starts with
        // everything visible.
        Game g("render_Picture");
        ASSERT_TRUE(g.ok()) << g.error();
        Offscreen out(1080, 1920);
        tq::Renderer r(out.renderer(), settings());

        draw(r, g, out);
        // Taken before the object is hidden, as the reference for the last check. Both rows'
        // rectangles start below y 600, so this area should not change.
        const Rgb elsewhere = out.mean(0, 0, 1080, 600);
        EXPECT_TRUE(near(out.mean(row.x, row.y, row.w, row.h), hex(row.color)));

        // Only the flag changes between the two draws, with the same renderer, so pictures it has
        // already cached must not keep the object on screen.
        g.object(row.hide).set_active(false);
        draw(r, g, out);
        EXPECT_TRUE(near(out.mean(row.x, row.y, row.w, row.h), hex(0x404040)))
            << "only the background shows: " << out.mean(row.x, row.y, row.w, row.h);
        EXPECT_TRUE(near(out.mean(0, 0, 1080, 600), elsewhere, 0.01)) << "the rest of the frame is unchanged";
    }
}

TEST(Drawing, AScreenOfAnyShapeIsFilledToItsEdgesWithNoBar) {
    // Phones from 9:16 to 9:21, a square and a landscape window: the scene's
    // backdrop and its curtain reach every edge; the design screen sits in
    // the middle at its own shape.
    const struct {
        int w, h;
    } table[] = {{540, 960}, {540, 1400}, {360, 840}, {1000, 1000}, {1024, 768}, {1920, 1080}};
    for (const char* scene : {"Level1", "Menu", "Level13"}) {
        Game g(scene);
        ASSERT_TRUE(g.ok()) << g.error();
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(scene) + " at " + std::to_string(row.w) + "x" + std::to_string(row.h));
            g.session().set_window_size(row.w, row.h);
            g.run_to(g.engine().game_time() + 1.5);  // the curtain open
            Offscreen out(row.w, row.h);
            tq::Renderer r(out.renderer(), settings());
            draw(r, g, out);
            const tq::Letterbox lb = tq::Letterbox::fit(row.w, row.h);
            EXPECT_NEAR(double(lb.w) / lb.h, 1080.0 / 1920.0, 0.01);
            // Along each edge, the share of near-black pixels (bars were black;
            // the clear colour behind the scene is near-black too).
            auto dark = [&](int x, int y) {
                const Rgb p = out.at(x, y);
                return std::max({p.r, p.g, p.b}) < 40;
            };
            int edge = 0, black = 0;
            for (int x = 0; x < row.w; ++x) edge += 2, black += dark(x, 0) + dark(x, row.h - 1);
            for (int y = 0; y < row.h; ++y) edge += 2, black += dark(0, y) + dark(row.w - 1, y);
            EXPECT_LT(black, edge / 50) << black << " of " << edge << " edge pixels near-black; corners "
                                        << out.at(0, 0) << out.at(row.w - 1, 0) << out.at(0, row.h - 1)
                                        << out.at(row.w - 1, row.h - 1) << " mid " << out.at(row.w / 2, 0)
                                        << out.at(0, row.h / 2) << out.at(row.w - 1, row.h / 2);
            if (row.w > row.h) {
                // At a landscape screen's sides, past the backdrop's drawn
                // edge, its edge continues: every row the same colour across
                // (no mirrored copy of a door, a lamp or a rug).
                const tq::ViewItem* backdrop = nullptr;
                for (const tq::ViewItem& it : r.view().items())
                    if (it.kind == tq::ViewKind::art && !backdrop && tq::View::covers_screen(it)) backdrop = &it;
                ASSERT_TRUE(backdrop);
                const int left = int(std::floor(lb.to_output({backdrop->x - backdrop->w / 2, 0}).x)) - 2;
                const int right = int(std::ceil(lb.to_output({backdrop->x + backdrop->w / 2, 0}).x)) + 2;
                ASSERT_GT(left, row.w / 8);
                ASSERT_LT(right, row.w - row.w / 8);
                int uneven = 0;
                std::string first;
                for (int y = 0; y < row.h; ++y)
                    for (auto [x0, x1] : {std::pair{0, left}, std::pair{right, row.w}}) {
                        const Rgb edge = out.at(x1 == left ? left - 1 : right, y);
                        for (int x = x0; x < x1; ++x)
                            if (!near(out.at(x, y), edge, 4)) {
                                if (uneven++ == 0)
                                    first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
                                break;
                            }
                    }
                EXPECT_EQ(uneven, 0) << "side rows not of one colour, the first at " << first;
            }
        }
    }
}

// WCAG 2.1 relative luminance.
double luminance(const Rgb& c) {
    auto ch = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
}

TEST(Drawing, ALockedGroupReadsAndItsLockHidesItsStar) {
    Game g("Menu");
    ASSERT_TRUE(g.ok()) << g.error();
    g.run_to(2.5);
    Offscreen out(1080, 1920);
    tq::Renderer r(out.renderer(), settings());
    draw(r, g, out);
    std::vector<Rgb> lock_middles;
    for (const char* name : {"btn2", "btn3", "btn4"}) {
        SCOPED_TRACE(name);
        tq::SceneObject& b = g.object(name);
        ASSERT_FALSE(b.button->enabled);
        const tq::Vec2 c = b.world_position();
        // The label: its lightest and darkest pixels across the plate's middle
        // (the letters and the plate between them), 4.5:1 at least.
        double lo = 1, hi = 0;
        for (int x = int(c.x) - 200; x < int(c.x) + 200; ++x)
            for (int y = int(c.y) - 20; y < int(c.y) + 20; ++y) {
                const double l = luminance(out.at(x, y));
                lo = std::min(lo, l), hi = std::max(hi, l);
            }
        EXPECT_GE((hi + 0.05) / (lo + 0.05), 4.5);
        // The lock is opaque: its middle looks the same on every plate, and
        // nothing of the star under it comes through.
        lock_middles.push_back(out.mean(int(c.x) + 338 - 30, int(c.y) - 30, 60, 60));
    }
    for (const Rgb& m : lock_middles) EXPECT_TRUE(near(m, lock_middles[0], 1.5)) << m << " vs " << lock_middles[0];
}

// A temporary asset folder whose art/ui/ad_close.svg is not an image.
struct BrokenArt {
    // The process id keeps test processes running at the same time out of each other's folder. As
    // a member initialiser it is set before the constructor body uses it.
    fs::path root = fs::temp_directory_path() / ("tq_render_art_" + std::to_string(::getpid()));
    BrokenArt() {
        fs::create_directories(root / "art" / "ui");
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a renderer opens the file.
        std::ofstream(root / "art" / "ui" / "ad_close.svg") << "this is not an svg {";
    }
    ~BrokenArt() { fs::remove_all(root); }
};

TEST(Drawing, MissingOrBrokenFilesDrawMagentaAndWarnOnceNamingTheFile) {
    BrokenArt broken;
    const struct {
        const char* what;
        int x, y;  // a pixel of the object that needs the file
        std::string asset_root, font_dir, art;
        std::string named;  // the warning names this file
    } table[] = {
        {"missing art", 200, 1650, std::string(TQ_SOURCE_DIR) + "/assets", "/usr/share/fonts/truetype/dejavu",
         "ui/no_such_art.svg", "art/ui/no_such_art.svg"},
        {"broken art", 200, 1650, broken.root.string(), "/usr/share/fonts/truetype/dejavu", "",
         (broken.root / "art/ui/ad_close.svg").string()},
        {"missing font", 880, 1650, std::string(TQ_SOURCE_DIR) + "/assets", "/no/such/fonts", "",
         "/no/such/fonts/DejaVuSans-Bold.ttf"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        Game g("render_Picture");
        ASSERT_TRUE(g.ok()) << g.error();
        if (!row.art.empty()) g.object("card").art = row.art;
        Offscreen out(1080, 1920);
        tq::Renderer::Settings s{row.asset_root, row.font_dir};
        tq::Renderer r(out.renderer(), tq::warnings_to_log(g.session(), s));
        draw(r, g, out);
        draw(r, g, out);
        EXPECT_TRUE(near(out.at(row.x, row.y), hex(0xff00ff))) << out.at(row.x, row.y);
        std::vector<std::string> w = g.warnings();
        ASSERT_EQ(w.size(), 1u) << "one warning, however many frames";
        EXPECT_NE(w[0].find(row.named), std::string::npos) << w[0];
    }
}

TEST(Drawing, ArtAndTextAreRasterisedAtTheirSizeOnTheOutput) {
    Game g("render_Picture");
    ASSERT_TRUE(g.ok()) << g.error();
    for (int w : {1080, 540}) {
        SCOPED_TRACE(w);
        // The multiplication comes first, so the integer arithmetic is exact: 540 * 16 / 9 is 960.
        Offscreen out(w, w * 16 / 9);
        tq::Renderer r(out.renderer(), settings());
        draw(r, g, out);
        // Scales design coordinates to this output. At 540 wide it is 0.5, so the disc's face is
        // sampled at (82, 825) instead of (165, 1650).
        const double k = w / 1080.0;
        // The close disc's light face, and its dark cross at the centre.
        EXPECT_TRUE(near(out.at(int(165 * k), int(1650 * k)), hex(0xebebf0), 6)) << out.at(int(165 * k), int(1650 * k));
        EXPECT_LT(out.at(int(200 * k), int(1650 * k)).luma(), 60);
        // White text on the grey background: some pixels of "Hi" are white.
        EXPECT_GT(out.mean(int(820 * k), int(1590 * k), int(120 * k), int(120 * k)).luma(), 0x40 + 20);
        EXPECT_EQ(r.cached_textures(), 2u) << "one texture each for the art and the text";
        // rasterised() is a running total while cached_textures() is what is held now, so only an
        // unchanged total shows that the second frame made nothing.
        const std::size_t made = r.rasterised();
        draw(r, g, out);
        EXPECT_EQ(r.rasterised(), made) << "the next frame comes from the cache";
    }
}

TEST(Drawing, ArtGrowingFrameByFrameIsRasterisedAgainOnceItHoldsItsSize) {
    Game g("render_Picture");
    ASSERT_TRUE(g.ok()) << g.error();
    Offscreen out(1080, 1920);
    tq::Renderer r(out.renderer(), settings());
    tq::SceneObject& card = g.object("card");
    draw(r, g, out);
    const std::size_t first = r.rasterised();
    // The scale goes from 1.05 to 1.5 and differs on every pass, so no two frames in the loop ask
    // for the same size.
    for (int i = 1; i <= 10; ++i) {
        card.transform().scale = {1.0f + 0.05f * i, 1.0f + 0.05f * i};
        draw(r, g, out);
    }
    EXPECT_EQ(r.rasterised(), first) << "while it grows, the last raster is stretched";
    // Drawn at its size meanwhile: the disc reaches 1.5 times as far.
    EXPECT_TRUE(near(out.at(200 - 85, 1650), hex(0xebebf0), 6)) << out.at(200 - 85, 1650);
    // The scale is the same as in the loop's last frame. This second frame at one size is what
    // triggers the new raster.
    draw(r, g, out);
    EXPECT_EQ(r.rasterised(), first + 1) << "held still, it is rasterised at its new size";
    // Unlike a change of size, a change of picture is not put off: the first frame after it
    // already counts one more raster.
    card.art = "ui/ad_card.svg";
    draw(r, g, out);
    EXPECT_EQ(r.rasterised(), first + 2) << "other art is never stood in for by the old";
}

// A picture whose scale keeps changing (a pulse, confetti, a pressed
// button's shrink), holding for a moment at each turn, is drawn from one
// raster, scaled, not made again at every size it holds.
TEST(Drawing, APictureWhoseScaleKeepsChangingIsDrawnFromOneRaster) {
    const struct {
        const char* name;
        float low, high;
        int steps;         // frames from one turn to the next
        std::size_t more;  // rasters beyond the first
    } cases[] = {
        {"pulsing below its size", 0.8f, 1.0f, 8, 0},
        {"pulsing above its size", 0.9f, 1.1f, 8, 1},
        {"pressed and let go (shrunk at once)", 0.9f, 1.0f, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g("render_Picture");
        ASSERT_TRUE(g.ok()) << g.error();
        Offscreen out(1080, 1920);
        tq::Renderer r(out.renderer(), settings());
        tq::SceneObject& card = g.object("card");
        draw(r, g, out);
        const std::size_t first = r.rasterised();
        for (int turn = 0; turn < 4; ++turn) {
            for (int i = 0; i <= c.steps; ++i) {
                const float t = static_cast<float>(turn % 2 == 0 ? i : c.steps - i) / static_cast<float>(c.steps);
                const float k = c.low + (c.high - c.low) * t;
                card.transform().scale = {k, k};
                draw(r, g, out);
            }
            draw(r, g, out);  // held at the turn
        }
        EXPECT_EQ(r.rasterised(), first + c.more);
        // Drawn at its size all the same: at 0.8 the disc (130 across) ends 52 px from its centre.
        card.transform().scale = {0.8f, 0.8f};
        draw(r, g, out);
        draw(r, g, out);
        EXPECT_TRUE(near(out.at(200 - 46, 1650), hex(0xebebf0), 8)) << out.at(200 - 46, 1650);
        EXPECT_LT(out.at(200 - 60, 1650).luma(), 0x40 + 10) << out.at(200 - 60, 1650);
        EXPECT_EQ(r.rasterised(), first + c.more);
    }
}

// ------------------------------------------------------- text made ahead

// The pixels of the whole output.
std::vector<Uint32> pixels_of(const Offscreen& out, int w, int h) {
    std::vector<Uint32> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = out.at(x, y);
            px.push_back((Uint32(c.r) << 16) | (Uint32(c.g) << 8) | Uint32(c.b));
        }
    return px;
}

TEST(TextAhead, AHiddenLabelIsMadeAtTheSceneStartAndDrawnOnTheFrameThatShowsIt) {
    Game g("render_Picture");
    ASSERT_TRUE(g.ok()) << g.error();
    Offscreen out(540, 960);
    // The test keeps its own share of the text maker, so it can read made() after handing it to
    // the renderer.
    auto text = std::make_shared<tq::TextRaster>(tq::TextRaster::Settings{std::string(TQ_SOURCE_DIR) + "/assets"});
    tq::Renderer::Settings s = settings();
    s.text = text;
    tq::Renderer r(out.renderer(), s);
    tq::SceneObject& caption = g.object("caption");
    // Hidden before the first draw, so that the renderer has not yet met the label as a visible
    // object.
    caption.set_active(false);
    draw(r, g, out);
    // Hidden: not drawn, but made ahead (once) for when it shows.
    EXPECT_LT(out.mean(410, 795, 60, 60).luma(), 0x40 + 10);
    caption.set_active(true);
    draw(r, g, out);
    EXPECT_GT(out.mean(410, 795, 60, 60).luma(), 0x40 + 20) << "shown on its first frame";
    EXPECT_EQ(text->made(), 1u) << "made once, ahead";
    // Words never seen before are made at once and drawn on their first frame too.
    caption.text->value = "New";
    draw(r, g, out);
    EXPECT_GT(out.mean(410, 795, 60, 60).luma(), 0x40 + 20);
    // One more than before: the new words cost a single raster, and the old ones were not made
    // again.
    EXPECT_EQ(text->made(), 2u);
}

TEST(TextAhead, TextsMadeAheadForAnotherSceneAreGivenBackAndMadeAgainWhenAsked) {
    tq::TextRaster text(tq::TextRaster::Settings{std::string(TQ_SOURCE_DIR) + "/assets"});
    // The texts are made in the background, so this polls about once a millisecond, up to 2000
    // times. It returns the count reached, so on a timeout the assertion shows how far it got.
    auto made = [&](std::size_t n) {
        for (int i = 0; i < 2000 && text.made() < n; ++i) SDL_Delay(1);
        return text.made();
    };
    // The text, the number and the flag together identify an entry, and take() below repeats all
    // three to ask for the same one.
    text.prefetch({{"Level one", 40, true}, {"Tap to start", 30, false}});
    ASSERT_EQ(made(2), 2u);
    tq::TextRaster::Fault fault;
    // Still wanted: handed over as made.
    text.prefetch({{"Level one", 40, true}});
    // The surface taken belongs to the caller, so the test frees it.
    SDL_Surface* s = text.take("Level one", 40, true, fault);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text.made(), 2u);
    SDL_FreeSurface(s);
    // No longer wanted: given back, so asking for it makes it again.
    s = text.take("Tap to start", 30, false, fault);
    ASSERT_NE(s, nullptr);
    // Up from 2 to 3: the dropped text had to be made again inside take().
    EXPECT_EQ(text.made(), 3u);
    SDL_FreeSurface(s);
}

TEST(TextAhead, AWorkerStuckOpeningAFontIsLeftBehindAtQuitWithOneWarning) {
    // The fonts are FIFOs with no writer: the worker blocks opening the first.
    const fs::path dir = fs::path(::testing::TempDir()) / ("tq-stuck-fonts-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string fonts[] = {(dir / "DejaVuSans.ttf").string(), (dir / "DejaVuSans-Bold.ttf").string()};
    for (const std::string& f : fonts) ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
    auto text = std::make_unique<tq::TextRaster>(tq::TextRaster::Settings{dir.string(), dir.string()});
    SDL_Delay(100);  // in open() by now
    testing::internal::CaptureStderr();
    const Uint64 start = SDL_GetTicks64();
    text.reset();
    const Uint64 took = SDL_GetTicks64() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(took, 2000u);
    EXPECT_EQ(err, "tapquest: warning: the text worker is still waiting for a file that does not answer; quitting "
                   "without it\n");
    // Its reads return at last: it ends on its own, with what it kept alive
    // (the sanitizer build checks it), and closes what it opened.
    for (int round = 0; round < 20; ++round) {
        for (const std::string& f : fonts) {
            const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
        SDL_Delay(20);
    }
    fs::remove_all(dir);
}

TEST(TextAhead, TheFirstFrameOfBootIsTheSameWithItsTextsMadeAheadAsWithout) {
    // As the window starts: the text worker begins with the scene's texts
    // at the window's size before the renderer exists.
    const int w = 540, h = 960;
    // Indexed by `ahead`: frame 0 is drawn without a shared text maker and frame 1 with one that
    // was started early.
    std::vector<Uint32> frames[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
        SCOPED_TRACE(ahead ? "made ahead" : "made when drawn");
        Game g("Boot");
        ASSERT_TRUE(g.ok()) << g.error();
        Offscreen out(w, h);
        tq::Renderer::Settings s = settings();
        if (ahead) {
            s.text = std::make_shared<tq::TextRaster>(tq::TextRaster::Settings{s.asset_root});
            // The letterbox is the one draw() will use, so the texts are requested at the sizes
            // they have on this output.
            const auto wanted = tq::TextRaster::texts_of(g.engine().objects(), tq::Letterbox::fit(w, h));
            // With nothing to make ahead, both passes would do the same work and the comparison
            // would prove nothing.
            ASSERT_FALSE(wanted.empty()) << "Boot shows text";
            s.text->prefetch(wanted);
        }
        tq::Renderer r(out.renderer(), s);
        draw(r, g, out);
        frames[ahead] = pixels_of(out, w, h);
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "the first frames differ";
}

TEST(Resizing, AResizedOutputShowsTheSceneAtOnceThenSharpAsDrawnAtItsSize) {
    Game g("render_Picture");
    ASSERT_TRUE(g.ok()) << g.error();
    // As the window draws: art made on the workers, frames never waiting.
    Offscreen out(1080, 1920);
    tq::Renderer::Settings s = settings();
    s.wait_for_art = false;
    tq::Renderer r(out.renderer(), s);
    auto frame = [&](int w, int h) {
        r.draw(g.engine(), g.session().ad_screens(), tq::Letterbox::fit(w, h));
        SDL_RenderFlush(out.renderer());
    };
    for (int i = 0; i < 500 && (i < 2 || !r.art_complete()); ++i) frame(540, 960);
    ASSERT_TRUE(r.art_complete());
    // Grown to the whole output: its pictures are not made at that size yet,
    // yet the first frame shows the scene whole (the close disc, the text).
    frame(1080, 1920);
    EXPECT_FALSE(r.art_complete()) << "the pictures at the new size are still being made";
    EXPECT_TRUE(near(out.at(165, 1650), hex(0xebebf0), 12)) << out.at(165, 1650);
    EXPECT_GT(out.mean(820, 1590, 120, 120).luma(), 0x40 + 20);
    EXPECT_TRUE(near(out.at(800, 300), hex(0x00ff00))) << out.at(800, 300);
    // Once they are made: exactly the frame drawn at that size from the start.
    for (int i = 0; i < 500 && !r.art_complete(); ++i) frame(1080, 1920);
    ASSERT_TRUE(r.art_complete());
    frame(1080, 1920);
    const std::vector<Uint32> resized = pixels_of(out, 1080, 1920);
    Offscreen fresh(1080, 1920);
    tq::Renderer whole(fresh.renderer(), settings());
    draw(whole, g, fresh);
    EXPECT_TRUE(resized == pixels_of(fresh, 1080, 1920)) << "the frame after the resize differs";
}

// ------------------------------------------------------------ pointer input

struct Pointer {
    enum Kind { mouse, finger } kind;
    float x, y;  // window units (mouse) or 0..1 of the window (finger)
};

SDL_Event pointer_event(const Pointer& p, bool down) {
    // The braces zero the whole event, so fields not set below have a defined value.
    SDL_Event ev{};
    if (p.kind == Pointer::mouse) {
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = SDL_BUTTON_LEFT;
        // Marks an ordinary mouse. SDL uses a special id, SDL_TOUCH_MOUSEID, for mouse events it
        // derives from touches.
        ev.button.which = 0;
        // SDL mouse positions are whole window units, so the fraction is cut off; the finger
        // branch keeps its fractions of the window.
        ev.button.x = int(p.x);
        ev.button.y = int(p.y);
    } else {
        ev.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
        // The press and the release carry the same id, so they belong to one touch.
        ev.tfinger.fingerId = 7;
        ev.tfinger.x = p.x;
        ev.tfinger.y = p.y;
    }
    return ev;
}

// The window is `window` units square and its drawable `pixels` square.
struct Window {
    // The two differ on a dense screen. Mouse positions are in units while the letterbox is
    // computed in pixels, so mouse_at() has to convert.
    int units, pixels;
    // Where a design point is, in window units.
    Pointer mouse_at(tq::Vec2 d) const {
        // For the point (540, 500) and 1000 pixels the game is about 562 wide behind a bar of
        // about 219, giving pixel (500, 260). With 500 units, k is 0.5 and the mouse is at (250,
        // 130).
        const tq::Vec2 px = tq::Letterbox::fit(pixels, pixels).to_output(d);
        const float k = float(units) / float(pixels);
        return Pointer{Pointer::mouse, px.x * k, px.y * k};
    }
    Pointer finger_at(tq::Vec2 d) const {
        const tq::Vec2 px = tq::Letterbox::fit(pixels, pixels).to_output(d);
        // Divided by the pixel size, the result no longer depends on units: the same point is
        // about (0.5, 0.26) on both the plain and the dense window.
        return Pointer{Pointer::finger, px.x / float(pixels), px.y / float(pixels)};
    }
};

TEST(PointerInput, AReleaseOverThePressedButtonTapsItThroughTheLetterbox) {
    // Design coordinates, named after what lies there; `background` has no button. The table's
    // (-100, 500) is left of the design area and comes out near pixel 167, inside the bar.
    const tq::Vec2 play{540, 500}, locked{540, 800}, panel_btn{540, 1300}, background{540, 1700};
    const Window plain{1000, 1000}, dense{500, 1000};  // dense: two pixels per window unit
    const struct {
        const char* what;
        Window win;
        bool finger;
        tq::Vec2 down, up;
        bool show_panel;
        std::vector<std::string> taps;
    } table[] = {
        {"click on a button", plain, false, play, play, false, {"play"}},
        {"click on a dense screen", dense, false, play, play, false, {"play"}},
        {"touch", plain, true, play, play, false, {"play"}},
        {"touch on a dense screen", dense, true, play, play, false, {"play"}},
        {"released elsewhere", plain, false, play, background, false, {}},
        {"pressed elsewhere, released on the button", plain, false, background, play, false, {}},
        {"pressed on one button, released on another", plain, false, play, panel_btn, true, {}},
        {"button under a hidden panel", plain, false, panel_btn, panel_btn, false, {}},
        {"the same button once the panel shows", plain, false, panel_btn, panel_btn, true, {"panelBtn"}},
        {"a disabled button", plain, false, locked, locked, false, {}},
        {"in the bar beside the game", plain, false, {-100, 500}, {-100, 500}, false, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        Game g("render_Taps");
        ASSERT_TRUE(g.ok()) << g.error();
        // Set before the view sees any event, so the press already finds the panel in the state
        // the row asks for.
        g.object("panel").set_active(row.show_panel);
        Offscreen out(row.win.pixels, row.win.pixels);
        tq::GameView view(g.session(), out.renderer(), settings());
        // The view needs both sizes: units to read mouse positions, pixels to place the game.
        // Without this the dense rows could not be told from the plain ones.
        view.set_sizes(row.win.units, row.win.units, row.win.pixels, row.win.pixels);
        auto at = [&](tq::Vec2 d) { return row.finger ? row.win.finger_at(d) : row.win.mouse_at(d); };
        view.handle(pointer_event(at(row.down), true));
        view.handle(pointer_event(at(row.up), false));
        // Both events arrive before this frame, so it also covers a click shorter than one frame.
        // The tap is read from the trace after the session has stepped.
        g.frame();
        EXPECT_EQ(g.taps(), row.taps);
    }
}

TEST(PointerInput, AHeldButtonIsDrawnPressedAndADisabledOneGrey) {
    Game g("render_Taps");
    ASSERT_TRUE(g.ok()) << g.error();
    Offscreen out(1080, 1920);
    tq::GameView view(g.session(), out.renderer(), settings());
    view.set_sizes(1080, 1920, 1080, 1920);
    const Rgb gold = hex(0xffb703);

    view.draw();
    EXPECT_TRUE(near(out.at(540, 500), gold));
    // The disabled button: the same gold, washed to grey.
    const Rgb locked = out.at(540, 800);
    // Gold's channels are 252 apart, from 3 to 255. The washed colour must be less than half as
    // far apart, under 126, without having to be a pure grey.
    EXPECT_LT(std::max({locked.r, locked.g, locked.b}) - std::min({locked.r, locked.g, locked.b}), 0.5 * (255 - 3));
    EXPECT_LT(locked.luma(), gold.luma());

    view.handle(pointer_event(Pointer{Pointer::mouse, 540, 500}, true));
    view.draw();
    const Rgb held = out.at(540, 500);
    EXPECT_LT(held.luma(), 0.85 * gold.luma()) << "darker while held: " << held;
    // A point 195 pixels left of the button's centre shows the scene's background, so the shrunken
    // button no longer reaches it.
    EXPECT_TRUE(near(out.at(540 - 195, 500), hex(0x204060))) << "and a little smaller";
    EXPECT_TRUE(g.taps().empty()) << "no tap until the release";

    view.handle(pointer_event(Pointer{Pointer::mouse, 540, 500}, false));
    // The button is back to full gold as soon as the release is handled, one step before the
    // session's frame reports the tap.
    view.draw();
    EXPECT_TRUE(near(out.at(540, 500), gold));
    g.frame();
    EXPECT_EQ(g.taps(), std::vector<std::string>{"play"});
}

// ------------------------------------------------------------------ ad screens

TEST(AdScreens, TheCardCoversTheGameAndOnlyItsCloseButtonTakesTaps) {
    Game g("render_Taps");
    ASSERT_TRUE(g.ok()) << g.error();
    tq::SimulatedAdNetwork& ads = g.session().ads();
    Offscreen out(1080, 1920);
    tq::GameView view(g.session(), out.renderer(), settings());
    view.set_sizes(1080, 1920, 1080, 1920);
    auto click = [&](tq::Vec2 p) {
        view.handle(pointer_event(Pointer{Pointer::mouse, p.x, p.y}, true));
        view.handle(pointer_event(Pointer{Pointer::mouse, p.x, p.y}, false));
    };
    const tq::Vec2 close{tq::adscreen::close_box.x + tq::adscreen::close_box.w / 2,
                         tq::adscreen::close_box.y + tq::adscreen::close_box.h / 2};

    ads.load_interstitial("card");
    ads.advance_real_time(1.5);
    ads.show_interstitial("card");
    ASSERT_TRUE(ads.current_ad());
    view.draw();
    EXPECT_FALSE(near(out.at(540, 500), hex(0xffb703))) << "the game's button is under the card";

    click({540, 500});  // the game's button, under the card
    ads.advance_real_time(1.0);
    click(close);  // 1 s in: the X does not work yet
    g.frame();
    EXPECT_TRUE(ads.current_ad());
    ads.advance_real_time(1.1);
    view.draw();
    click(close);  // past 2 s
    EXPECT_FALSE(ads.current_ad());
    g.frame();
    g.frame();
    EXPECT_TRUE(g.taps().empty()) << "taps on the card never reach the game";
    EXPECT_EQ(g.lines({{"ev", "ad_event"}, {"event", "interstitial_hidden"}}).size(), 1u);

    view.draw();
    EXPECT_TRUE(near(out.at(540, 500), hex(0xffb703))) << "the game shows again";
}

TEST(AdScreens, ARewardedCardCountsDownToItsCloseButton) {
    using tq::adscreen::can_close;
    using tq::adscreen::seconds_to_close;
    const struct {
        tq::AdKind kind;
        double duration, shown_for;
        bool closes;
        double left;
    } table[] = {
        {tq::AdKind::interstitial, 3, 1.9, false, 0.1},
        {tq::AdKind::interstitial, 3, 2.0, true, 0},
        {tq::AdKind::rewarded, 3, 1.0, false, 1.0},  // a second before the network ends it
        {tq::AdKind::rewarded, 3, 2.0, true, 0},
        {tq::AdKind::rewarded, 30, 4.0, false, 1.0},  // long ads: 5 s at most
        {tq::AdKind::rewarded, 30, 5.0, true, 0},
    };
    for (const auto& row : table) {
        const tq::AdScreens::Card ad{row.kind, row.shown_for, row.duration};
        EXPECT_EQ(can_close(ad), row.closes) << row.duration << " " << row.shown_for;
        EXPECT_NEAR(seconds_to_close(ad), row.left, 1e-9);
    }
}

TEST(AdScreens, AShownBannerIsAStripOnBlackAtTheTopThatSwallowsTaps) {
    Game g("render_Taps");
    ASSERT_TRUE(g.ok()) << g.error();
    tq::SimulatedAdNetwork& ads = g.session().ads();
    Offscreen out(1080, 1920);
    tq::GameView view(g.session(), out.renderer(), settings());
    view.set_sizes(1080, 1920, 1080, 1920);
    ads.create_banner("strip", tq::BannerPosition::top_center);
    view.draw();
    // The same pixel is read again once the banner shows, so its turn from background to black is
    // due to the strip alone.
    EXPECT_TRUE(near(out.at(20, 75), hex(0x204060))) << "a banner not shown is not drawn";

    ads.show_banner("strip");
    view.draw();
    EXPECT_TRUE(near(out.at(20, 75), hex(0x000000))) << "the strip's edge is opaque black";
    EXPECT_GT(out.at(540, 120).luma(), 200) << "the banner card sits in the middle";
    EXPECT_TRUE(near(out.at(540, 300), hex(0x204060))) << "the game below is untouched";

    // Moves a working button under the banner. Without it there would be nothing there to tap, and
    // an empty list would not show that the strip takes the click.
    g.object("play").transform().position = {540, 75};
    view.handle(pointer_event(Pointer{Pointer::mouse, 540, 75}, true));
    view.handle(pointer_event(Pointer{Pointer::mouse, 540, 75}, false));
    g.frame();
    EXPECT_TRUE(g.taps().empty());
}

// ------------------------------------------------------------ animation player

// Tracks of render_Anim's "mover" (x 100, y 500, art ui/ad_card.svg), played
// from game time 0 and read at chosen times.
enum class Read { x, y, scale, rot, opacity };

// The scale is read from its x component only, so a test of it says nothing about y.
float read(const tq::SceneObject& o, Read r) {
    const tq::Transform& t = o.transform();
    switch (r) {
        case Read::x: return t.position.x;
        case Read::y: return t.position.y;
        case Read::scale: return t.scale.x;
        case Read::rot: return t.rotation;
        case Read::opacity: return t.opacity;
    }
    return 0;
}

TEST(AnimationPlayer, TweensHoldTheirValuesAtStartHalfAndEnd) {
    const struct {
        const char* param;
        Read prop;
        // Times count from the start of the game, not from the previous entry, so they must rise.
        // In "smooth", 0.25 s is an eighth of a 2 s track, and the cubic ease gives 100 * 4 *
        // 0.125³, about 0.78.
        std::vector<std::pair<double, float>> at;  // game seconds -> value
    } table[] = {
        {"slide", Read::x, {{0, 100}, {0.5, 200}, {1, 300}, {4, 300}}},
        {"smooth", Read::y, {{0, 0}, {0.25, 100 * 4 * 0.125f * 0.125f * 0.125f}, {1, 50}, {2, 100}}},
        // Relative, after a delay: from where the object is when it starts.
        {"nudge", Read::x, {{0.5, 100}, {1, 100}, {1.25, 70}, {1.5, 40}, {3, 40}}},
        // Yoyo, twice: out and back, and it ends where it began.
        {"pulse", Read::scale, {{0, 1}, {0.5, 1.5}, {1, 2}, {1.5, 1.5}, {2, 1}, {9, 1}}},
        // Repeated without yoyo: starts over each time, ends at the end.
        {"spin", Read::rot, {{0.5, 45}, {1.5, 45}, {2.75, 67.5}, {3, 90}, {9, 90}}},
        {"fade", Read::opacity, {{0, 1}, {0.5, 0.5}, {1, 0}}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.param);
        Game g("render_Anim");
        ASSERT_TRUE(g.ok()) << g.error();
        tq::SceneObject& o = g.object("mover");
        // No frame has run yet, so the tracks start at game time 0 and the table's times can be
        // used as they are.
        o.animator()->set_bool(row.param, true);
        for (auto [t, v] : row.at) {
            // Takes the moment to show, not a step. The late entries, such as 9 s, check that a
            // finished track holds its last value.
            o.animator()->advance(t);
            EXPECT_NEAR(read(o, row.prop), v, 1e-3) << "at " << t << " s";
        }
    }
}

TEST(AnimationPlayer, ClearingAParameterPlaysItsOwnTracksFromWhereTheObjectIs) {
    Game g("render_Anim");
    ASSERT_TRUE(g.ok()) << g.error();
    tq::SceneObject& o = g.object("mover");
    o.animator()->set_bool("fade", true);
    // Moves only the animation; the engine's clock has not stepped yet.
    o.animator()->advance(0.5);
    EXPECT_NEAR(o.transform().opacity, 0.5, 1e-3);
    // set_bool() starts tracks at the engine's time, so the clock has to catch up first. Otherwise
    // the fade in would count from 0 and be half done at 0.5 s.
    g.run_to(0.5);  // the clear happens at game time 0.5
    o.animator()->set_bool("fade", false);
    o.animator()->advance(0.5);
    EXPECT_NEAR(o.transform().opacity, 0.5, 1e-3) << "the fade back in starts where the fade out stopped";
    o.animator()->advance(1.0);
    // The way back runs from 0.5 to 1 over one second starting at 0.5 s, so at 1.0 s it is
    // halfway: 0.75.
    EXPECT_NEAR(o.transform().opacity, 0.75, 1e-3);
    o.animator()->advance(1.5);
    EXPECT_NEAR(o.transform().opacity, 1.0, 1e-3);
}

TEST(AnimationPlayer, ArtSwapsAndFramesChangeTheArtOnTime) {
    const std::string card = "ui/ad_card.svg", close = "ui/ad_close.svg";
    const struct {
        const char* param;
        // Times are chosen on either side of a change rather than on it. For "flip" the changes
        // fall at 0.25 and 0.5 s, so 0.1, 0.3 and 0.6 each land inside a different frame, and 5 is
        // long after the end.
        std::vector<std::pair<double, std::string>> at;
    } table[] = {
        {"swap", {{0.4, card}, {0.6, close}, {5, close}}},
        // Three frames of 0.25 s, not looping: the last one stays.
        {"flip", {{0.1, close}, {0.3, card}, {0.6, close}, {5, close}}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.param);
        Game g("render_Anim");
        ASSERT_TRUE(g.ok()) << g.error();
        tq::SceneObject& o = g.object("mover");
        o.animator()->set_bool(row.param, true);
        for (const auto& [t, art] : row.at) {
            o.animator()->advance(t);
            EXPECT_EQ(o.art, art) << "at " << t << " s";
        }
    }
}

}  // namespace
