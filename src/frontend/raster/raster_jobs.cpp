// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/raster/raster_jobs.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/engine.hpp"  // LogLevel
#include "services/assets.hpp"
#include "services/log_output.hpp"

namespace tq::raster {

namespace {

// Pictures smaller than this are drawn whole: cutting them gains nothing.
constexpr std::size_t band_min_pixels = 256 * 256;

}  // namespace

RasterJobs::RasterJobs(Settings settings) : stop_wait_(settings.stop_wait) {
    unsigned n = settings.threads;
    if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 2u, 9u) - 1;
    pool_ = std::make_shared<Pool>(std::move(settings), n + 1);
    // Each thread holds the pool: one left behind at quit never finds it gone.
    threads_.reserve(n + 1);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([pool = pool_, i] { pool->worker(i); });
    // The disk cache is kept within its size and count on a thread of its
    // own, so that a folder of many files never delays the first pictures.
    threads_.emplace_back([pool = pool_, n] { pool->trim(n); });
}

RasterJobs::~RasterJobs() {
    const std::vector<bool> ended = pool_->stop(stop_wait_);
    std::size_t left = 0;
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        if (ended[i]) {
            threads_[i].join();
        } else {
            threads_[i].detach();
            ++left;
        }
    }
    // Straight to the log: whoever Settings::warn tells is going away too.
    if (left)
        write_log_line(LogLevel::warning, "tapquest: warning: " + std::to_string(left) + " art worker" +
                                              (left == 1 ? " is" : "s are") +
                                              " still waiting for a file that does not answer; quitting without " +
                                              (left == 1 ? "it" : "them"));
}

RasterJobs::State RasterJobs::take(const std::string& path, int w, int h, Pixels& out, RasterKey* on_disk) {
    return pool_->take(path, w, h, out, on_disk);
}
void RasterJobs::prefetch(const std::vector<Request>& wanted) { pool_->prefetch(wanted); }
void RasterJobs::store_ahead(const std::vector<Request>& wanted) { pool_->store_ahead(wanted); }
bool RasterJobs::storing() { return pool_->storing(); }
bool RasterJobs::ready(const std::string& path, int w, int h) { return pool_->ready(path, w, h); }
std::vector<RasterJobs::Ref> RasterJobs::waiting() { return pool_->waiting(); }
void RasterJobs::wait_urgent() { pool_->wait_urgent(); }
std::size_t RasterJobs::drawn() const { return pool_->drawn_.load(); }
std::size_t RasterJobs::from_disk() const { return pool_->loaded_.load(); }
std::size_t RasterJobs::on_demand() const { return pool_->on_demand_.load(); }
std::size_t RasterJobs::held_bytes() { return pool_->held_bytes(); }
DiskCache& RasterJobs::disk() { return pool_->disk_; }

RasterJobs::Pool::Pool(Settings settings, std::size_t threads)
    : settings_(std::move(settings)),
      disk_(settings_.cache_dir,
            [this](const std::string& text) {
                // Through the same door as the workers' warnings: quiet once quitting.
                std::lock_guard lock(warn_mu_);
                if (!quiet_ && settings_.warn) settings_.warn(text);
            }),
      version_(rasteriser_version()),
      ended_(threads, false),
      drawing_(threads, false) {
    if (settings_.band_rows < 16) settings_.band_rows = 16;
}

std::vector<bool> RasterJobs::Pool::stop(std::chrono::milliseconds wait) {
    {
        // Nothing is said from here on: whoever would hear it is going away.
        std::lock_guard lock(warn_mu_);
        quiet_ = true;
    }
    std::unique_lock lock(mu_);
    stop_ = true;
    stopping_ = true;
    work_cv_.notify_all();
    auto all_ended = [&] { return std::find(ended_.begin(), ended_.end(), false) == ended_.end(); };
    // A worker still drawing is busy, not stuck: it ends once that picture
    // is drawn (and keeps it from the disk). One still in a read after that
    // is waiting for a file, and is left behind.
    auto none_drawing = [&] {
        for (std::size_t i = 0; i < ended_.size(); ++i)
            if (!ended_[i] && drawing_[i]) return false;
        return true;
    };
    if (!exit_cv_.wait_for(lock, wait, all_ended)) {
        exit_cv_.wait(lock, none_drawing);
        exit_cv_.wait_for(lock, std::chrono::milliseconds(100), all_ended);
    }
    return ended_;
}

void RasterJobs::Pool::trim(std::size_t index) {
    disk_.trim(settings_.disk_budget, settings_.disk_files, &stopping_);
    std::lock_guard lock(mu_);
    ended_[index] = true;
    exit_cv_.notify_all();
}

