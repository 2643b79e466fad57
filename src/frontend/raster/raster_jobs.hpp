// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Art rasterised off the main thread. The renderer asks for the picture of
// an art file at a pixel size and gets it, or "not yet": the work is then
// queued for a pool of worker threads, which read the SVG file, look in the
// disk cache, and otherwise draw the picture. Pictures asked for by a frame
// go first; pictures prefetched for scenes that may come next are drawn
// while nothing is waiting, within a memory budget for finished pictures not
// yet collected.
//
// A large picture that a frame is waiting for may be cut into bands that
// several workers share (`Settings::bands`). SDL_image steps an edge's
// position down the picture from where the edge enters it, so a band, which
// enters its edges afresh, can place a long slanted edge up to a pixel's
// anti-aliasing apart from the whole picture. Banded pictures are therefore
// never written to the disk cache: the whole picture is drawn again in the
// background for that, and prefetched pictures are always drawn whole, so
// what the game shows from the cache is exactly what SDL_image draws.
//
// A large picture found in the disk cache is not read into memory here: it is handed over as its size and the key of its file, which
// the caller reads a band of rows at a time as it uploads it (DiskCache::
// Stream, whose checksum is checked at the end), so that it is never held
// whole beside its texture.
//
// The main thread only collects finished pixels (and uploads them to
// textures itself): nothing here touches a renderer, so the pool works with
// any SDL_Renderer and with none.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/raster/disk_cache.hpp"
#include "frontend/raster/raster_file.hpp"
#include "frontend/raster/svg_raster.hpp"

namespace tq::raster {

// The name of one picture at one drawn size, as the jobs and the textures
// keep it.
std::string raster_key(const std::string& path, int w, int h);

class RasterJobs {
public:
    struct Settings {
        std::string art_dir;    // folder the art paths are relative to
        std::string cache_dir;  // raster cache folder; empty: none
        unsigned threads = 0;   // 0: from the machine (at most 8)
        // Finished pictures held for collection, and pictures being drawn for
        // a prefetch, in bytes: prefetching waits beyond it.
        std::size_t held_budget = std::size_t{48} << 20;
        bool bands = true;    // a large picture a frame waits for may be cut into bands
        int band_rows = 160;  // rows of one band of a large picture
        // Called from any thread, at most once per fault and file.
        std::function<void(const std::string&)> warn;
        std::uint64_t disk_budget = std::uint64_t{512} << 20;  // bytes the disk cache may hold
        // Files the disk cache may hold: 4096 is some fourteen window sizes
        // of every picture of the game (287), and a folder that size is
        // read through in milliseconds.
        std::size_t disk_files = 4096;
        // How long quitting waits for a worker to finish what it is doing
        // (a band, a picture, one file) before leaving it behind.
        std::chrono::milliseconds stop_wait{500};
        // A picture this large (bytes) found on disk is left there
        // for take(..., on_disk) to read a band at a time (0: never).
        std::size_t stream_from = std::size_t{1} << 20;
    };
    enum class State { pending, ready, failed };

    explicit RasterJobs(Settings settings);
    // Stops the workers between two steps of their work. One stuck in a
    // read that does not return (a file that never answers) is left behind
    // after Settings::stop_wait, with one warning: it keeps what it uses
    // alive, and ends on its own if the read ever returns.
    ~RasterJobs();
    RasterJobs(const RasterJobs&) = delete;
    RasterJobs& operator=(const RasterJobs&) = delete;

    // The picture of `path` at w x h. ready: moved to `out` (the caller now
    // holds it; asking again draws or loads it anew). pending: it is being
    // made (asked for by a frame: ahead of every prefetch). failed: the art
    // cannot be drawn (warned once).
    //
    // With `on_disk`, a large picture that is on disk comes as its size
    // alone (out.argb empty) and the key of its file in *on_disk, to be read
    // with DiskCache::open (otherwise *on_disk is left as it is); without,
    // such a picture is read whole first (pending).
    State take(const std::string& path, int w, int h, Pixels& out, RasterKey* on_disk = nullptr);
    // The pictures that may be needed soon, most likely first: queued behind
    // everything asked for. Earlier guesses not in the list are dropped
    // (unless begun), so the list is always the whole of what is wanted.
    struct Request {
        std::string path;
        int w, h;
    };
    void prefetch(const std::vector<Request>& wanted);
    // Pictures that may be needed later than those, and that there is no
    // room to hold: drawn into the disk cache alone (when there is one),
    // behind every prefetch, so that when asked for they are read, not drawn.
    void store_ahead(const std::vector<Request>& wanted);
    // Whether pictures given to store_ahead() are still being drawn.
    bool storing();
    // Whether the picture is finished and waiting to be taken.
    bool ready(const std::string& path, int w, int h);
    // Finished prefetched pictures not yet taken (path, w, h), oldest first.
    struct Ref {
        std::string path;
        int w, h;
        std::size_t bytes;
    };
    std::vector<Ref> waiting();
    // Blocks until nothing asked for by take() is pending.
    void wait_urgent();

