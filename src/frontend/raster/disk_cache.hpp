// SPDX-License-Identifier: Zlib
// The raster cache on disk: $XDG_CACHE_HOME/tapquest/ (or ~/.cache/tapquest/),
// one file per picture, named by the art's content hash and the size asked
// for. Files are written whole or not at all (a temporary file in the same
// folder, then a rename), so a crash or a full disk never leaves half a
// picture under a good name. A file that does not read back exactly as
// written is removed and its picture drawn anew.
//
// Safe to use from several threads at once. A folder that cannot be made or
// written turns the cache off for the rest of the run: the game then draws
// from the SVG as it always can, and the first failure is reported once
// through `warn`.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frontend/raster/raster_file.hpp"

namespace tq::raster {

class DiskCache {
public:
    using Warn = std::function<void(const std::string&)>;

    // `dir` empty: no cache at all (loads miss, stores do nothing).
    DiskCache(std::string dir, Warn warn);

    // The folder the game uses: $XDG_CACHE_HOME/tapquest (an absolute
    // $XDG_CACHE_HOME only), else $HOME/.cache/tapquest, else none.
    static std::string default_dir();

    // The picture for `key`, if a good file holds it.
    std::optional<Pixels> load(const RasterKey& key);
    // Keeps the picture for later runs. Returns false when it was not kept.
    bool store(const RasterKey& key, const Pixels& px);

    // Keeps the folder within `max_bytes`: the pictures used longest ago go
    // first (a hit marks a file used). Other files are left alone.
    void trim(std::uint64_t max_bytes);

    const std::string& dir() const { return dir_; }
    std::string file_for(const RasterKey& key) const;
    bool enabled() const { return !off_.load(); }

private:
    void give_up(const std::string& why);
    bool ensure_dir();

    std::string dir_;
    Warn warn_;
    std::atomic<bool> off_{false};
    std::once_flag made_;
    bool made_ok_ = false;
    std::atomic<unsigned> temp_counter_{0};
};

}  // namespace tq::raster
