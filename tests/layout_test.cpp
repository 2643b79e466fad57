// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every choice a player can read, checked on frames the real renderer draws:
// for each panel of each level, in every language, at several window sizes,
// the label's ink sits
// inside its plate with room to spare and clear of the icon; the label reads
// against the plate (WCAG 2.1: 4.5:1) and the plate against what is around it
// (non-text: 3:1); and no two choices of a panel show the same icon.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "frontend/renderer.hpp"
#include "engine/view.hpp"
#include "session/ad_screens.hpp"
#include "services/text_catalog.hpp"
#include "support/headless.hpp"

namespace {

// Measures choices by difference: the Layout fixture runs a session until a panel is up, draws it,
// hides one kind of part, draws again, and takes the box of changed pixels as that part's ink.
// Plate rectangles come from the view instead, mapped through the same letterbox as the drawing.
// Parts are found by name suffix and hidden for the whole panel at once, so a test must show them
// again before the next picture that needs them. No session frame runs after SetUp, which keeps
// pictures comparable and the stored choice pointers valid. The banner test works on view geometry
// alone, with a session for each scene.
struct Px {
    int r = 0, g = 0, b = 0;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b; }
};

// WCAG 2.1 relative luminance and contrast ratio.
double channel(int c) {
    // Turns an 8-bit sRGB value into linear light between 0 and 1. Values up to 10 take the
    // straight part (10 / 255 = 0.039, giving about 0.003); 11 and above take the power curve.
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double luminance(Px p) { return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b); }
// The order of the arguments does not matter, since the lighter one is always put on top. White on
// black gives 1.05 / 0.05 = 21, and equal luminances give 1.
double contrast(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

// An off-screen picture in memory, drawn by SDL's software renderer, so its pixels can be read
// straight from the surface. It owns both the surface and the renderer.
class Frame {
public:
    Frame(int w, int h)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)),
          renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
    // The renderer goes first because it draws into the surface.
    ~Frame() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // A copy would hold the same two pointers and free them a second time.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    // Check this before using w(), h() or pixels(), which read the surface without a null test. A
    // renderer exists only if the surface was made, so one test covers both.
    bool ok() const { return renderer_; }
    SDL_Renderer* renderer() const { return renderer_; }
    int w() const { return surface_->w; }
    int h() const { return surface_->h; }
    std::vector<Px> pixels() const {
        std::vector<Px> out(static_cast<std::size_t>(w()) * h());
        for (int y = 0; y < h(); ++y) {
            // The pitch is the length of a row in bytes and may include padding, so the step down
            // to row y is made on a byte pointer before the cast to 32-bit pixels.
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
            for (int x = 0; x < w(); ++x) {
                Uint8 r, g, b;
                SDL_GetRGB(row[x], surface_->format, &r, &g, &b);
                out[static_cast<std::size_t>(y) * w() + x] = Px{r, g, b};
            }
        }
        return out;
    }

private:
    // Must stay declared before renderer_: members are initialised in declaration order, and the
    // renderer's initialiser reads this one.
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

struct Box {
    // Starts inside out, so the first add() sets both corners: after add(5, 7) the box is the
    // single pixel 5,7 - 5,7. add() moves both axes together, which is why empty() need look at x
    // alone.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < x0; }
    void add(int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
    bool inside(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
    // True unless at least `gap` blank pixels part the boxes on one axis. With gap 4, a box ending
    // at x = 10 is clear of one starting at 15 (14 < 15) but meets one starting at 14.
    bool meets(const Box& o, int gap) const {
        return !(x1 + gap < o.x0 || o.x1 + gap < x0 || y1 + gap < o.y0 || o.y1 + gap < y0);
    }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << "]";
}

// One panel of choices, shown and still.
struct Panel {
    std::string scene, panel;
    std::vector<std::string> before;  // winning choices that lead to it
    std::string lang = "en";
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing test.
void PrintTo(const Panel& p, std::ostream* os) { *os << p.scene << " " << p.panel << " in " << p.lang; }

// Derives the panels from the scene files, so a new level is covered without a change here. A
// solution of two choices A, B gives btnPanel with nothing before it, and btnPanel2 reached by
// choosing A.
std::vector<Panel> every_panel() {
    std::vector<Panel> out;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TQ_SOURCE_DIR) + "/assets/scenes")) {
        const std::string name = e.path().stem().string();
        if (!e.is_regular_file() || name.rfind("Level", 0) != 0) continue;
        nlohmann::json doc = nlohmann::json::parse(std::ifstream(e.path()));
        std::vector<std::string> solution = doc.value("solution", std::vector<std::string>{});
        out.push_back({name, "btnPanel", {}});
        if (solution.size() > 1) out.push_back({name, "btnPanel2", {solution[0]}});
    }
    // Directory order is unspecified, so the list is sorted to keep the test order stable. The
    // number is compared as a number, putting Level2 before Level10; std::stoi throws if no digits
    // follow "Level".
    std::sort(out.begin(), out.end(), [](const Panel& a, const Panel& b) {
        return std::make_pair(std::stoi(a.scene.substr(5)), a.panel) < std::make_pair(std::stoi(b.scene.substr(5)), b.panel);
    });
    return out;
}

