// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/raster/art_textures.hpp"

#include <algorithm>
#include <cmath>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "engine/scene_source.hpp"

namespace tq::raster {

namespace {

constexpr int max_texture_side = 4096;

int pixels(float design, float scale, float per_px) {
    return std::clamp(static_cast<int>(std::lround(design * std::fabs(scale) * per_px)), 1, max_texture_side);
}

// The pictures of a scene, at the sizes the renderer draws them.
void art_of(const std::vector<ArtUse>& uses, const Letterbox& lb, std::vector<RasterJobs::Request>& out,
            std::unordered_set<std::string>& seen) {
    for (const ArtUse& u : uses) {
        const Transform w = u.on->world();
        RasterJobs::Request r{std::string(u.path), pixels(u.on->size.x, w.scale.x, lb.sx),
                              pixels(u.on->size.y, w.scale.y, lb.sy)};
        if (seen.insert(raster_key(r.path, r.w, r.h)).second)
            out.push_back(std::move(r));
    }
}

}  // namespace

ArtTextures::ArtTextures(SDL_Renderer* target, Settings settings)
    : r_(target),
      settings_(std::move(settings)),
      jobs_(RasterJobs::Settings{settings_.art_dir, settings_.cache_dir, settings_.threads, settings_.held_budget,
                                 !settings_.wait, 160, [this](const std::string& w) {
                                     std::lock_guard lock(warn_mu_);
                                     warnings_.push_back(w);
                                 }}) {}

std::vector<std::string> ArtTextures::warnings() {
    std::lock_guard lock(warn_mu_);
    std::vector<std::string> out;
    out.swap(warnings_);
    return out;
}

ArtTextures::~ArtTextures() {
    for (auto& [k, t] : cache_) SDL_DestroyTexture(t.tex);
    for (Partial& p : partial_)
        if (p.tex) SDL_DestroyTexture(p.tex);
}

void ArtTextures::give_back(Partial& p) {
#if defined(__linux__)
    // The rows in the texture are not read again: their pages go back to the
    // system at once, so that a large picture is never held twice while it
    // is uploaded a band at a time. (They read as zeros if touched again.)
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (p.px.argb.empty()) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(p.px.argb.data());
    const std::uintptr_t end = begin + static_cast<std::uintptr_t>(p.row) * static_cast<std::uintptr_t>(p.px.w) * 4;
    const std::uintptr_t from = std::max((begin + page - 1) / page * page, p.released);
    const std::uintptr_t to = end / page * page;
    // A megabyte at a time (and the rest at the end): fewer calls.
    if (to >= from + (std::uintptr_t{1} << 20) || (p.row >= p.px.h && to > from)) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        p.released = to;
    }
#else
    (void)p;
#endif
}

