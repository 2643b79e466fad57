// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What a port to a platform reached only through SDL (Android) relies on:
// every asset read goes through the one asset interface, SDL_RWops serves it
// as plain files do, the window's preferences path from SDL_GetPrefPath is
// the file the game has always used, and a lost graphics context or a
// low-memory warning is survived.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>

#include "frontend/game_view.hpp"
#include "frontend/sdl_platform.hpp"
#include "services/assets.hpp"
#include "services/prefs.hpp"
#include "support/headless.hpp"

namespace {

namespace fs = std::filesystem;

// Deletes whatever an earlier run left under the same tag before making the folder, so each test
// needs a tag of its own.
std::string temp_dir(const std::string& tag) {
    const fs::path d = fs::path(::testing::TempDir()) / ("tq-porting-" + tag);
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
}

// ---------------------------------------------------------------- asset sources

TEST(AssetSources, SdlRwopsAndPlainFilesReadTheSameAndRefuseTheSame) {
    const std::string dir = temp_dir("sources");
    std::string bytes(70000, '\0');  // longer than one read, with NULs in it
    // 7 and 256 share no factor, so the low byte of i * 7 runs through all 256 values before
    // repeating. The zero at every 256th position would expose a reader that treats the data as C
    // text.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(dir + "/blob.bin", std::ios::binary) << bytes;
    // Opening the stream for output creates the file, and with nothing written it stays at zero
    // bytes.
    std::ofstream(dir + "/empty.json", std::ios::binary);
    fs::create_directories(dir + "/folder.json");

    const tq::FileAssets files;
    const tq::SdlAssets sdl;
    // The casts give both entries one type, which the braced list needs before it can be looped
    // over.
    for (const tq::AssetSource* src : {static_cast<const tq::AssetSource*>(&files), static_cast<const tq::AssetSource*>(&sdl)}) {
        SCOPED_TRACE(src == &sdl ? "SDL_RWops" : "plain files");
        tq::Result<std::string> blob = src->read(dir + "/blob.bin");
        ASSERT_TRUE(blob.ok()) << blob.error().message;
        EXPECT_EQ(blob.value(), bytes);
        // A limit below the file size is no error: the read succeeds with the first 100 of the
        // 70000 bytes.
        tq::Result<std::string> head = src->read(dir + "/blob.bin", 100);
        ASSERT_TRUE(head.ok());
        EXPECT_EQ(head.value(), bytes.substr(0, 100)) << "no more than asked for";
        // An empty file must be a success with no bytes, so that callers can tell it from one that
        // cannot be read.
        tq::Result<std::string> empty = src->read(dir + "/empty.json");
        ASSERT_TRUE(empty.ok());
        EXPECT_EQ(empty.value(), "");
        // On Linux a folder can often be opened for reading and fails only at the read itself, so
        // it is checked beside the missing file. Both must give the same message from both
        // sources.
        for (const std::string& bad : {dir + "/missing.json", dir + "/folder.json"}) {
            EXPECT_FALSE(src->is_file(bad)) << bad;
            tq::Result<std::string> r = src->read(bad);
            ASSERT_FALSE(r.ok()) << bad;
            EXPECT_EQ(r.error().message, bad + ": cannot be read");
        }
        EXPECT_TRUE(src->is_file(dir + "/blob.bin"));
    }
}

// Counts what is read through it, and serves the files.
class CountingAssets final : public tq::AssetSource {
public:
    // The path is noted before the read, so failed attempts are recorded as well. It is normalised
    // first, so that different spellings of one path, such as "a/./b" and "a/b", become one entry.
    bool read_into(const std::string& path, std::size_t max_bytes, std::string& out) const override {
        reads.insert(fs::path(path).lexically_normal().string());
        return files.read_into(path, max_bytes, out);
    }
    bool is_file(const std::string& path) const override { return files.is_file(path); }
    // Mutable because read_into is const in the interface but has to record the path.
    mutable std::set<std::string> reads;
    tq::FileAssets files;
};

// Installs a source for the length of a scope. The destructor sets null and does not bring back an
// earlier source, so these guards must not be nested, and the source has to outlive the guard.
struct InstalledSource {
    explicit InstalledSource(const tq::AssetSource* s) { tq::set_assets(s); }
    ~InstalledSource() { tq::set_assets(nullptr); }
};

TEST(AssetSources, SceneFilesAdSettingsAndArtAreAllReadThroughTheInstalledSource) {
    CountingAssets counting;
    // Declared after the source and before the session, so destruction runs session, guard,
    // source, and the installed pointer stays valid throughout.
    InstalledSource installed(&counting);
    tq::RunOptions o = tqtest::headless_options("Boot");
    o.mode = tq::RunOptions::Mode::screenshot;
    tq::Session session;
    ASSERT_TRUE(session.open(o, nullptr, false).ok());
    // A software renderer drawing into a memory surface needs no window or display.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 270, 480, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    {
        // This inner scope ends the view before SDL_DestroyRenderer below, because the view draws
        // with that renderer.
        tq::GameView view(session, sdl, tq::Renderer::Settings{o.asset_root});
        view.set_sizes(270, 480, 270, 480);
        for (int i = 0; i < 3; ++i) {
            session.frame(16'666'667);
            view.draw();
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);

    // Normalised in the same way as the recorded paths, otherwise the text comparisons below could
    // miss.
    const std::string assets = fs::path(o.asset_root).lexically_normal().string();
    EXPECT_TRUE(counting.reads.count(assets + "/config/ads.json"));
    EXPECT_TRUE(counting.reads.count(assets + "/scenes/Boot.json"));
    std::size_t art = 0;
    // rfind with start 0 can match only at the beginning, so this counts the paths that start with
    // the art folder.
    for (const std::string& r : counting.reads) art += r.rfind(assets + "/art/", 0) == 0;
    EXPECT_GT(art, 0u) << "the title's art is read through the source";
}

TEST(AssetSources, TheDataFolderIsFoundFromTheExecutableOrGivenNeverTheCurrentFolder) {
    // The test binary sits in the build tree, beside its tapquest-data folder.
    tq::Result<std::string> found = tq::find_data_dir("", "../share/games/tapquest");
    // An empty first argument stands for no folder given, and the search then goes by the
    // executable's own folder.
    ASSERT_TRUE(found.ok()) << found.error().message;
    EXPECT_EQ(found.value(), tq::executable_dir() + "/tapquest-data");
    EXPECT_TRUE(fs::exists(found.value() + "/sounds/buttonClick.ogg")) << "the clips sit with the data";

    const std::string dir = temp_dir("data");
    for (const char* sub : {"scenes", "art", "sounds", "config"}) fs::create_directories(dir + "/" + sub);
    // All four folders exist but the settings file does not, so folders alone are not accepted as
    // game data. The path is passed with a trailing slash, yet the message and the later result
    // carry it without one.
    tq::Result<std::string> incomplete = tq::find_data_dir(dir + "/", "x");
    ASSERT_FALSE(incomplete.ok());
    EXPECT_EQ(incomplete.error().message,
              "no game data in " + dir +
                  " (config/ads.json is missing); give the folder that holds scenes/, art/, sounds/ and config/ "
                  "with --assets DIR");
    std::ofstream(dir + "/config/ads.json") << "{}";
    tq::Result<std::string> given = tq::find_data_dir(dir + "/", "x");
    ASSERT_TRUE(given.ok());
    EXPECT_EQ(given.value(), dir);
}

// ---------------------------------------------------------------- preferences path

class Env {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first change of a name saves its old value, so setting it twice still restores
        // what was there before the test. An empty optional records that the variable was not set.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // No value removes the variable, which is a different case from setting it to empty text;
        // the table below uses both.
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Env() {
        for (auto& [k, v] : saved_) {
            if (v) {
                ::setenv(k.c_str(), v->c_str(), 1);
            } else {
                ::unsetenv(k.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PrefsPath, TheWindowsPathFromSdlIsTheFileAnExistingPlayerHas) {
    const std::string dir = temp_dir("prefs");
    struct Case {
        const char* what;
        std::optional<std::string> xdg, home;
    };
    // Each row is one way the two variables can be set. The last two must fall back to HOME: a
    // relative XDG_DATA_HOME and an empty one are treated as not set.
    const std::vector<Case> cases = {
        {"HOME only", std::nullopt, dir + "/home"},
        {"HOME with a trailing slash", std::nullopt, dir + "/home/"},
        {"XDG_DATA_HOME", dir + "/xdg", dir + "/home"},
        {"XDG_DATA_HOME with a trailing slash", dir + "/xdg/", dir + "/home"},
        {"XDG_DATA_HOME that is not absolute (ignored)", std::string("relative/data"), dir + "/home"},
        {"XDG_DATA_HOME empty (ignored)", std::string(""), dir + "/home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so every row starts from the real environment again.
        Env env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        const std::string before = tq::default_prefs_path();
        const std::string window = tq::window_prefs_path();
        // Normalised on both sides because a trailing slash in a variable may leave a doubled
        // slash in one path and not in the other, though both name the same file.
        EXPECT_EQ(fs::path(window).lexically_normal(), fs::path(before).lexically_normal());
        EXPECT_EQ(fs::path(window).filename(), "prefs.json");
    }
}

// ---------------------------------------------------------------- graphics context

class Drawn {
public:
    // Sets up a session and a view drawing into a 540 by 960 memory surface. The renderer must
    // exist before the view is made, hence the optional that is filled last.
    explicit Drawn(const std::string& scene) {
        tq::RunOptions o = tqtest::headless_options(scene);
        o.mode = tq::RunOptions::Mode::screenshot;
        EXPECT_TRUE(session.open(o, nullptr, false).ok());
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGB888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        view.emplace(session, sdl, tq::Renderer::Settings{o.asset_root});
        view->set_sizes(540, 960, 540, 960);
    }
    ~Drawn() {
        // Members are destroyed only after this body has run, which would be too late for the
        // view: it has to go before the renderer and surface it draws with.
        view.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    // Steps whole frames until the game clock reaches t, so it may stop slightly past it, then
    // draws once. Nothing is drawn on the way there.
    void run_to(double t) {
        while (session.engine().game_time() < t) session.frame(16'666'667);
        draw();
    }
    void draw() {
        view->draw();
        // SDL may queue drawing commands, and pixels() reads the surface directly, so they have to
        // be carried out first.
        SDL_RenderFlush(sdl);
    }
    std::vector<Uint32> pixels() const {
        const auto* p = static_cast<const Uint32*>(surface->pixels);
        // Pitch is in bytes and a pixel takes 4, so a 2160-byte row gives 540 pixels, times 960
        // rows. The result is a copy that later draws do not change.
        return std::vector<Uint32>(p, p + surface->pitch / 4 * surface->h);
    }
    bool send(Uint32 type) {
        // The event goes straight to the view without passing through SDL's queue, so its effect
        // is complete when this returns.
        SDL_Event ev{};
        ev.type = type;
        return view->handle(ev);
    }
    tq::Session session;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::optional<tq::GameView> view;
};

TEST(GraphicsContext, AfterADeviceOrTargetsResetEveryTextureIsMadeAgainAndTheFrameIsTheSame) {
    for (Uint32 reset : {Uint32{SDL_RENDER_DEVICE_RESET}, Uint32{SDL_RENDER_TARGETS_RESET}}) {
        SCOPED_TRACE(reset);
        Drawn d("render_Picture");
        d.run_to(0.5);
        const std::vector<Uint32> before = d.pixels();
        const std::size_t textures = d.view->renderer().cached_textures();
        ASSERT_GT(textures, 0u);
        // No frame is stepped from here on, so the game state stands still and the redrawn picture
        // must match the earlier one pixel for pixel.
        EXPECT_TRUE(d.send(reset));
        // Checked before the next draw, because that draw fills the cache again and would hide
        // textures that had been kept.
        EXPECT_EQ(d.view->renderer().cached_textures(), 0u) << "no texture of the lost context is used again";
        EXPECT_EQ(d.view->renderer().cached_bytes(), 0u);
        d.draw();
        EXPECT_EQ(d.view->renderer().cached_textures(), textures);
        EXPECT_EQ(d.pixels(), before);
    }
}

TEST(GraphicsContext, LowMemoryGivesBackTheRastersTheScreenNoLongerShows) {
    // The menu's art, then level 1: the menu's textures are no longer drawn.
    Drawn d("Menu");
    d.run_to(1.0);
    tq::Renderer& r = d.view->renderer();
    d.session.engine().load_scene("Level1");
    d.run_to(3.0);
    d.draw();  // what the first frame at a new size asked for is there by now
    // Taken while the cache may still hold rasters from both scenes; the checks below need these
    // figures from before the event.
    const std::size_t all = r.cached_textures(), bytes = r.cached_bytes();
    EXPECT_TRUE(d.send(SDL_APP_LOWMEMORY));
    EXPECT_LT(r.cached_textures(), all) << "the menu's rasters are given back";
    EXPECT_LT(r.cached_bytes(), bytes);
    // rasterised() is compared across a draw: if the low-memory step had dropped something still
    // shown, drawing would have to make it again and the figure would change.
    const std::size_t made = r.rasterised(), kept = r.cached_textures();
    d.draw();
    EXPECT_EQ(r.rasterised(), made) << "what is on screen was kept";
    EXPECT_EQ(r.cached_textures(), kept) << "nothing on screen had to be made again";
}

}  // namespace