// Each panel in each shipped language.
std::vector<Panel> every_panel_in_every_language() {
    std::vector<Panel> out;
    for (const tq::Language& l : tq::shipped_languages())
        for (Panel p : every_panel()) {
            p.lang = l.code;
            out.push_back(std::move(p));
        }
    return out;
}

// A file that cannot be opened gives an empty string, so two unreadable icons would count as the
// same picture.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Layout : public testing::TestWithParam<Panel> {
protected:
    // Leaves the panel shown, still and free of ads, with its buttons in choices_. A failed ASSERT
    // here keeps GoogleTest from running the test body.
    void SetUp() override {
        const Panel& p = GetParam();
        tq::RunOptions o = tqtest::headless_options(p.scene);
        o.mode = tq::RunOptions::Mode::screenshot;
        o.choose = p.before;
        o.seconds = 60;
        o.lang = p.lang;
        ASSERT_TRUE(session_.open(o, nullptr, false).ok());
        // Until the panel is up, and a moment more for it to settle.
        for (int i = 0; i < 60 * 40 && !shown(); ++i) ASSERT_TRUE(session_.frame(dt));
        // The loop above gives up after 2400 frames, about 40 seconds of session time, so this
        // tells a panel that appeared from a wait that ran out.
        ASSERT_TRUE(shown()) << p.panel << " never shows";
        // Game time stands still under a full-screen ad: the panel is read once it has gone.
        const double t = session_.engine().game_time() + 0.5;
        // Both conditions are needed: half a second of game time must pass, and no ad may be left
        // on screen. The frame count bounds the wait, because game time alone might not advance.
        for (int i = 0; i < 60 * 40 && (session_.engine().game_time() < t || session_.ads().current_ad()); ++i)
            ASSERT_TRUE(session_.frame(dt));
        tq::SceneObject* panel = session_.engine().find_object(p.panel);
        // Choices are the buttons directly under the panel; one nested deeper is not counted.
        for (const auto& o : session_.engine().objects())
            if (o->button && o->parent() == panel) choices_.push_back(o.get());
        ASSERT_GE(choices_.size(), 2u);
    }
    bool shown() {
        tq::SceneObject* o = session_.engine().find_object(GetParam().panel);
        return o && o->active_in_hierarchy();
    }
    // Relies on the scenes' naming: the label of btnBomb is btnBombLabel. The search covers the
    // whole engine rather than the choice's children, and callers must expect null.
    tq::SceneObject* part(const tq::SceneObject* choice, const char* suffix) {
        return session_.engine().find_object(std::string(choice->name()) + suffix);
    }
    // Switches one kind of part for the whole panel. A choice without such a part is skipped, so
    // "Badge" can be passed even where there is none.
    void show(const char* suffix, bool on) {
        for (tq::SceneObject* c : choices_)
            for (const char* s : {suffix})
                if (tq::SceneObject* o = part(c, s)) o->set_active_quiet(on);
    }
    // A frame as the renderer draws it once every picture it asked for is ready.
    std::vector<Px> render(Frame& f, tq::Renderer& r) {
        std::vector<Px> last;
        // Two equal frames in a row count as settled, so at least two are drawn. The session does
        // not advance here, so the scene stays put while pictures load. The first two rounds do
        // not wait; the other 48 wait 10 ms each, about half a second in total.
        for (int i = 0; i < 50; ++i) {
            r.draw(session_.engine(), session_.ad_screens(), tq::Letterbox::fit(f.w(), f.h()));
            // SDL may queue drawing commands; without the flush the surface could be read before
            // they have run.
            SDL_RenderFlush(f.renderer());
            std::vector<Px> now = f.pixels();
            if (now == last) return now;
            last = std::move(now);
            SDL_Delay(i < 2 ? 0 : 10);
        }
        ADD_FAILURE() << "the frame never settles";
        return last;
    }
    // The plate's rectangle in output pixels, from the view's placement.
    Box plate(const tq::SceneObject* choice, const tq::Letterbox& lb) {
        view_.build(session_.engine(), session_.ad_screens());
        for (const tq::ViewItem& it : view_.items())
            if (it.object == choice->name() && it.kind == tq::ViewKind::art) {
                // View items are placed by their centre, so half the size is taken off and added.
                // The -1 below makes the far edge inclusive: at scale 1, a centre of 100 and a
                // width of 40 give 80 to 119.
                const tq::Vec2 a = lb.to_output({it.x - it.w / 2, it.y - it.h / 2});
                const tq::Vec2 b = lb.to_output({it.x + it.w / 2, it.y + it.h / 2});
                return Box{int(std::lround(a.x)), int(std::lround(a.y)), int(std::lround(b.x)) - 1,
                           int(std::lround(b.y)) - 1};
            }
        ADD_FAILURE() << choice->name() << " has no plate art in the view";
        return {};
    }

    // A sixtieth of a second in nanoseconds, rounded up to 16,666,667, so 60 frames never fall
    // short of a full second.
    static constexpr std::int64_t dt = 1'000'000'000 / 60 + 1;
    tq::Session session_;
    tq::View view_;
    // Not owned: these point at objects held by the session's engine.
    std::vector<tq::SceneObject*> choices_;
};