double ArtTextures::since(std::uint64_t start) const {
    return static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

SDL_Texture* ArtTextures::make_texture(const std::string& path, const Pixels& px) {
    // Opaque art needs no alpha: an opaque texture is copied without blending.
    const Uint32 format = px.opaque ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ABGR8888;
    SDL_Texture* tex = SDL_CreateTexture(r_, format, SDL_TEXTUREACCESS_STATIC, px.w, px.h);
    if (!tex) {
        std::lock_guard lock(warn_mu_);
        warnings_.push_back("cannot make a texture for art file " + settings_.art_dir + "/" + path + ": " +
                            SDL_GetError());
        broken_.insert(path);
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    return tex;
}

bool ArtTextures::upload_rows(Partial& p, double until_ms, std::uint64_t start) {
    // Bands of rows, until the time is spent (at least one band).
    constexpr int band_bytes = 1 << 20;
    const int rows = std::max(1, band_bytes / std::max(1, p.px.w * 4));
    do {
        const SDL_Rect r{0, p.row, p.px.w, std::min(rows, p.px.h - p.row)};
        const std::uint32_t* from = nullptr;
        if (p.stream) {
            // Straight from the file, through one band's worth of memory.
            band_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(p.px.w));
            if (!p.stream->read_rows(band_.data(), r.h)) {
                // The file went bad since it was looked at: the picture is made anew when it is drawn.
                SDL_DestroyTexture(p.tex);
                p.tex = nullptr;
                return true;
            }
            from = band_.data();
        } else {
            from = p.px.argb.data() + static_cast<std::size_t>(p.row) * p.px.w;
        }
        if (SDL_UpdateTexture(p.tex, &r, from, p.px.w * 4) != 0) {
            std::lock_guard lock(warn_mu_);
            warnings_.push_back("cannot fill a texture for art file " + settings_.art_dir + "/" + p.path + ": " +
                                SDL_GetError());
            broken_.insert(p.path);
            SDL_DestroyTexture(p.tex);
            p.tex = nullptr;
            return true;
        }
        p.row += r.h;
        give_back(p);
    } while (p.row < p.px.h && since(start) < until_ms);
    if (p.row < p.px.h) return false;
    if (p.stream && !p.stream->good()) {
        // Damaged on disk: what was read is thrown away (the file is gone, the picture made anew when drawn).
        SDL_DestroyTexture(p.tex);
        p.tex = nullptr;
    }
    p.stream.reset();
    if (partial_.size() <= 1) std::vector<std::uint32_t>().swap(band_);
    return true;
}

bool ArtTextures::start_stream(const std::string& key, const std::string& path, const RasterKey& file) {
    auto stream = std::make_unique<DiskCache::Stream>();
    if (!jobs_.disk().open(file, *stream)) return false;
    Pixels px;
    px.w = stream->w, px.h = stream->h, px.opaque = stream->opaque;
    SDL_Texture* tex = make_texture(path, px);
    if (!tex) return false;
    partial_.push_back(Partial{key, path, std::move(px), tex, 0, 0, std::move(stream)});
    return true;
}

const ArtTextures::Texture* ArtTextures::adopt(Partial& p, std::uint64_t used) {
    if (!p.tex) return nullptr;
    Texture t{p.tex, p.px.w, p.px.h, static_cast<std::size_t>(p.px.w) * static_cast<std::size_t>(p.px.h) * 4, used,
              p.px.opaque};
    p.tex = nullptr;
    bytes_ += t.bytes;
    p.px = Pixels{};
    by_art_.emplace(p.path, p.key);
    return &cache_.insert_or_assign(p.key, t).first->second;
}

const ArtTextures::Texture* ArtTextures::upload(const std::string& key, const std::string& path, Pixels& px,
                                                std::uint64_t used) {
    const std::uint64_t start = SDL_GetPerformanceCounter();
    SDL_Texture* tex = make_texture(path, px);
    if (!tex) return nullptr;
    Partial p{key, path, std::move(px), tex, 0, 0, nullptr};
    upload_rows(p, 1e9, start);
    upload_ms_ += since(start);
    return adopt(p, used);
}

void ArtTextures::collect(const std::string& path, int w, int h) {
    const std::string key = raster_key(path, w, h);
    if (cache_.count(key) || broken_.count(path)) return;
    // Being uploaded, and wanted now: what is left goes up now, as far as
    // this frame's time allows (all of it when frames wait).
    for (auto it = partial_.begin(); it != partial_.end(); ++it) {
        if (it->key != key) continue;
        const std::uint64_t start = SDL_GetPerformanceCounter();
        const double until = settings_.wait ? 1e9 : std::max(0.0, settings_.upload_ms_now - upload_ms_);
        const bool done = upload_rows(*it, until, start);
        upload_ms_ += since(start);
        if (!done) return;
        if (const Texture* t = adopt(*it, frame_); !t && it->tex) SDL_DestroyTexture(it->tex);
        partial_.erase(it);
        return;
    }
    // A frame uploads only for so long; what is left waits for the next frame.
    if (!settings_.wait && upload_ms_ >= settings_.upload_ms_now && jobs_.ready(path, w, h)) {
        note_asked(path, w, h);
        return;
    }
    Pixels px;
    RasterKey on_disk;
    switch (jobs_.take(path, w, h, px, &on_disk)) {
        case RasterJobs::State::ready:
            if (px.argb.empty()) {
                // A large picture on disk: read from its file a band at a time, from now on.
                if (start_stream(key, path, on_disk)) collect(path, w, h);
            } else {
                upload(key, path, px, frame_);
            }
            break;
        case RasterJobs::State::failed: broken_.insert(path); break;
        case RasterJobs::State::pending: note_asked(path, w, h); break;
    }
}

void ArtTextures::note_asked(const std::string& path, int w, int h) {
    if (std::none_of(asked_.begin(), asked_.end(),
                     [&](const auto& a) { return a.w == w && a.h == h && a.path == path; }))
        asked_.push_back({path, w, h});
}

void ArtTextures::request(const std::string& path, int w, int h) { collect(path, w, h); }

void ArtTextures::settle() {
    if (!settings_.wait) return;
    while (!asked_.empty()) {
        jobs_.wait_urgent();
        std::vector<RasterJobs::Request> asked;
        asked.swap(asked_);
        for (const auto& a : asked) collect(a.path, a.w, a.h);
    }
}

const ArtTextures::Texture* ArtTextures::get(const std::string& path, int w, int h) {
    const std::string key = raster_key(path, w, h);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        collect(path, w, h);
        settle();
        it = cache_.find(key);
        if (it == cache_.end()) return nullptr;
    }
    it->second.used = frame_;
    return &it->second;
}

