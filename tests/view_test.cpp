// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The view the core builds each frame: what is listed, in what order, where
// and how opaque, for scenes played to chosen times; and a real pointer tap
// at the centre the view gives a button reaches that button.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/game_view.hpp"
#include "engine/view.hpp"
#include "session/ad_screens.hpp"
#include "support/headless.hpp"

namespace {

class Played {
public:
    explicit Played(const std::string& scene, std::vector<std::string> choose = {}, bool autoplay = false) {
        tq::RunOptions o = tqtest::headless_options(scene);
        o.mode = tq::RunOptions::Mode::screenshot;
        o.choose = std::move(choose);
        o.autoplay = autoplay;
        status_ = session_.open(o, nullptr, false);
    }
    bool ok() const { return status_.ok(); }
    tq::Session& session() { return session_; }
    void run_to(double t) {
        while (session_.engine().game_time() < t - 1e-9 && session_.frame(dt)) {
        }
    }
    const tq::View& view() {
        view_.build(session_.engine(), session_.ad_screens());
        return view_;
    }
    static constexpr std::int64_t dt = 1'000'000'000 / 60 + 1;

private:
    tq::Session session_;
    tq::Status status_;
    tq::View view_;
};

// One expected item: what it draws, of which object, where, how big, how opaque.
struct Expect {
    tq::ViewKind kind;
    const char* object;
    float x, y, w, h;
    float opacity = 1;
    tq::ViewLook look = tq::ViewLook::normal;
};

void expect_items(const tq::View& v, const std::vector<Expect>& want, const std::string& where) {
    const auto& items = v.items();
    ASSERT_EQ(items.size(), want.size()) << where;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const tq::ViewItem& it = items[i];
        const Expect& e = want[i];
        SCOPED_TRACE(where + ", item " + std::to_string(i) + " (" + e.object + ")");
        EXPECT_EQ(it.kind, e.kind);
        EXPECT_EQ(it.object, e.object);
        EXPECT_NEAR(it.x, e.x, 0.05);
        EXPECT_NEAR(it.y, e.y, 0.05);
        EXPECT_NEAR(it.w, e.w, 0.05);
        EXPECT_NEAR(it.h, e.h, 0.05);
        EXPECT_NEAR(it.opacity, e.opacity, 0.005);
        EXPECT_EQ(it.look, e.look);
    }
}

const tq::ViewItem* find(const tq::View& v, std::string_view object, tq::ViewKind kind) {
    for (const auto& it : v.items())
        if (it.object == object && it.kind == kind) return &it;
    return nullptr;
}

constexpr auto art = tq::ViewKind::art;
constexpr auto text = tq::ViewKind::text;
constexpr auto rect = tq::ViewKind::rect;