std::string raster_key(const std::string& path, int w, int h) {
    std::string k = path;
    k += '|';
    k += std::to_string(w);
    k += 'x';
    k += std::to_string(h);
    return k;
}

void RasterJobs::Pool::enqueue(Task t, bool urgent, bool front) {
    auto& q = urgent ? urgent_ : (t.band < 0 ? later_starts_ : later_bands_);
    if (front) {
        q.push_front(std::move(t));
    } else {
        q.push_back(std::move(t));
    }
}

RasterJobs::State RasterJobs::Pool::take(const std::string& path, int w, int h, Pixels& out, RasterKey* on_disk) {
    std::unique_lock lock(mu_);
    const std::string k = raster_key(path, w, h);
    auto it = jobs_.find(k);
    if (it == jobs_.end()) {
        auto job = std::make_shared<Job>();
        job->path = path, job->w = w, job->h = h, job->urgent = true, job->order = ++order_;
        if (!stored_.count(k)) ++on_demand_;
        jobs_.emplace(k, job);
        ++urgent_pending_;
        enqueue(Task{job, -1}, true, false);
        lock.unlock();
        work_cv_.notify_one();
        return State::pending;
    }
    Job& job = *it->second;
    if (job.state == State::ready && job.on_disk && !on_disk) {
        // Wanted in memory: read whole, ahead of everything else.
        job.on_disk = false;
        job.whole = true;
        job.state = State::pending;
        job.started = false;
        job.px = Pixels{};
        job.urgent = true;
        ++urgent_pending_;
        enqueue(Task{it->second, -1}, true, true);
        lock.unlock();
        work_cv_.notify_all();
        return State::pending;
    }
    if (job.state == State::ready) {
        if (job.on_disk) *on_disk = job.key;
        out = std::move(job.px);
        held_ -= job.budgeted;
        jobs_.erase(it);
        lock.unlock();
        work_cv_.notify_all();  // room for prefetching again
        return State::ready;
    }
    if (job.state == State::failed) return State::failed;
    if (!job.urgent) {
        // Wanted now: what is left of it goes ahead of everything else.
        job.urgent = true;
        ++urgent_pending_;
        ++on_demand_;
        if (!job.started) {
            enqueue(Task{it->second, -1}, true, true);
        } else {
            for (int i = job.next_band; i < job.bands; ++i) enqueue(Task{it->second, i}, true, true);
        }
        lock.unlock();
        work_cv_.notify_all();
    }
    return State::pending;
}