const ArtTextures::Texture* ArtTextures::peek(const std::string& path, int w, int h) const {
    auto it = cache_.find(raster_key(path, w, h));
    return it == cache_.end() ? nullptr : &it->second;
}

const ArtTextures::Texture* ArtTextures::nearest(const std::string& path, int w, int h) {
    Texture* best = nullptr;
    long best_d = 0;
    auto [a, b] = by_art_.equal_range(path);
    for (auto i = a; i != b; ++i) {
        auto it = cache_.find(i->second);
        if (it == cache_.end()) continue;
        const long d = std::labs(static_cast<long>(it->second.w) - w) + std::labs(static_cast<long>(it->second.h) - h);
        if (!best || d < best_d) best = &it->second, best_d = d;
    }
    if (best) best->used = frame_;
    return best;
}

void ArtTextures::plan(const Engine& engine, const Letterbox& lb) {
    const bool restart = planned_scene_ != engine.scene_starts() || planned_w_ != lb.w || planned_h_ != lb.h;
    if (restart) {
        planned_scene_ = engine.scene_starts();
        planned_w_ = lb.w, planned_h_ = lb.h;
        next_to_plan_ = 0;
        // The scene on screen: all of its art, whatever the budget.
        std::vector<RasterJobs::Request> current;
        std::unordered_set<std::string> seen;
        std::vector<ArtUse> uses;
        art_uses(engine.objects(), uses);
        art_of(uses, lb, current, seen);
        // The scene that ended goes at once (what this scene draws too
        // stays); what was prepared for the scenes after it stays until the
        // new plan is worked out, as they may come next again (the menu).
        std::unordered_set<std::string> ended;
        for (std::size_t i = 0; i < plan_now_; ++i) ended.insert(raster_key(plan_[i].path, plan_[i].w, plan_[i].h));
        plan_.clear();
        plan_bytes_ = 0;
        plan_done_ = false;
        for (RasterJobs::Request& r : current) {
            plan_bytes_ += static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 4;
            plan_.push_back(std::move(r));
        }
        plan_now_ = plan_.size();
        for (auto it = cache_.begin(); it != cache_.end();) {
            auto here = it++;
            if (here->second.used >= frame_ || seen.count(here->first)) continue;
            if (ended.count(here->first) || !keep_.count(here->first)) forget(here);
        }
        keep_.swap(seen);
        send_plan();
        return;
    }
    if (plan_done_) return;
    // One scene that may come next per frame (one not read yet is read then);
    // their art is asked for once all are worked out.
    const auto& next = engine.next_scenes();
    if (next_to_plan_ >= next.size()) {
        finish_plan();
        return;
    }
    const std::string& name = next[next_to_plan_++];
    if (name == engine.scene_name()) return;
    Result<std::vector<ArtUse>> uses = engine.scene_source().art(name);
    if (!uses) return;  // refused: the load itself will say so
    std::vector<RasterJobs::Request> more;
    std::unordered_set<std::string> seen = keep_;
    art_of(uses.value(), lb, more, seen);
    std::vector<RasterJobs::Request> to_disk;
    for (RasterJobs::Request& r : more) {
        if (to_disk.empty() && add_to_plan(r)) continue;
        to_disk.push_back(std::move(r));
    }
    if (!to_disk.empty()) {
        // The budget is spent: what is left of this scene is drawn into the
        // raster cache, to be read (not drawn) when it starts; the scenes
        // after it are not prepared.
        jobs_.store_ahead(to_disk);
        finish_plan();
    }
}

void ArtTextures::finish_plan() {
    // What no scene to come needs goes before the next scenes' art is made,
    // so that the two are never held at once.
    plan_done_ = true;
    drop_unplanned();
    send_plan();
}

bool ArtTextures::add_to_plan(RasterJobs::Request r) {
    const std::size_t b = static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 4;
    if (plan_bytes_ + b > settings_.budget) return false;
    plan_bytes_ += b;
    keep_.insert(raster_key(r.path, r.w, r.h));
    plan_.push_back(std::move(r));
    return true;
}