// Level 1 from its start: the curtain (darkImg) over everything, fading,
// gone; then the choice panel over the scene, in z order, ties in file order.
TEST(View, Level1AtChosenTimesListsWhatIsShownInDrawOrder) {
    const std::vector<Expect> scene = {
        {art, "background", 540, 960, 1560, 2640}, {art, "doorClosed", 800, 1022, 360, 624},
        {art, "player", 380, 1112, 264, 528},      {art, "dots", 540, 240, 72, 72},
        {art, "homeBtn", 100, 240, 120, 120},      {art, "soundBtn", 980, 240, 120, 120},
        {art, "settingsBtn", 820, 240, 120, 120},
    };
    auto with = [&](std::vector<Expect> more) {
        std::vector<Expect> all = scene;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const struct {
        double at;
        std::vector<Expect> items;
    } table[] = {
        {0.0, with({{rect, "darkImg", 540, 960, 1080, 1920, 1.0f}})},
        {0.6, with({{rect, "darkImg", 540, 960, 1080, 1920, 0.289f}})},
        {1.5, scene},
        {4.0, with({{art, "btnPanelFrame", 540, 1640, 1040, 420},
                    {art, "btnPanelTag", 540, 1436, 260, 76},
                    {art, "btnBomb", 355, 1700, 300, 200},
                    {art, "btnDrill", 725, 1700, 300, 200},
                    {text, "btnPanelLevel", 540, 1436, 0, 0},
                    {text, "btnPanelQuestion", 540, 1522, 0, 0},
                    {art, "btnBombBadge", 355, 1666, 108, 108},
                    {art, "btnDrillBadge", 725, 1666, 108, 108},
                    {art, "btnBombIcon", 355, 1664, 84, 84},
                    {text, "btnBombLabel", 355, 1754, 0, 0},
                    {art, "btnDrillIcon", 725, 1664, 84, 84},
                    {text, "btnDrillLabel", 725, 1754, 0, 0}})},
    };
    for (const auto& row : table) {
        Played p("Level1");
        ASSERT_TRUE(p.ok());
        p.run_to(row.at);
        expect_items(p.view(), row.items, "Level1 at " + std::to_string(row.at));
    }
}

// A held button and everything on it shrink towards its centre and darken;
// a disabled one goes grey; its art, text and icon all say so.
TEST(View, AButtonsLookAndPlacementFollowItsState) {
    Played p("Level1");
    ASSERT_TRUE(p.ok());
    p.run_to(4.0);
    tq::SceneObject* bomb = p.session().engine().find_object("btnBomb");
    ASSERT_TRUE(bomb && bomb->button);
    bomb->button->pressed = true;
    const tq::View& v = p.view();
    const tq::ViewItem* face = find(v, "btnBomb", art);
    const tq::ViewItem* icon = find(v, "btnBombIcon", art);
    ASSERT_TRUE(face && icon);
    EXPECT_EQ(face->look, tq::ViewLook::pressed);
    EXPECT_EQ(icon->look, tq::ViewLook::pressed);
    EXPECT_NEAR(face->w, 300 * 0.94f, 0.01);
    EXPECT_NEAR(icon->y, 1700 + (1664 - 1700) * 0.94f, 0.01) << "the icon moves towards the button's centre";
    EXPECT_TRUE(face->on_button && icon->on_button);
    EXPECT_FALSE(find(v, "background", art)->on_button);

    bomb->button->pressed = false;
    bomb->button->enabled = false;
    const tq::View& grey = p.view();
    EXPECT_EQ(find(grey, "btnBombLabel", text)->look, tq::ViewLook::disabled);
    EXPECT_EQ(find(grey, "btnBombIcon", art)->look, tq::ViewLook::disabled);
    EXPECT_NEAR(find(grey, "btnBomb", art)->w, 300, 0.01);
    EXPECT_EQ(find(grey, "btnDrill", art)->look, tq::ViewLook::normal);
}

// The ad card comes last, over the whole screen, and shows the game state of
// its close button: the faint X, then the working close button.
// The ad screens' words are the player's language's, as every other text.
TEST(View, TheAdScreensSpeakThePlayersLanguage) {
    struct Case {
        const char* lang;
        std::vector<std::string> words;
    };
    for (const Case& c : {Case{"en", {"Ad", "Simulated banner", "Advertisement", "Interstitial ad"}},
                          Case{"fr", {"Pub", "Bannière simulée", "Publicité", "Pub plein écran"}},
                          Case{"ja", {"広告", "テスト用バナー", "全画面広告", "閉じるとゲームに戻ります"}}}) {
        SCOPED_TRACE(c.lang);
        tq::RunOptions o = tqtest::headless_options("render_Taps");
        o.mode = tq::RunOptions::Mode::screenshot;
        o.lang = c.lang;
        tq::Session session;
        ASSERT_TRUE(session.open(o, nullptr, false).ok());
        tq::SimulatedAdNetwork& ads = session.ads();
        ads.create_banner("strip", tq::BannerPosition::bottom_center);
        ads.show_banner("strip");
        ads.load_interstitial("card");
        ads.advance_real_time(1.5);
        ads.show_interstitial("card");
        tq::View v;
        v.build(session.engine(), session.ad_screens());
        std::vector<std::string> shown;
        for (const auto& it : v.items())
            if (it.kind == tq::ViewKind::text && it.layer != tq::ViewLayer::scene) shown.emplace_back(it.text);
        for (const std::string& w : c.words)
            EXPECT_NE(std::find(shown.begin(), shown.end(), w), shown.end()) << w << " is not on the ad screens";
    }
}

TEST(View, TheAdCardComesLastAndShowsWhetherItCanBeClosed) {
    Played p("render_Taps");
    ASSERT_TRUE(p.ok());
    tq::SimulatedAdNetwork& ads = p.session().ads();
    ads.create_banner("strip", tq::BannerPosition::bottom_center);
    ads.show_banner("strip");
    ads.load_interstitial("card");
    ads.advance_real_time(1.5);
    ads.show_interstitial("card");
    ASSERT_TRUE(ads.current_ad());

    auto layers = [](const tq::View& v) {
        std::string s;
        for (const auto& it : v.items()) s += char('0' + int(it.layer));
        return s;
    };
    const tq::View& v = p.view();
    const std::string order = layers(v);
    // Scene items, then the banner's five, then the card's: never mixed.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << order;
    EXPECT_EQ(std::count(order.begin(), order.end(), '1'), 5);
    const auto card = std::find_if(v.items().begin(), v.items().end(),
                                   [](const tq::ViewItem& it) { return it.layer == tq::ViewLayer::ad_card; });
    ASSERT_NE(card, v.items().end());
    EXPECT_TRUE(tq::View::covers_screen(*card)) << "the card's ground hides the game";
    const tq::ViewItem* banner = &*(card - 5);
    EXPECT_NEAR(banner->y, 1920 - 75, 0.01) << "a bottom banner strip";
    EXPECT_TRUE(tq::adscreen::on_banner(tq::ad_screens(ads), tq::Vec2{540, 1900}));
    // The session's notice goes over the banner and under the card: a plate and its words.
    tq::View noticed;
    noticed.build(p.session().engine(), p.session().ad_screens(), "Can't save progress");
    const std::string with_notice = layers(noticed);
    EXPECT_TRUE(std::is_sorted(with_notice.begin(), with_notice.end())) << with_notice;
    EXPECT_EQ(with_notice.size(), order.size() + 2);
    const auto words = std::find_if(noticed.items().begin(), noticed.items().end(),
                                    [](const tq::ViewItem& it) { return it.layer == tq::ViewLayer::notice; }) + 1;
    EXPECT_EQ(words->text, "Can't save progress");

    const tq::adscreen::Box box = tq::adscreen::close_box;
    const tq::ViewItem& last = v.items().back();
    EXPECT_EQ(last.kind, rect) << "the X is two faint bars until it works";
    EXPECT_NEAR(std::fabs(last.rotation), 45, 0.01);
    EXPECT_NEAR(last.x, box.x + box.w / 2, 0.01);

    ads.advance_real_time(2.1);
    p.session().frame(Played::dt);
    const tq::View& later = p.view();
    EXPECT_EQ(later.items().back().kind, art);
    EXPECT_EQ(later.items().back().art, "ui/ad_close.svg");
    EXPECT_EQ(later.items().back().look, tq::ViewLook::normal);
    EXPECT_EQ(later.items().size(), order.size() - 1) << "one close button for the two bars";
}

// A rewarded card counts the seconds to its close button in a text of the view.
TEST(View, ARewardedCardCountsDownInTheView) {
    Played p("render_Taps");
    ASSERT_TRUE(p.ok());
    tq::SimulatedAdNetwork& ads = p.session().ads();
    ads.load_rewarded("prize");
    ads.advance_real_time(1.5);
    ads.show_rewarded("prize");
    ASSERT_TRUE(ads.current_ad());
    for (const auto& [after, shown] : std::vector<std::pair<double, std::string>>{{0.0, "2"}, {0.5, "2"}, {0.6, "1"}}) {
        ads.advance_real_time(after);
        const tq::ViewItem& last = p.view().items().back();
        EXPECT_EQ(last.kind, text);
        EXPECT_EQ(last.text, shown) << "after " << after << " s more";
        EXPECT_NEAR(last.x, tq::adscreen::close_box.x + tq::adscreen::close_box.w / 2, 0.01);
    }
}

// On a screen of another shape than the backdrop, the strips after it
// continue its edge: together with it they cover the whole output, and
// none covers another or more of the backdrop than a few design pixels
// along its edge (which hides a raster's soft edge);
// each stretches the picture's edge (a thin part at the picture's side that
// faces it, mirrored with the picture) in the axis it reaches out along, and
// shows the picture as the backdrop does in the other. A backdrop that
// covers the output has none.
TEST(View, ABackdropShortOfTheOutputIsContinuedByStripsOfItsEdge) {
    Played p("Level1");
    ASSERT_TRUE(p.ok());
    p.run_to(3.0);
    const struct {
        int w, h;
        bool mirrored;
    } screens[] = {{1920, 1080, false}, {1024, 768, false}, {720, 1680, false}, {1080, 2520, true},
                   {1024, 768, true},   {1080, 1920, false}, {1080, 1900, false}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h) + (screen.mirrored ? " mirrored" : ""));
        p.session().engine().find_object("background")->transform().scale.x = screen.mirrored ? -1.0f : 1.0f;
        p.session().set_window_size(screen.w, screen.h);
        p.session().frame(Played::dt);
        const tq::View& v = p.view();
        const tq::DesignRect out = p.session().engine().layout().visible;
        const auto& items = v.items();
        auto backdrop = std::find_if(items.begin(), items.end(), [](const tq::ViewItem& it) {
            return it.object == "background" && it.kind == art;
        });
        ASSERT_NE(backdrop, items.end());
        const tq::ViewItem& b = *backdrop;
        EXPECT_EQ(b.whole_w, 0);
        EXPECT_EQ(b.flip_x, screen.mirrored);
        const tq::DesignRect art_box{b.x - b.w / 2, b.y - b.h / 2, b.x + b.w / 2, b.y + b.h / 2};
        std::vector<tq::ViewItem> strips;
        for (auto it = backdrop + 1; it != items.end() && it->whole_w > 0; ++it) strips.push_back(*it);
        for (const tq::ViewItem& it : items) EXPECT_TRUE(it.object == "background" || it.whole_w == 0) << it.object;
        const bool covers =
            art_box.x0 <= out.x0 && art_box.y0 <= out.y0 && art_box.x1 >= out.x1 && art_box.y1 >= out.y1;
        if (covers) {
            EXPECT_TRUE(strips.empty());
            continue;
        }
        ASSERT_FALSE(strips.empty());
        auto box = [](const tq::ViewItem& it) {
            return tq::DesignRect{it.x - it.w / 2, it.y - it.h / 2, it.x + it.w / 2, it.y + it.h / 2};
        };
        // One axis of a strip: before the art, along it, or after it.
        auto axis = [&](float lo, float hi, float art_lo, float art_hi, float out_lo, float out_hi, float p0,
                        float p1, bool mirrored, const char* name) {
            SCOPED_TRACE(name);
            if (mirrored) std::swap(p0, p1), p0 = 1 - p0, p1 = 1 - p1;
            const float thin = 1.5f / (art_hi - art_lo);
            if (lo == art_lo && hi == art_hi) {
                EXPECT_EQ(p0, 0);
                EXPECT_EQ(p1, 1);
                return 0;
            }
            EXPECT_GT(p1, p0);
            if (hi <= art_lo + 4.01f) {
                EXPECT_LE(lo, out_lo);
                EXPECT_EQ(p0, 0);
                EXPECT_LE(p1, thin);
            } else {
                EXPECT_GE(lo, art_hi - 4.01f);
                EXPECT_GE(hi, out_hi);
                EXPECT_EQ(p1, 1);
                EXPECT_GE(p0, 1 - thin);
            }
            EXPECT_LE(hi - lo, out_hi - out_lo + 10);
            return 1;
        };
        for (const tq::ViewItem& st : strips) {
            EXPECT_EQ(st.art, b.art);
            EXPECT_EQ(st.id, b.id);
            EXPECT_EQ(st.whole_w, b.w);
            EXPECT_EQ(st.whole_h, b.h);
            const tq::DesignRect r = box(st);
            const int outward = axis(r.x0, r.x1, art_box.x0, art_box.x1, out.x0, out.x1, st.part_x0, st.part_x1,
                                     st.flip_x, "across") +
                                axis(r.y0, r.y1, art_box.y0, art_box.y1, out.y0, out.y1, st.part_y0, st.part_y1,
                                     st.flip_y, "down");
            EXPECT_GE(outward, 1);
        }
        // Every point of the output is under the backdrop or a strip, and
        // under no two strips; a strip's points under the backdrop are
        // within a few design pixels of its edge.
        auto inside = [](const tq::DesignRect& r, float x, float y) {
            return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
        };
        tq::DesignRect hair{art_box.x0 + 4.01f, art_box.y0 + 4.01f, art_box.x1 - 4.01f, art_box.y1 - 4.01f};
        int holes = 0, doubled = 0, over_art = 0;
        for (float y = out.y0 + 0.25f; y < out.y1; y += 5)
            for (float x = out.x0 + 0.25f; x < out.x1; x += 5) {
                int n = 0;
                for (const tq::ViewItem& st : strips) n += inside(box(st), x, y);
                if (n > 1) ++doubled;
                if (n > 0 && inside(hair, x, y)) ++over_art;
                if (n == 0 && !inside(art_box, x, y)) ++holes;
            }
        EXPECT_EQ(holes, 0);
        EXPECT_EQ(doubled, 0);
        EXPECT_EQ(over_art, 0);
    }
}

