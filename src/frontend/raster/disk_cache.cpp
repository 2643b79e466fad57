// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/raster/disk_cache.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>      // open
#include <sys/stat.h>   // mkdir, fstat, stat
#include <unistd.h>     // read, write, close, fsync, getpid

namespace tq::raster {

namespace {

// mkdir -p, mode 0700 for what it makes.
bool make_dirs(const std::string& dir) {
    if (dir.empty()) return false;
    std::string part;
    std::size_t at = 0;
    while (at != std::string::npos) {
        // The search starts one past the last slash, so a leading "/" never yields an empty part:
        // "/a/b" gives "/a", then "/a/b" once find returns npos, which also ends the loop.
        at = dir.find('/', at + 1);
        part = dir.substr(0, at);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so only this last check
    // proves that the path is a folder.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes on after short reads and interrupted calls; false means an error or a file that ended
// before n bytes, and then `to` may be partly filled.
bool read_fully(int fd, void* to, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(to);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::read(fd, p + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    return got == n;
}

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The file of a picture, opened for reading without waiting (O_NONBLOCK: a
// FIFO would block open() until a writer came) and without following a
// link: -1 when there is none, or when what is there is not a regular file.
int open_picture(const std::string& file, struct stat& st) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether something other than a picture's file (a folder, a FIFO, a
// device) is at its name: that picture is then neither read nor written.
bool not_a_file_at(const std::string& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

}  // namespace

// With an empty folder name the cache starts switched off, so load, open, store and trim return at
// once and no warning is given.
DiskCache::DiskCache(std::string dir, Warn warn) : dir_(std::move(dir)), warn_(std::move(warn)) {
    if (dir_.empty()) off_ = true;
}

// Only absolute paths are accepted from the environment; with neither variable usable the result
// is empty, which the constructor takes as no cache.
std::string DiskCache::default_dir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/tapquest";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/tapquest";
    return {};
}

std::string DiskCache::file_for(const RasterKey& key) const {
    char name[64];
    // Content 0x2a at 300x200 becomes "/000000000000002a-300x200.raster". The longest possible
    // name is 48 characters, so it fits the buffer. trim() finds the cache's files by this ending,
    // so the two must change together.
    std::snprintf(name, sizeof name, "/%016" PRIx64 "-%dx%d.raster", key.content, key.w, key.h);
    return dir_ + name;
}

void DiskCache::give_up(const std::string& why) {
    // The exchange lets just the first caller through, so several workers failing together produce
    // one warning.
    if (!off_.exchange(true) && warn_)
        warn_("raster cache " + dir_ + " is not used (" + why + "); art is drawn from its SVG files");
}

bool DiskCache::ensure_dir() {
    // Runs at the first store, so merely looking for pictures creates no folder; workers arriving
    // meanwhile wait here for the result.
    std::call_once(made_, [&] { made_ok_ = make_dirs(dir_); });
    if (!made_ok_) give_up(std::string("cannot make the folder: ") + std::strerror(errno));
    return made_ok_;
}

std::optional<Pixels> DiskCache::load(const RasterKey& key) {
    if (off_) return std::nullopt;
    const std::string file = file_for(key);
    struct stat st {};
    const int fd = open_picture(file, st);
    if (fd < 0) return std::nullopt;
    // The header first; then the pixels, straight into place (nothing larger
    // than the header says, and the header must agree with the file's length).
    auto read_into = [fd](void* to, std::size_t n) { return read_fully(fd, to, n); };
    std::vector<std::uint8_t> header(file_header_size);
    Pixels px;
    bool ok = read_into(header.data(), header.size()) &&
              check_header(header, static_cast<std::uint64_t>(st.st_size), key, px) == ReadFault::none;
    if (ok) {
        px.argb.resize(static_cast<std::size_t>(px.w) * static_cast<std::size_t>(px.h));
        ok = read_into(px.argb.data(), px.argb.size() * 4) && check_pixels(header, px) == ReadFault::none;
    }
    ::close(fd);
    if (ok) {
        ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);  // used now: kept longest when the folder is trimmed
        return px;
    }
    // Damaged, stale or foreign: never trusted; it is replaced when the picture is stored.
    ::unlink(file.c_str());
    return std::nullopt;
}

bool DiskCache::open(const RasterKey& key, Stream& s) {
    if (off_) return false;
    if (s.fd_ >= 0) ::close(s.fd_);
    s.fd_ = -1;
    s.w = s.h = s.row_ = 0;
    s.opaque = s.failed_ = false;
    s.sum_.reset();
    s.file_ = file_for(key);
    struct stat st {};
    s.fd_ = open_picture(s.file_, st);
    if (s.fd_ < 0) return false;
    s.header_.resize(file_header_size);
    Pixels px;
    if (read_fully(s.fd_, s.header_.data(), s.header_.size()) &&
        check_header(s.header_, static_cast<std::uint64_t>(st.st_size), key, px) == ReadFault::none) {
        s.w = px.w, s.h = px.h, s.opaque = px.opaque;
        s.sum_.emplace(s.header_, static_cast<std::size_t>(px.w) * static_cast<std::size_t>(px.h) * 4);
        ::utimensat(AT_FDCWD, s.file_.c_str(), nullptr, 0);
        return true;
    }
    s.fail();
    return false;
}

// Dropping a half-read stream just closes it; the file stays, since nothing was found wrong with
// it.
DiskCache::Stream::~Stream() {
    if (fd_ >= 0) ::close(fd_);
}

void DiskCache::Stream::fail() {
    // Damaged, stale or foreign: never trusted; it is replaced when the picture is stored.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Deletes at most once per opening: a repeated call must not remove a new file stored under
    // the same name since.
    if (!failed_ && !file_.empty()) ::unlink(file_.c_str());
    failed_ = true;
}

// `dst` needs room for rows * w pixels. Asking for more rows than remain counts as a failure and
// deletes the file: with h = 100 and 96 rows read, the last band must be 4, not 8.
bool DiskCache::Stream::read_rows(std::uint32_t* dst, int rows) {
    if (failed_ || fd_ < 0 || rows < 0 || rows > h - row_) {
        fail();
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(w) * 4;
    if (!read_fully(fd_, dst, n)) {
        fail();
        return false;
    }
    // Rows are summed in file order as they are handed out, so they remain unverified until good()
    // has compared the total.
    sum_->add(dst, n);
    row_ += rows;
    return true;
}

// Call it only after the last row: with rows still unread it fails and deletes the file. On false,
// the pixels already handed out must not be used.
bool DiskCache::Stream::good() {
    if (failed_ || row_ != h || !sum_ || !sum_->matches()) {
        fail();
        return false;
    }
    return true;
}

bool DiskCache::store(const RasterKey& key, const Pixels& px) {
    if (off_ || !ensure_dir()) return false;
    const std::string file = file_for(key);
    // A folder (or FIFO, device) at this picture's name: this picture is not kept, every other one is.
    if (not_a_file_at(file)) return false;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u", static_cast<long>(::getpid()), temp_counter_.fetch_add(1));
    const std::string temp = file + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        give_up(std::string("cannot write in it: ") + std::strerror(errno));
        return false;
    }
    // The pixels are written from where they are: no copy of a large picture.
    const std::vector<std::uint8_t> header = encode_header(key, px);
    bool ok = write_all(fd, header.data(), header.size()) &&
              write_all(fd, reinterpret_cast<const std::uint8_t*>(px.argb.data()), px.argb.size() * 4);
    const int err = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        // A folder made at the name meanwhile: that picture alone is not kept.
        const int why = errno;
        ::unlink(temp.c_str());
        if (why == EISDIR || why == ENOTEMPTY || why == EEXIST || not_a_file_at(file)) return false;
        give_up(std::string("cannot write in it: ") + std::strerror(why));
        return false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        give_up(std::string("cannot write in it: ") + std::strerror(err ? err : errno));
        return false;
    }
    return true;
}

}  // namespace tq::raster

namespace tq::raster {

void DiskCache::trim(std::uint64_t max_bytes, std::size_t max_files, const std::atomic<bool>* stop) {
    if (off_) return;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    namespace fs = std::filesystem;
    struct Entry {
        fs::path path;
        std::uint64_t size;
        std::int64_t used_ns;  // last written: a file is touched when it is used
    };
    // The newest `max_files` seen so far, the oldest on top: a file that
    // falls out of them is not among the newest of the folder either, and
    // goes at once. So a folder of far too many files shrinks while it is
    // read, and a run that quits before the end has still made room.
    auto oldest_on_top = [](const Entry& a, const Entry& b) { return a.used_ns > b.used_ns; };
    std::vector<Entry> kept;
    std::uint64_t total = 0;
    auto remove = [](const Entry& e) { ::unlink(e.path.c_str()); };
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end && !stopped(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        // Only this cache's own files: pictures, and temporary files of writes that died.
        const bool ours = name.size() > 7 && (name.ends_with(".raster") || name.find(".raster.tmp.") != std::string::npos);
        // One stat for the kind, size and time (the directory entry would ask three times).
        struct stat st {};
        if (!ours || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        Entry e{p, static_cast<std::uint64_t>(st.st_size), std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
        if (kept.size() == max_files) {
            if (max_files == 0 || e.used_ns <= kept.front().used_ns) {
                remove(e);
                continue;
            }
            std::pop_heap(kept.begin(), kept.end(), oldest_on_top);
            remove(kept.back());
            total -= kept.back().size;
            kept.pop_back();
        }
        total += e.size;
        kept.push_back(std::move(e));
        std::push_heap(kept.begin(), kept.end(), oldest_on_top);
    }
    if (stopped() || total <= max_bytes) return;
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.used_ns < b.used_ns; });
    for (const Entry& f : kept) {
        if (total <= max_bytes || stopped()) break;
        if (::unlink(f.path.c_str()) == 0) total -= f.size;
    }
}

}  // namespace tq::raster