void ArtTextures::send_plan() {
    // What is a texture already needs no work.
    std::vector<RasterJobs::Request> wanted;
    wanted.reserve(plan_.size());
    for (const auto& r : plan_) {
        const bool uploading = std::any_of(partial_.begin(), partial_.end(), [&](const Partial& p) {
            return p.px.w > 0 && p.path == r.path && p.key == raster_key(r.path, r.w, r.h);
        });
        if (!peek(r.path, r.w, r.h) && !broken(r.path) && !uploading) wanted.push_back(r);
    }
    jobs_.prefetch(wanted);
}

void ArtTextures::end_frame(const Engine& engine, const Letterbox& lb) {
    if (settings_.prefetch) plan(engine, lb);
    // Prepared pictures become textures a band of rows at a time, for a
    // moment each frame, while the budget has room.
    const std::uint64_t start = SDL_GetPerformanceCounter();
    while (since(start) < settings_.upload_ms_later) {
        if (partial_.empty()) {
            bool started = false;
            for (const RasterJobs::Ref& ref : jobs_.waiting()) {
                // Room is made from textures no scene to come needs, never from the plan.
                if (!make_room(ref.bytes, false)) break;
                Pixels px;
                RasterKey on_disk;
                if (jobs_.take(ref.path, ref.w, ref.h, px, &on_disk) != RasterJobs::State::ready) continue;
                const std::string key = raster_key(ref.path, ref.w, ref.h);
                if (px.argb.empty()) {
                    // Left on disk: read a band at a time as it is uploaded.
                    if (!start_stream(key, ref.path, on_disk)) continue;  // gone since: made when drawn
                } else {
                    SDL_Texture* tex = make_texture(ref.path, px);
                    if (!tex) continue;
                    partial_.push_back(Partial{key, ref.path, std::move(px), tex, 0, 0, nullptr});
                }
                started = true;
                break;
            }
            if (!started) break;
        }
        Partial& p = partial_.front();
        if (upload_rows(p, settings_.upload_ms_later, start)) {
            if (!adopt(p, 0) && p.tex) SDL_DestroyTexture(p.tex);  // not drawn yet: the first to go when room is needed
            partial_.erase(partial_.begin());
        }
    }
    evict();
    upload_ms_ = 0;
    ++frame_;
}

void ArtTextures::textures_lost() {
    for (auto& [key, t] : cache_) SDL_DestroyTexture(t.tex);
    cache_.clear();
    by_art_.clear();
    bytes_ = 0;
}

void ArtTextures::forget(std::unordered_map<std::string, Texture>::iterator it) {
    bytes_ -= it->second.bytes;
    SDL_DestroyTexture(it->second.tex);
    auto [a, b] = by_art_.equal_range(it->first.substr(0, it->first.rfind('|')));
    for (auto i = a; i != b; ++i)
        if (i->second == it->first) {
            by_art_.erase(i);
            break;
        }
    cache_.erase(it);
}

void ArtTextures::drop_unseen() {
    // end_frame() has moved on: the frame last drawn is frame_ - 1.
    for (auto it = cache_.begin(); it != cache_.end();) {
        auto here = it++;
        if (here->second.used + 1 < frame_) forget(here);
    }
}

void ArtTextures::drop_unplanned() {
    // Called from end_frame(), before it moves on: this frame is frame_.
    for (auto it = cache_.begin(); it != cache_.end();) {
        auto here = it++;
        if (here->second.used < frame_ && !keep_.count(here->first)) forget(here);
    }
}

bool ArtTextures::make_room(std::size_t need, bool planned_too) {
    // Least recently drawn first; what this frame drew always stays.
    while (bytes_ + need > settings_.budget) {
        auto oldest = cache_.end();
        bool oldest_planned = true;
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->second.used >= frame_) continue;
            const bool planned = keep_.count(it->first) != 0;
            if (planned && !planned_too) continue;
            if (oldest == cache_.end() || (oldest_planned && !planned) ||
                (oldest_planned == planned && it->second.used < oldest->second.used)) {
                oldest = it;
                oldest_planned = planned;
            }
        }
        if (oldest == cache_.end()) return false;
        forget(oldest);
    }
    return true;
}

void ArtTextures::evict() {
    // While the art of what comes next is prepared, the plan stays: it fits
    // the budget, and what goes past it is drawn now (the ad card) and given
    // back as soon as it is not.
    make_room(0, !settings_.prefetch);
}

}  // namespace tq::raster