// The digest tells whether a frame's list differs from the last: over the
// whole autoplay, two frames in a row have the same digest exactly when
// every field of every item (words and art by their content) is the same.
// Frames that change and frames that stand still both occur.
TEST(View, TheDigestChangesExactlyWhenTheListDoes) {
    struct Copy {
        tq::ViewItem item;
        std::string art, text, object;
    };
    auto same = [](const Copy& a, const Copy& b) {
        const tq::ViewItem &x = a.item, &y = b.item;
        return x.kind == y.kind && x.look == y.look && x.layer == y.layer && x.flip_x == y.flip_x &&
               x.flip_y == y.flip_y && x.bold == y.bold && x.on_button == y.on_button && x.x == y.x && x.y == y.y &&
               x.w == y.w && x.h == y.h && x.scale_x == y.scale_x && x.scale_y == y.scale_y &&
               x.rotation == y.rotation && x.opacity == y.opacity && x.shade.r == y.shade.r && x.shade.g == y.shade.g &&
               x.shade.b == y.shade.b && x.shade.a == y.shade.a && x.text_size == y.text_size &&
               x.stretch == y.stretch && x.icon_size == y.icon_size && x.line == y.line &&
               x.part_x0 == y.part_x0 && x.part_y0 == y.part_y0 && x.part_x1 == y.part_x1 &&
               x.part_y1 == y.part_y1 && x.whole_w == y.whole_w && x.whole_h == y.whole_h && x.id == y.id && a.art == b.art &&
               a.text == b.text && a.object == b.object;
    };
    Played p("Boot", {}, true);
    ASSERT_TRUE(p.ok());
    std::vector<Copy> last;
    std::uint64_t last_digest = 0;
    tq::Color last_bg;
    int changed = 0, still = 0;
    for (int frame = 0; frame < 60 * 400 && p.session().frame(Played::dt); ++frame) {
        const tq::View& v = p.view();
        std::vector<Copy> now;
        for (const tq::ViewItem& it : v.items())
            now.push_back(Copy{it, std::string(it.art), std::string(it.text), std::string(it.object)});
        const tq::Color bg = v.background();
        const bool equal = frame > 0 && now.size() == last.size() && bg.r == last_bg.r && bg.g == last_bg.g &&
                           bg.b == last_bg.b && bg.a == last_bg.a &&
                           std::equal(now.begin(), now.end(), last.begin(), same);
        if (frame > 0) {
            ASSERT_EQ(v.digest() == last_digest, equal) << "frame " << frame << " of " << p.session().engine().scene_name();
            (equal ? still : changed)++;
        }
        last = std::move(now);
        last_digest = v.digest();
        last_bg = bg;
    }
    EXPECT_GT(changed, 100);
    EXPECT_GT(still, 100);
}