    // Figures (tests).
    std::size_t drawn() const;      // pictures rasterised
    std::size_t from_disk() const;  // pictures read from the cache
    // Pictures take() found not made yet: not asked for ahead, or not
    // finished, nor on disk from store_ahead().
    std::size_t on_demand() const;
    std::size_t held_bytes();
    DiskCache& disk();

private:
    class Pool;
    std::shared_ptr<Pool> pool_;
    std::vector<std::thread> threads_;  // the workers, then the trim
    std::chrono::milliseconds stop_wait_;
};

// Everything the workers share, kept alive by each of them: a worker left
// behind at quit never finds it gone.
class RasterJobs::Pool {
public:
    Pool(Settings settings, std::size_t threads);
    // Asks every thread to stop; waits up to `wait` for them, and beyond
    // it for those still drawing a picture. Which ones have ended (the
    // workers, then the trim); the others are stuck in a read.
    std::vector<bool> stop(std::chrono::milliseconds wait);
    void worker(std::size_t index);
    void trim(std::size_t index);

    State take(const std::string& path, int w, int h, Pixels& out, RasterKey* on_disk);
    void prefetch(const std::vector<Request>& wanted);
    void store_ahead(const std::vector<Request>& wanted);
    bool storing();
    bool ready(const std::string& path, int w, int h);
    std::vector<Ref> waiting();
    void wait_urgent();
    std::size_t held_bytes();

    Settings settings_;
    DiskCache disk_;
    std::atomic<std::size_t> drawn_{0}, loaded_{0}, on_demand_{0};

private:
    struct Job {
        std::string path;
        int w = 0, h = 0;
        bool urgent = false;
        State state = State::pending;
        bool started = false;
        bool store_only = false;  // drawn whole for the disk cache alone
        bool on_disk = false;     // ready, and left in its file (px holds the size alone)
        bool whole = false;       // to be read into memory, not left in its file
        std::shared_ptr<const std::string> svg;
        RasterKey key;
        SvgPlan plan;
        Pixels px;
        int bands = 0, next_band = 0, bands_left = 0;
        bool band_failed = false;
        std::size_t budgeted = 0;  // bytes counted against the budget
        std::uint64_t order = 0;
    };
    struct Task {
        std::shared_ptr<Job> job;
        int band = -1;  // -1: start the job (read, look in the cache, plan)
    };

    bool prefetch_fits() const;  // with mu_ held
    void start(const std::shared_ptr<Job>& job);
    void band(const std::shared_ptr<Job>& job, int index);
    void finish(const std::shared_ptr<Job>& job, bool ok);  // called with the lock not held
    std::shared_ptr<const std::string> source(const std::string& path, std::string& error);
    void warn_once(const std::string& key, const std::string& text);
    void enqueue(Task t, bool urgent, bool front);

    std::uint32_t version_;
    std::mutex mu_;
    std::condition_variable work_cv_, done_cv_;
    // Asked for by a frame; bands of prefetches already begun; prefetches not begun.
    std::deque<Task> urgent_, later_bands_, later_starts_;
    std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;
    // Raster keys of store_ahead() pictures being drawn, and of those on disk.
    std::unordered_set<std::string> storing_, stored_;
    std::size_t held_ = 0;
    std::size_t urgent_pending_ = 0;
    std::uint64_t order_ = 0;
    bool stop_ = false;
    std::mutex src_mu_;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> sources_;
    std::mutex warn_mu_;
    std::vector<std::string> warned_;
    std::condition_variable exit_cv_;
    std::vector<bool> ended_;    // per thread, with mu_ held
    std::vector<bool> drawing_;  // per thread, with mu_ held: rasterising (busy, not stuck)
    void draw(bool on);          // marks the calling worker drawing or not
    std::atomic<bool> stopping_{false};
    bool quiet_ = false;  // with warn_mu_ held: quitting, nobody to tell
};

}  // namespace tq::raster