// Pixels that differ between two frames, inside `in`.
Box changed(const std::vector<Px>& a, const std::vector<Px>& b, int w, const Box& in) {
    Box out;
    for (int y = std::max(0, in.y0); y <= in.y1; ++y)
        for (int x = std::max(0, in.x0); x <= in.x1 && x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // Stops reads below the last row, since `in` may reach past the frame; the loops
            // themselves clamp the other three sides.
            if (i >= a.size()) continue;
            const Px p = a[i], q = b[i];
            // Faint differences are ignored: a shift of 8 in each channel sums to 24 and does not
            // count, while 9 in each sums to 27 and does.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) out.add(x, y);
        }
    return out;
}

TEST_P(Layout, LabelsFitTheirPlatesClearOfTheIcon) {
    const struct {
        int w, h;
    } sizes[] = {{1080, 1920}, {720, 1280}, {360, 640}, {1280, 720}};
    for (auto s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Frame f(s.w, s.h);
        ASSERT_TRUE(f.ok());
        // Declared after the frame so that it is destroyed before the SDL renderer it was given.
        tq::Renderer r(f.renderer(), tq::Renderer::Settings{std::string(TQ_SOURCE_DIR) + "/assets"});
        const tq::Letterbox lb = tq::Letterbox::fit(s.w, s.h);
        const std::vector<Px> full = render(f, r);
        show("Label", false);
        const std::vector<Px> no_label = render(f, r);
        // Labels come back before the icons go, so each picture differs from the full one by a
        // single kind of part.
        show("Label", true);
        show("Icon", false);
        const std::vector<Px> no_icon = render(f, r);
        show("Icon", true);
        for (tq::SceneObject* c : choices_) {
            SCOPED_TRACE(std::string(c->name()));
            ASSERT_TRUE(part(c, "Label") && part(c, "Icon")) << "a choice has its label and icon as parts of its own";
            const Box plate_box = plate(c, lb);
            // Beyond the plate by less than half the gap between two plates.
            const int out = int(std::lround(20 * lb.sy));
            // Searching past the plate catches ink that spills over its edge. The margin has to
            // stay small because the neighbours' parts were hidden too, and their changes must not
            // be taken for this choice's.
            Box wide = plate_box;
            wide.x0 -= out, wide.y0 -= out, wide.x1 += out, wide.y1 += out;
            const Box label = changed(full, no_label, s.w, wide);
            const Box icon = changed(full, no_icon, s.w, wide);
            ASSERT_FALSE(label.empty()) << "the label is drawn";
            ASSERT_FALSE(icon.empty()) << "the icon is drawn";
            // Room to spare: 12 design pixels from every side of the plate.
            const int m = std::max(1, int(std::lround(12 * lb.sy)));
            // With m = 12, a plate from 100 to 299 leaves room from 112 to 287.
            const Box room{plate_box.x0 + m, plate_box.y0 + m, plate_box.x1 - m, plate_box.y1 - m};
            // Logged at one size only, so each choice is reported once per language. The +1s are
            // there because box edges are inclusive.
            if (s.w == 1080)
                std::printf("fill %s %s %s: label %.2f of the plate's width, %.2f of its height\n", GetParam().lang.c_str(),
                            GetParam().scene.c_str(), std::string(c->name()).c_str(),
                            (label.x1 - label.x0 + 1) / double(plate_box.x1 - plate_box.x0 + 1),
                            (label.y1 - label.y0 + 1) / double(plate_box.y1 - plate_box.y0 + 1));
            EXPECT_TRUE(label.inside(room)) << "label " << label << " plate " << plate_box;
            EXPECT_TRUE(icon.inside(room)) << "icon " << icon << " plate " << plate_box;
            EXPECT_FALSE(label.meets(icon, std::max(1, int(std::lround(4 * lb.sy)))))
                << "label " << label << " icon " << icon;
        }
    }
}

