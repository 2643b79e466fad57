// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The raster cache on disk: $XDG_CACHE_HOME/tapquest/ (or ~/.cache/tapquest/),
// one file per picture, named by the art's content hash and the size asked
// for. Files are written whole or not at all (a temporary file in the same
// folder, then a rename), so a crash or a full disk never leaves half a
// picture under a good name. A file that does not read back exactly as
// written is removed and its picture drawn anew.
//
// Every file is opened without waiting (a FIFO at a picture's name would
// block a reader for good) and read only when it is a regular file; a
// folder or other non-file at a picture's name is left alone and that
// picture is drawn from its SVG, the rest of the cache unaffected.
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
#include <vector>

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
    // A picture's file read a band of rows at a time, so that a large picture
    // goes to its texture without being held whole in memory. Only the header
    // is checked when it opens; the checksum once the last row is read: a
    // file that ends early or does not match is removed, and what was read
    // from it must be thrown away.
    class Stream {
    public:
        Stream() = default;
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        int w = 0, h = 0;
        bool opaque = false;
        // The next `rows` rows (w pixels each). False: the file failed.
        bool read_rows(std::uint32_t* dst, int rows);
        // After the last row: whether every pixel was the file's own.
        bool good();

    private:
        friend class DiskCache;
        void fail();
        int fd_ = -1;
        std::string file_;
        std::vector<std::uint8_t> header_;
        std::optional<PixelChecksum> sum_;
        int row_ = 0;
        bool failed_ = false;
    };
    // Opens the file of `key` into `s` (header checked). False: no good file.
    bool open(const RasterKey& key, Stream& s);
    // Keeps the picture for later runs. Returns false when it was not kept.
    bool store(const RasterKey& key, const Pixels& px);

    // Keeps the folder within `max_bytes` and `max_files` of its own: the
    // pictures used longest ago go first (a hit marks a file used). Other
    // files are left alone. Gives up at once when `*stop` is set.
    void trim(std::uint64_t max_bytes, std::size_t max_files, const std::atomic<bool>* stop = nullptr);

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
