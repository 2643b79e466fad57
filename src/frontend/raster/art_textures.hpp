// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Art as textures, for the renderer: "the texture of art X at W x H, or not
// yet", and "these pictures may be needed soon". Pictures are made by the
// rasterising workers (raster_jobs.hpp) and the disk cache behind them; this
// unit, on the main thread, uploads finished pixels to textures and keeps
// them within a memory budget, least recently drawn going first.
//
// Each frame: request() what the frame will draw (during a first pass), then
// settle() (in `wait` mode: blocks until all of it is drawn), get() while
// drawing, and end_frame() last. end_frame() also works out, when a scene
// starts or the output changes size, which pictures to prepare: the current
// scene's art that is not shown yet (hidden objects, art swaps of its
// animations) and the art of the scenes it may load next, at the sizes they
// are drawn at, and uploads prepared pictures a few at a time, so that no
// frame spends long on it.
//
// What is prepared is bounded by the texture budget: the current scene's art
// always, then the next scenes' in the order the scene names them (the level
// after this one before the menu), as long as it all fits. What is left of
// the scene that does not fit is drawn into the raster cache alone, so that
// it is read, not drawn, when that scene starts. What is kept is
// that plan. When a scene starts, the art of the one that ended goes at once
// (unless this one draws it too); once the new plan is worked out, textures
// that no scene shown or to come needs, and that the last frame did not
// draw, are given back, and only then is the next scenes' art made, so the
// two are never held at once. Prepared pictures become textures only within
// the budget, by giving back such textures first, never the plan's.
//
// A large prepared picture found in the raster cache stays in its file until
// it is uploaded, and is read from it a band of rows at a time; pixels made
// in memory are given back to the system a band at a time as they are
// uploaded. So a large picture is never held twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <SDL.h>

#include "engine/letterbox.hpp"
#include "frontend/raster/raster_jobs.hpp"
#include "engine/engine.hpp"

namespace tq::raster {

class ArtTextures {
public:
    // At 1080x1920 (a full-screen picture there is 8 MB): a level's art and
    // most of the next one's; the largest (a 16 MB background) alone.
    static constexpr std::size_t default_budget = std::size_t{32} << 20;
    static constexpr std::size_t default_held_budget = std::size_t{16} << 20;
    struct Settings {
        std::string art_dir;
        std::string cache_dir;                       // raster cache folder; empty: none
        std::size_t budget = default_budget;            // bytes of textures kept
        std::size_t held_budget = default_held_budget;  // prepared pixels waiting for upload
        // Every frame draws all its art, however long that takes (screenshots,
        // tests). Otherwise a frame draws what is ready and the rest follows.
        bool wait = false;
        unsigned threads = 0;
        // Work out and prepare the art of what may be shown next (the window);
        // off, only what frames ask for is made.
        bool prefetch = false;
        // Milliseconds a frame spends uploading pictures it needs now, and
        // pictures prepared for later (these a band of rows at a time).
        double upload_ms_now = 5.0;
        double upload_ms_later = 2.0;
    };
    struct Texture {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::size_t bytes = 0;
        std::uint64_t used = 0;  // the frame that last drew it
        bool opaque = false;     // every pixel fully opaque
    };

    ArtTextures(SDL_Renderer* target, Settings settings);
    ~ArtTextures();
    ArtTextures(const ArtTextures&) = delete;
    ArtTextures& operator=(const ArtTextures&) = delete;

    // The frame about to be drawn will draw `path` at w x h.
    void request(const std::string& path, int w, int h);
    // After the requests: in `wait` mode, until every requested picture is made.
    void settle();
    // The texture, or null: not made yet, or the art cannot be drawn (broken()).
    const Texture* get(const std::string& path, int w, int h);
    // The texture if it is already there (nothing is started, nothing marked used).
    const Texture* peek(const std::string& path, int w, int h) const;
    // Any texture of the art, at the size closest to w x h (to stretch while the exact one is made).
    const Texture* nearest(const std::string& path, int w, int h);
    bool broken(const std::string& path) const { return broken_.count(path) != 0; }
    // Warnings of the workers (unreadable or unusable art, a cache folder
    // given up), for the main thread to log; each once.
    std::vector<std::string> warnings();
    // Prepares what may be needed soon, uploads prepared pictures, keeps the budget.
    void end_frame(const Engine& engine, const Letterbox& lb);
    // Whether prepared pictures wait to become textures (end_frame's work).
    bool uploading() { return !partial_.empty() || !jobs_.waiting().empty(); }