void RasterJobs::Pool::prefetch(const std::vector<Request>& wanted) {
    {
        std::lock_guard lock(mu_);
        std::unordered_set<std::string> keep;
        for (const Request& r : wanted) keep.insert(raster_key(r.path, r.w, r.h));
        // Guesses of before that are no longer wanted: not begun, or finished and not taken.
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            Job& j = *it->second;
            const bool idle = !j.started || j.state == State::ready;
            if (!j.urgent && idle && j.state != State::failed && !keep.count(it->first)) {
                held_ -= j.budgeted;
                j.budgeted = 0;
                j.state = State::failed;  // a queued task of it is skipped
                j.started = true;
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
        later_starts_.erase(std::remove_if(later_starts_.begin(), later_starts_.end(),
                                           [](const Task& t) { return t.job->started; }),
                            later_starts_.end());
        for (const Request& r : wanted) {
            std::string k = raster_key(r.path, r.w, r.h);
            if (jobs_.count(k)) continue;
            auto job = std::make_shared<Job>();
            job->path = r.path, job->w = r.w, job->h = r.h, job->order = ++order_;
            jobs_.emplace(std::move(k), job);
            enqueue(Task{job, -1}, false, false);
        }
    }
    work_cv_.notify_all();
}

void RasterJobs::Pool::store_ahead(const std::vector<Request>& wanted) {
    if (!disk_.enabled()) return;
    {
        std::lock_guard lock(mu_);
        for (const Request& r : wanted) {
            std::string k = raster_key(r.path, r.w, r.h);
            if (stored_.count(k) || storing_.count(k) || jobs_.count(k)) continue;
            auto job = std::make_shared<Job>();
            job->path = r.path, job->w = r.w, job->h = r.h, job->store_only = true, job->order = ++order_;
            storing_.insert(std::move(k));
            enqueue(Task{job, -1}, false, false);
        }
    }
    work_cv_.notify_all();
}

bool RasterJobs::Pool::storing() {
    std::lock_guard lock(mu_);
    return !storing_.empty();
}

bool RasterJobs::Pool::ready(const std::string& path, int w, int h) {
    std::lock_guard lock(mu_);
    auto it = jobs_.find(raster_key(path, w, h));
    return it != jobs_.end() && it->second->state == State::ready;
}

std::vector<RasterJobs::Ref> RasterJobs::Pool::waiting() {
    std::vector<std::pair<std::uint64_t, Ref>> found;
    {
        std::lock_guard lock(mu_);
        for (auto& [k, j] : jobs_)
            if (j->state == State::ready)
                found.push_back({j->order, Ref{j->path, j->w, j->h,
                                               static_cast<std::size_t>(j->px.w) * static_cast<std::size_t>(j->px.h) * 4}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Ref> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::size_t RasterJobs::Pool::held_bytes() {
    std::lock_guard lock(mu_);
    return held_;
}

void RasterJobs::Pool::wait_urgent() {
    std::unique_lock lock(mu_);
    done_cv_.wait(lock, [&] { return urgent_pending_ == 0; });
}

void RasterJobs::Pool::warn_once(const std::string& key, const std::string& text) {
    // Said with the lock held, so that once stop() has the lock nothing more is said.
    std::lock_guard lock(warn_mu_);
    if (quiet_ || std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    if (settings_.warn) settings_.warn(text);
}

std::shared_ptr<const std::string> RasterJobs::Pool::source(const std::string& path, std::string& error) {
    std::lock_guard lock(src_mu_);
    if (auto it = sources_.find(path); it != sources_.end()) return it->second;
    const std::string file = settings_.art_dir + "/" + path;
    Result<std::string> bytes = assets().read(file);
    if (!bytes) {
        error = "cannot read art file " + file;
        return nullptr;
    }
    auto svg = std::make_shared<const std::string>(std::move(bytes).value());
    sources_.emplace(path, svg);
    return svg;
}

bool RasterJobs::Pool::prefetch_fits() const {
    // Skipped tasks (of jobs moved ahead or dropped) cost nothing.
    if (later_starts_.empty()) return false;
    const Job& j = *later_starts_.front().job;
    if (j.started) return true;
    const std::size_t need = static_cast<std::size_t>(j.w) * static_cast<std::size_t>(j.h) * 4;
    return held_ == 0 || held_ + need <= settings_.held_budget;
}

// Which of the pool's threads this is (for drawing()).
thread_local std::size_t worker_index = 0;

void RasterJobs::Pool::draw(bool on) {
    std::lock_guard lock(mu_);
    drawing_[worker_index] = on;
    if (!on) exit_cv_.notify_all();
}

void RasterJobs::Pool::worker(std::size_t index) {
    worker_index = index;
    // Stops between two tasks, each a bounded step: a band, a picture, a file.
    for (;;) {
        Task t;
        {
            std::unique_lock lock(mu_);
            work_cv_.wait(lock, [&] {
                return stop_ || !urgent_.empty() || !later_bands_.empty() || prefetch_fits();
            });
            if (stop_) {
                ended_[index] = true;
                exit_cv_.notify_all();
                return;
            }
            auto& q = !urgent_.empty() ? urgent_ : !later_bands_.empty() ? later_bands_ : later_starts_;
            t = std::move(q.front());
            q.pop_front();
            Job& j = *t.job;
            // Tasks of a job that was moved ahead are found again in the later queues: skip those.
            if (t.band < 0) {
                if (j.started) continue;
                j.started = true;
                // Counted against the budget from now on, at the size asked for
                // until the real size is known.
                j.budgeted = static_cast<std::size_t>(j.w) * static_cast<std::size_t>(j.h) * 4;
                held_ += j.budgeted;
            } else {
                if (j.next_band >= j.bands) continue;
                t.band = j.next_band++;
            }
        }
        if (t.band < 0) {
            start(t.job);
        } else {
            band(t.job, t.band);
        }
    }
}

void RasterJobs::Pool::start(const std::shared_ptr<Job>& job) {
    std::string error;
    std::shared_ptr<const std::string> svg = source(job->path, error);
    if (!svg) {
        warn_once("art|" + job->path, error);
        finish(job, false);
        return;
    }
    job->svg = svg;
    job->key = RasterKey{hash_bytes(svg->data(), svg->size()), job->w, job->h, version_};
    if (job->store_only && disk_.load(job->key)) {
        finish(job, true);
        return;
    }
    if (!job->whole && !job->store_only && settings_.stream_from > 0) {
        // A large picture stays in its file until it is uploaded, a band at
        // a time: never held whole in memory.
        DiskCache::Stream probe;
        if (disk_.open(job->key, probe) &&
            static_cast<std::size_t>(probe.w) * static_cast<std::size_t>(probe.h) * 4 >= settings_.stream_from) {
            ++loaded_;
            job->px.w = probe.w, job->px.h = probe.h, job->px.opaque = probe.opaque;
            job->on_disk = true;
            finish(job, true);
            return;
        }
    }
    if (std::optional<Pixels> px = job->store_only ? std::nullopt : disk_.load(job->key)) {
        ++loaded_;
        job->px = std::move(*px);
        finish(job, true);
        return;
    }
    SvgPlan plan;
    if (settings_.bands && job->urgent && !job->store_only) plan = plan_svg(*svg, job->w, job->h);
    const std::size_t pixels = static_cast<std::size_t>(plan.out_w) * static_cast<std::size_t>(plan.out_h);
    if (!plan.bandable || pixels < band_min_pixels || plan.out_h < 2 * settings_.band_rows) {
        Pixels px;
        draw(true);
        const bool ok = rasterise_whole(*svg, job->w, job->h, px);
        draw(false);
        if (ok) {
            ++drawn_;
            to_texture_order(px);
            job->px = std::move(px);
            // Written before it is handed over: the file is made from the pixels in place
            // (not once the game quits: nothing is then waited for on the disk).
            if (!stopping_) disk_.store(job->key, job->px);
            finish(job, true);
        } else {
            finish(job, false);
        }
        return;
    }
    job->px.w = plan.out_w, job->px.h = plan.out_h;
    job->px.argb.assign(pixels, 0);
    const int bands = (plan.out_h + settings_.band_rows - 1) / settings_.band_rows;
    job->plan = std::move(plan);
    {
        std::lock_guard lock(mu_);
        held_ = held_ - job->budgeted + pixels * 4;
        job->budgeted = pixels * 4;
        job->bands = job->bands_left = bands;
        // Pushed to the front when urgent: the last first, so that they run top to bottom.
        for (int i = 0; i < bands; ++i) {
            const int b = job->urgent ? bands - 1 - i : i;
            enqueue(Task{job, b}, job->urgent, job->urgent);
        }
    }
    work_cv_.notify_all();
}

void RasterJobs::Pool::band(const std::shared_ptr<Job>& job, int index) {
    const int r0 = index * settings_.band_rows, r1 = std::min(job->plan.out_h, r0 + settings_.band_rows);
    draw(true);
    const bool ok = rasterise_band(*job->svg, job->plan, r0, r1,
                                   job->px.argb.data() + static_cast<std::size_t>(r0) * job->plan.out_w);
    draw(false);
    bool last = false, any_failed = false;
    {
        std::lock_guard lock(mu_);
        if (!ok) job->band_failed = true;
        last = --job->bands_left == 0;
        any_failed = job->band_failed;
    }
    if (!last) return;
    if (any_failed) {
        // A band SDL_image would not draw: the picture is drawn whole instead.
        Pixels px;
        draw(true);
        const bool whole = rasterise_whole(*job->svg, job->w, job->h, px);
        draw(false);
        if (!whole) {
            finish(job, false);
            return;
        }
        job->px = std::move(px);
    } else {
        job->px.opaque = all_opaque(job->px.argb.data(), job->px.argb.size());
    }
    to_texture_order(job->px);
    ++drawn_;
    const bool redraw = !any_failed && disk_.enabled();
    // Drawn whole after all (a band failed): kept on disk as it is, before it is handed over.
    if (any_failed && !stopping_) disk_.store(job->key, job->px);
    finish(job, true);
    if (redraw) {
        // The exact picture, for the disk cache: drawn whole when nothing more urgent waits.
        auto again = std::make_shared<Job>();
        again->path = job->path, again->w = job->w, again->h = job->h, again->store_only = true;
        {
            std::lock_guard lock(mu_);
            enqueue(Task{again, -1}, false, false);
        }
        work_cv_.notify_one();
    }
}

void RasterJobs::Pool::finish(const std::shared_ptr<Job>& job, bool ok) {
    if (job->store_only) {
        std::lock_guard lock(mu_);
        held_ -= job->budgeted;
        job->budgeted = 0;
        job->px = Pixels{};
        std::string k = raster_key(job->path, job->w, job->h);
        storing_.erase(k);
        if (ok) stored_.insert(std::move(k));
        return;
    }
    if (!ok && job->svg) {
        warn_once("art|" + job->path,
                  "cannot draw art file " + settings_.art_dir + "/" + job->path + ": not a usable SVG image");
    }
    {
        std::lock_guard lock(mu_);
        if (ok) {
            held_ = held_ - job->budgeted + job->px.bytes();
            job->budgeted = job->px.bytes();
        }
        if (!ok) {
            held_ -= job->budgeted;
            job->budgeted = 0;
            job->px = Pixels{};
        }
        job->state = ok ? State::ready : State::failed;
        if (job->urgent) --urgent_pending_;
    }
    done_cv_.notify_all();
    work_cv_.notify_all();
}

}  // namespace tq::raster