TEST_P(Layout, ChoicesReadAgainstTheirPlatesAndThePlatesAgainstTheirSurroundings) {
    Frame f(1080, 1920);
    ASSERT_TRUE(f.ok());
    tq::Renderer r(f.renderer(), tq::Renderer::Settings{std::string(TQ_SOURCE_DIR) + "/assets"});
    const tq::Letterbox lb = tq::Letterbox::fit(1080, 1920);
    const std::vector<Px> full = render(f, r);
    show("Label", false);
    const std::vector<Px> no_label = render(f, r);
    // The labels are still hidden here, so this picture has plates without label, icon or badge,
    // while no_label keeps whatever else lies behind the text.
    show("Icon", false);
    show("Badge", false);
    const std::vector<Px> bare = render(f, r);
    show("Label", true), show("Icon", true), show("Badge", true);
    for (tq::SceneObject* c : choices_) {
        const Box p = plate(c, lb);
        const Box label = changed(full, no_label, 1080, p);
        ASSERT_FALSE(label.empty()) << c->name();
        ASSERT_TRUE(part(c, "Label")->text);
        const tq::Color tc = part(c, "Label")->text->color;
        // The text's own colour is used rather than drawn pixels, whose smoothed edges blend into
        // the plate.
        const double text_l = luminance(Px{tc.r, tc.g, tc.b});
        // The label against the plate behind it: its worst 5 % of pixels.
        std::vector<double> behind;
        for (int y = label.y0; y <= label.y1; ++y)
            for (int x = label.x0; x <= label.x1; ++x) behind.push_back(contrast(text_l, luminance(no_label[y * 1080 + x])));
        std::sort(behind.begin(), behind.end());
        // Ratios are in ascending order, so with 2000 pixels this takes number 100 and passes over
        // the 100 lowest; a few stray pixels cannot decide the result.
        const double label_ratio = behind[behind.size() / 20];
        // The plate (bare, inset past its outline) against a ring around it.
        std::vector<double> face, ring;
        for (int y = p.y0 + 16; y <= p.y1 - 16; ++y)
            for (int x = p.x0 + 16; x <= p.x1 - 16; ++x) face.push_back(luminance(bare[y * 1080 + x]));
        for (int y = p.y0 - 20; y <= p.y1 + 20; ++y)
            for (int x = p.x0 - 20; x <= p.x1 + 20; ++x) {
                // Leaves a band from 7 to 20 pixels outside the plate, skipping the nearest 6 so
                // that its edge is not measured as surroundings.
                const bool out = x < p.x0 - 6 || x > p.x1 + 6 || y < p.y0 - 6 || y > p.y1 + 6;
                if (out && x >= 0 && y >= 0 && x < 1080 && y < 1920) ring.push_back(luminance(bare[y * 1080 + x]));
            }
        // Medians keep small details and highlights from swaying either side. The face must not be
        // empty, which takes a plate at least 33 pixels wide and high.
        std::nth_element(face.begin(), face.begin() + face.size() / 2, face.end());
        std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
        const double plate_ratio = contrast(face[face.size() / 2], ring[ring.size() / 2]);
        std::printf("contrast %s %s: label %.2f:1, plate %.2f:1\n", GetParam().scene.c_str(),
                    std::string(c->name()).c_str(), label_ratio, plate_ratio);
        EXPECT_GE(label_ratio, 4.5) << c->name();
        EXPECT_GE(plate_ratio, 3.0) << c->name();
    }
}