// A real pointer press and release, sent in window units through a
// letterboxed, high-density output, at the centre the view gives a button,
// reach that button; just outside the box the view draws, they do not.
TEST(View, ATapLandsWhereTheViewDrawsTheButton) {
    Played p("Level1");
    ASSERT_TRUE(p.ok());
    p.run_to(4.0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 900, 1200, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(sdl);
    {
        tq::GameView gv(p.session(), sdl, tq::Renderer::Settings{std::string(TQ_SOURCE_DIR) + "/assets"});
        gv.set_sizes(450, 600, 900, 1200);  // two output pixels per window unit, bars left and right
        gv.draw();
        const tq::ViewItem drill = *find(gv.renderer().view(), "btnDrill", art);
        const tq::Letterbox& lb = gv.letterbox();
        auto click = [&](float dx, float dy) {
            const tq::Vec2 out = lb.to_output(tq::Vec2{drill.x + dx, drill.y + dy});
            SDL_Event ev{};
            ev.type = SDL_MOUSEBUTTONDOWN;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.x = static_cast<int>(std::lround(out.x / 2));
            ev.button.y = static_cast<int>(std::lround(out.y / 2));
            gv.handle(ev);
            gv.draw();
            const bool held = find(gv.renderer().view(), "btnDrill", art)->look == tq::ViewLook::pressed;
            ev.type = SDL_MOUSEBUTTONUP;
            gv.handle(ev);
            p.session().frame(Played::dt);
            return held;
        };
        auto taps = [&] {
            int n = 0;
            for (const auto& l : p.session().trace().recorded())
                if (l.value("ev", "") == "tap" && l.value("obj", "") == "btnDrill") ++n;
            return n;
        };
        EXPECT_FALSE(click(drill.w / 2 + 8, 0)) << "right of the drawn box";
        EXPECT_EQ(taps(), 0);
        EXPECT_TRUE(click(0, 0)) << "drawn pressed while held";
        EXPECT_EQ(taps(), 1);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

}  // namespace