    // The graphics context was lost: every texture goes; each is made again
    // from the raster cache (or drawn again) when next asked for.
    void textures_lost();
    // Low memory: gives back every texture the last frame did not draw.
    void drop_unseen();

    std::size_t textures() const { return cache_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t rasterised() const { return jobs_.drawn(); }
    std::size_t on_demand() const { return jobs_.on_demand(); }
    RasterJobs& jobs() { return jobs_; }
    // The pictures prepared for the current scene and the next (tests).
    const std::vector<RasterJobs::Request>& prepared() const { return plan_; }
    // How many of those, first, are the current scene's.
    std::size_t prepared_on_screen() const { return plan_now_; }
    // Whether every scene that may come next has been worked out (or the budget is spent).
    bool plan_complete() const { return plan_done_; }
    // The textures kept, by raster_key() (tests).
    std::vector<std::string> kept() const {
        std::vector<std::string> out;
        for (const auto& [key, t] : cache_) out.push_back(key);
        return out;
    }

private:
    const Texture* upload(const std::string& key, const std::string& path, Pixels& px, std::uint64_t used);
    void collect(const std::string& path, int w, int h);
    void note_asked(const std::string& path, int w, int h);
    void plan(const Engine& engine, const Letterbox& lb);
    void send_plan();
    bool add_to_plan(RasterJobs::Request r);
    void finish_plan();
    void evict();
    // Gives back textures not drawn this frame, those outside the plan first,
    // until `need` more bytes fit the budget. False: they do not.
    bool make_room(std::size_t need, bool planned_too);
    void drop_unplanned();
    void forget(std::unordered_map<std::string, Texture>::iterator it);

    SDL_Renderer* r_;
    Settings settings_;
    std::mutex warn_mu_;
    std::vector<std::string> warnings_;
    RasterJobs jobs_;
    std::uint64_t frame_ = 1;
    std::unordered_map<std::string, Texture> cache_;
    std::unordered_multimap<std::string, std::string> by_art_;  // art path -> keys of its textures
    std::size_t bytes_ = 0;
    std::unordered_set<std::string> broken_;
    std::vector<RasterJobs::Request> asked_;  // this frame's requests not made yet
    std::vector<RasterJobs::Request> plan_;
    std::unordered_set<std::string> keep_;  // raster keys of plan_
    std::size_t plan_now_ = 0;              // plan_[0, plan_now_): the current scene's art
    std::size_t plan_bytes_ = 0;
    bool plan_done_ = false;
    std::int64_t planned_scene_ = -1;
    int planned_w_ = 0, planned_h_ = 0;
    std::size_t next_to_plan_ = 0;  // of engine.next_scenes(), one a frame
    double upload_ms_ = 0;          // spent uploading this frame
    // A prepared picture being uploaded a band of rows per frame.
    struct Partial {
        std::string key, path;
        Pixels px;
        SDL_Texture* tex = nullptr;
        int row = 0;
        std::uintptr_t released = 0;  // pixels before this address are given back (give_back)
        std::unique_ptr<DiskCache::Stream> stream;  // pixels read from the raster cache file instead
    };
    std::vector<std::uint32_t> band_;  // one band of rows read from a file
    std::vector<Partial> partial_;
    bool upload_rows(Partial& p, double until_ms, std::uint64_t start);  // true once complete
    static void give_back(Partial& p);
    SDL_Texture* make_texture(const std::string& path, const Pixels& px);
    // A texture to be filled from the raster cache file of `file`, a band at a time (false: no good file).
    bool start_stream(const std::string& key, const std::string& path, const RasterKey& file);
    const Texture* adopt(Partial& p, std::uint64_t used);
    double since(std::uint64_t start) const;
};

}  // namespace tq::raster