TEST_P(Layout, NoTwoChoicesOfAPanelShowTheSameIcon) {
    // Holds the contents of the picture files, not their names, so the same drawing saved under
    // two names is still caught.
    std::set<std::string> seen;
    for (tq::SceneObject* c : choices_) {
        tq::SceneObject* icon = part(c, "Icon");
        ASSERT_TRUE(icon) << c->name();
        EXPECT_EQ(icon->art, c->button->icon) << "the drawn icon is the button's";
        const std::string art = file_text(std::string(TQ_SOURCE_DIR) + "/assets/art/" + icon->art);
        EXPECT_TRUE(seen.insert(art).second) << c->name() << " shows the same picture as another choice";
    }
}

// A shown banner takes the taps on its strip: the corner controls and the
// progress sit below it, in the menu and in every level.
TEST(Hud, ClearOfTheBannerStrip) {
    const tq::adscreen::Box strip = tq::adscreen::banner_strip(tq::BannerPosition::top_center);
    std::vector<std::string> scenes{"Menu"};
    // A level with two panels is listed twice by every_panel(); keeping only btnPanel takes each
    // level once.
    for (const Panel& p : every_panel())
        if (p.panel == "btnPanel") scenes.push_back(p.scene);
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        tq::RunOptions o = tqtest::headless_options(scene);
        o.mode = tq::RunOptions::Mode::screenshot;
        tq::Session s;
        ASSERT_TRUE(s.open(o, nullptr, false).ok());
        for (int i = 0; i < 120; ++i) s.frame(1'000'000'000 / 60 + 1);
        // The banner is put up after two seconds of frames, and the view is built straight away
        // with no frame in between.
        s.ads().create_banner("strip", tq::BannerPosition::top_center);
        s.ads().show_banner("strip");
        tq::View v;
        v.build(s.engine(), s.ad_screens());
        int hud = 0;
        for (const tq::ViewItem& it : v.items()) {
            const std::string name(it.object);
            if (name != "homeBtn" && name != "soundBtn" && name != "dots" && name != "dotAnim" &&
                name.rfind("dotAnimStage", 0) != 0 && name.rfind("dotsStage", 0) != 0)
                continue;
            // Counted so that a renamed or absent control fails the test below instead of passing
            // because nothing was checked.
            ++hud;
            // y grows downwards, so this compares the item's top edge with the strip's bottom
            // edge; touching it is already a failure.
            EXPECT_GT(it.y - it.h / 2, strip.y + strip.h) << name << " reaches into the banner strip";
        }
        EXPECT_GE(hud, scene == "Menu" ? 1 : 3) << "the sound button, and in a level Home and the progress too";
        // A tap on each corner button reaches the game, not the banner.
        for (const char* b : {"homeBtn", "soundBtn"}) {
            tq::SceneObject* o = s.engine().find_object(b);
            // A scene need not have both buttons, so an absent one is passed over; the count above
            // has already checked that enough controls are there.
            if (!o) continue;
            const tq::Vec2 c = o->world().position;
            EXPECT_FALSE(tq::adscreen::on_banner(tq::ad_screens(s.ads()), c)) << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, Layout, testing::ValuesIn(every_panel_in_every_language()),
                         [](const testing::TestParamInfo<Panel>& i) {
                             std::string lang = i.param.lang;
                             // GoogleTest names may hold only letters, digits and underscores, so
                             // a code such as pt-BR becomes pt_BR. Scene, panel and language
                             // together keep the names unique, which GoogleTest also requires.
                             std::replace(lang.begin(), lang.end(), '-', '_');
                             return i.param.scene + "_" + i.param.panel + "_" + lang;
                         });

}  // namespace
