// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/prefs.hpp"
#include "services/shown_text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>  // makedev, for the lock table's device numbers
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/checked_json.hpp"

namespace tq {

namespace {

using PrefMap = std::map<std::string, std::int32_t, std::less<>>;

// Nothing the game writes comes near this; a bigger file is not ours.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;
// How much of a key or a bad value an error message shows.
constexpr std::size_t kShownBytes = 64;

std::string errno_text(int e) { return std::strerror(e); }

// Printable ASCII stays as it is (backslash doubled); every other byte is \xNN.
std::string escape_bytes(std::string_view s, std::size_t max_bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    std::size_t n = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (n++ == max_bytes) {
            out += "...";
            break;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c <= 0x7e) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xf]);
        }
    }
    return out;
}

std::string quoted_key(std::string_view key) {
    std::string out = "\"";
    for (char c : escape_bytes(key, kShownBytes)) {
        if (c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// What is wrong with a key, phrased to follow the key ("is empty"), or "" if nothing.
std::string key_problem(std::string_view key) {
    if (key.empty()) return "is empty";
    if (key.size() > 64) return "is " + std::to_string(key.size()) + " characters long (at most 64)";
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || c > 0x7e) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(c));
            return std::string("has byte ") + buf + " at offset " + std::to_string(i) +
                   " (only printable ASCII is allowed)";
        }
    }
    return {};
}

Status check_key(std::string_view key) {
    std::string problem = key_problem(key);
    if (problem.empty()) return Status::success();
    return Error{"preference key " + quoted_key(key) + " " + problem};
}

// JSON pointer of a member of the top-level object, made safe to print.
std::string member_pointer(std::string_view key) {
    std::string token;
    for (char c : key) {
        if (c == '~') {
            token += "~0";
        } else if (c == '/') {
            token += "~1";
        } else {
            token.push_back(c);
        }
    }
    return "/" + escape_bytes(token, kShownBytes);
}

// ---- reading ---------------------------------------------------------------

struct Fault {
    std::string pointer;  // "" for the whole document
    std::string what;
};

// Reads the file with nlohmann's event parser instead of building a document:
// the file is one flat object, so anything nested is refused as soon as it
// opens, duplicate keys are caught, and a number's own text is at hand.
class PrefsReader {
public:
    using json = nlohmann::json;

    PrefMap values;
    std::optional<Fault> fault;

    bool null() { return scalar("null", "null"); }
    bool boolean(bool v) { return scalar(v ? "true" : "false", "true or false"); }
    bool number_integer(json::number_integer_t v) {
        if (depth_ != 1) return top_level_is("an integer");
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
            return fail(member_pointer(key_), "value " + std::to_string(v) + " is out of range");
        }
        values.emplace(key_, static_cast<std::int32_t>(v));
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (depth_ != 1) return top_level_is("an integer");
        if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int32_t>::max())) {
            return fail(member_pointer(key_), "value " + std::to_string(v) + " is out of range");
        }
        values.emplace(key_, static_cast<std::int32_t>(v));
        return true;
    }
    bool number_float(json::number_float_t, const json::string_t& text) {
        if (depth_ != 1) return top_level_is("a number");
        // Digits alone land here only when they overflow 64 bits.
        bool integral = text.find_first_of(".eE") == std::string::npos;
        if (integral) return fail(member_pointer(key_), "value " + escape_bytes(text, kShownBytes) + " is out of range");
        return fail(member_pointer(key_), "expected an integer, found " + escape_bytes(text, kShownBytes));
    }
    bool string(json::string_t& s) {
        if (depth_ != 1) return top_level_is("text");
        return fail(member_pointer(key_),
                    "expected an integer, found " + escape_bytes(json(s).dump(-1, ' ', true), kShownBytes));
    }
    bool binary(json::binary_t&) { return scalar("binary data", "binary data"); }
    bool start_object(std::size_t) {
        if (depth_ == 1) return fail(member_pointer(key_), "expected an integer, found an object");
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) {
        if (depth_ == 1) return fail(member_pointer(key_), "expected an integer, found a list");
        return top_level_is("a list");
    }
    bool end_array() { return true; }
    bool key(json::string_t& k) {
        key_ = k;
        std::string problem = key_problem(k);
        if (!problem.empty()) return fail(member_pointer(k), "key " + problem);
        if (values.count(k) != 0) return fail(member_pointer(k), "key appears twice");
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception& ex) {
        return fail("", escape_bytes(not_valid_json(ex), 300));
    }

private:
    bool scalar(const char* value, const char* kind) {
        if (depth_ != 1) return top_level_is(kind);
        return fail(member_pointer(key_), std::string("expected an integer, found ") + value);
    }
    bool top_level_is(std::string what) { return fail("", "expected an object, found " + what); }
    bool fail(std::string pointer, std::string what) {
        fault = Fault{std::move(pointer), std::move(what)};
        return false;
    }

    int depth_ = 0;
    std::string key_;
};

std::variant<PrefMap, Fault> read_prefs(std::string_view text) {
    if (text.empty()) return Fault{"", "empty"};
    // The parser would take a NUL byte for the end of the text and ignore
    // the rest; the game never writes one, so the file is not ours.
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) return Fault{"", not_valid_json(text, nul)};
    PrefsReader reader;
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    if (!ok || reader.fault) {
        if (reader.fault) return *reader.fault;
        return Fault{"", "not valid JSON"};
    }
    return std::move(reader.values);
}

// ---- files -----------------------------------------------------------------

int open_retry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int fsync_retry(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Folder and file name of a path: "a/b/prefs.json" -> "a/b", "prefs.json".
std::pair<std::string, std::string> split_path(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Makes the entries of `dir` (a new file, a rename) survive a power cut. Returns errno or 0.
int sync_folder(const std::string& dir) {
    int fd = open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = fsync_retry(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

// mkdir -p with mode 0700 for every folder it makes. Returns "" or what went wrong.
std::string make_folders(const std::string& dir) {
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        std::size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        if (next > pos) {
            std::string folder = dir.substr(0, next);
            if (::mkdir(folder.c_str(), 0700) == 0) {
                ::chmod(folder.c_str(), 0700);  // whatever the umask says
                sync_folder(split_path(folder).first);
            } else {
                int e = errno;
                struct stat st {};
                if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    if (e == EEXIST) e = ENOTDIR;
                    return "cannot create folder " + folder + ": " + errno_text(e);
                }
            }
        }
        pos = next + 1;
    }
    return {};
}

std::string temp_prefix(const std::string& base) { return "." + base + ".tmp-"; }

// Several copies of the game may share one store (two windows, a window and
// a headless run). Each read-merge-write, and the start-up clean-up, holds
// an advisory lock on "<store>.lock" beside it, so no copy writes from a
// stale read. The lock file is opened for writing (made when missing) or,
// when that is refused (mode 0400, another owner's file, a folder at its
// name), for reading: flock works on either. Taking it is polled for a
// bounded time, never waited on without end: a copy stopped while it holds
// the lock (Ctrl-Z, a debugger) must not stop this one. Where no lock can be
// had at all (nothing can be opened there, a file system without locks) the
// store works on without it, merging as ever.
class StoreLock {
public:
    enum class State { held, busy, none };

    StoreLock(const std::string& path, std::chrono::milliseconds wait) : name_(path + ".lock") {
        fd_ = open_retry(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd_ < 0) {
            const int e = errno;
            fd_ = open_retry(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd_ < 0) {
                why_ = "the lock " + name_ + " cannot be opened (" + errno_text(e) + ")";
                return;
            }
        }
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                state_ = State::held;
                return;
            }
            const int e = errno;
            if (e == EINTR) continue;
            if (e != EWOULDBLOCK) {
                why_ = "the lock " + name_ + " cannot be taken (" + errno_text(e) + ")";
                break;
            }
            if (std::chrono::steady_clock::now() >= until) {
                state_ = State::busy;
                why_ = holder() + " holds the lock " + name_;
                break;
            }
            const timespec pause{0, 2'000'000};
            ::nanosleep(&pause, nullptr);
        }
        ::close(fd_);
        fd_ = -1;
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    State state() const { return state_; }
    // Who holds it (busy), or why there is none.
    const std::string& why() const { return why_; }

private:
    // "process 1234 (tapquest)" from the kernel's table of locks, or
    // "another program" where it does not say.
    std::string holder() const {
        struct stat st {};
        std::FILE* f = ::fstat(fd_, &st) == 0 ? std::fopen("/proc/locks", "re") : nullptr;
        if (!f) return "another program";
        long pid = 0, same_inode = 0;
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter has "->" for its kind.
            char kind[16];
            long p = 0;
            unsigned major_no = 0, minor_no = 0;
            unsigned long inode = 0;
            if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &p, &major_no, &minor_no, &inode) != 5 ||
                std::strcmp(kind, "FLOCK") != 0 || inode != st.st_ino || p <= 0)
                continue;
            if (makedev(major_no, minor_no) == st.st_dev) {
                pid = p;
                break;
            }
            same_inode = p;  // some file systems show another device number
        }
        std::fclose(f);
        if (pid == 0) pid = same_inode;
        if (pid == 0) return "another program";
        std::string who = "process " + std::to_string(pid);
        if (std::FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
            char name[64] = {};
            if (std::fgets(name, sizeof name, comm)) {
                std::string n = escape_bytes(std::string_view(name, std::strcspn(name, "\n")), 32);
                if (!n.empty()) who += " (" + n + ")";
            }
            std::fclose(comm);
        }
        return who;
    }

    std::string name_;
    int fd_ = -1;
    State state_ = State::none;
    std::string why_;
};

// The process that made a temp file ".<base>.tmp-<pid>-<n>", or 0 when the
// name holds none.
pid_t temp_owner(std::string_view rest) {
    pid_t pid = 0;
    std::size_t i = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < 100000000; ++i) pid = pid * 10 + (rest[i] - '0');
    if (i == 0 || i >= rest.size() || rest[i] != '-') return 0;
    return pid;
}

// Temp files are left behind only by a copy that died mid-write. One whose
// maker is still running may be in the middle of its write and is kept.
void remove_stale_temps(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::string prefix = temp_prefix(base);
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name.substr(0, prefix.size()) != prefix) continue;
        pid_t owner = temp_owner(name.substr(prefix.size()));
        if (owner > 0 && owner != ::getpid() && (::kill(owner, 0) == 0 || errno == EPERM)) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

struct Loaded {
    // unreadable: there is something at the path that could not be read;
    // it may well hold the player's progress, so it is never moved or replaced.
    enum Kind { missing, ok, damaged, unreadable } kind = missing;
    PrefMap values;
    std::string reason;
};

Loaded load_file(const std::string& path) {
    Loaded out;
    // O_NONBLOCK so that a FIFO planted at the path cannot hang the game.
    int fd = open_retry(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT) return out;
        out.kind = Loaded::unreadable;
        out.reason = errno_text(e);
        return out;
    }
    struct stat st {};
    std::string text;
    out.kind = Loaded::damaged;
    if (::fstat(fd, &st) != 0) {
        out.kind = Loaded::unreadable;
        out.reason = errno_text(errno);
    } else if (S_ISDIR(st.st_mode)) {
        out.kind = Loaded::unreadable;
        out.reason = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        out.kind = Loaded::unreadable;
        out.reason = "it is not a regular file";
    } else if (st.st_size > kMaxFileBytes) {
        out.reason = std::to_string(st.st_size) + " bytes, far too large";
    } else {
        out.kind = Loaded::ok;
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                out.kind = Loaded::unreadable;
                out.reason = errno_text(errno);
                break;
            }
            if (n == 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) {
                out.kind = Loaded::damaged;
                out.reason = "far too large";
                break;
            }
        }
    }
    ::close(fd);
    if (out.kind != Loaded::ok) return out;

    auto parsed = read_prefs(text);
    if (auto* fault = std::get_if<Fault>(&parsed)) {
        out.kind = Loaded::damaged;
        out.reason = fault->pointer.empty() ? fault->what : fault->pointer + ": " + fault->what;
    } else {
        out.values = std::move(std::get<PrefMap>(parsed));
    }
    return out;
}

// rename() that fails with EEXIST instead of replacing `to`.
int rename_no_replace(const char* from, const char* to) {
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // The file system cannot do it atomically; check first instead.
#endif
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return ::rename(from, to);
}

// Moves a damaged file to the first free "<path>.damaged-N". Returns the new
// name, or "" with errno set.
std::string move_aside(const std::string& path) {
    for (unsigned n = 1; n != 0; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
        if (rename_no_replace(path.c_str(), aside.c_str()) == 0) {
            sync_folder(split_path(path).first);
            return aside;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

Status save_failed(const std::string& path, const std::string& step, int e) {
    return Error{"cannot save preferences to " + path + ": " + step + ": " + errno_text(e)};
}

// Replaces the file at `path` with `text` so that, whatever happens, the file
// holds either the old text or the new one, and the new one once this returns
// ok. A failure leaves its errno in `failed_errno`.
Status write_atomically(const std::string& path, const std::string& text, int& failed_errno) {
    static std::atomic<unsigned> counter{0};
    auto [dir, base] = split_path(path);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "/" + temp_prefix(base) + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1));
        fd = open_retry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failed_errno = errno;
        return save_failed(path, "cannot create temp file " + temp, failed_errno);
    }

    // Takes errno first: building the message may allocate, and that may touch errno.
    auto abandon = [&](const char* step, bool close_fd, int e = 0) {
        if (e == 0) e = errno;
        failed_errno = e;
        if (close_fd) ::close(fd);
        ::unlink(temp.c_str());
        return save_failed(path, std::string(step) + " " + temp, e);
    };

    if (::fchmod(fd, 0600) != 0) return abandon("cannot set the mode of", true);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon("cannot write", true);
        if (n == 0) return abandon("cannot write", true, EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync_retry(fd) != 0) return abandon("cannot flush", true);
    // close() can report a late write error on some file systems.
    if (::close(fd) != 0 && errno != EINTR) return abandon("cannot close", false);
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("cannot rename", false);
    // The new file is in place now; this makes the rename itself survive a power cut.
    if (int e = sync_folder(dir); e != 0) {
        failed_errno = e;
        return save_failed(path, "cannot flush folder " + dir, e);
    }
    return Status::success();
}

std::string serialize(const PrefMap& values) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values) j[k] = v;
    return j.dump(2) + "\n";
}

}  // namespace

bool valid_pref_key(std::string_view key) { return key_problem(key).empty(); }

Status check_pref_key(std::string_view key) { return check_key(key); }

// ---- MemoryPreferences -------------------------------------------------------

std::int32_t MemoryPreferences::get_int(std::string_view key, std::int32_t fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool MemoryPreferences::has(std::string_view key) const { return values_.find(key) != values_.end(); }

Status MemoryPreferences::set_int(std::string_view key, std::int32_t value) {
    if (Status st = check_key(key); !st) return st;
    values_ = merge_prefs(values_, pref_change(values_, key, value), rising_);
    return Status::success();
}

// ---- FilePreferences ---------------------------------------------------------

namespace {

SaveTrouble trouble_of(int e) { return e == ENOSPC || e == EDQUOT ? SaveTrouble::storage_full : SaveTrouble::cannot_write; }

}  // namespace

Result<FilePreferences> FilePreferences::open(std::string path,
                                              const std::function<void(const std::string&)>& warn,
                                              std::vector<std::string> rising_keys,
                                              std::chrono::milliseconds lock_wait) {
    if (path.empty()) return Error{"preferences path is empty"};
    auto [dir, base] = split_path(path);
    if (base.empty() || base == "." || base == "..") {
        return Error{"preferences path " + path + " names a folder, not a file"};
    }
    if (std::string problem = make_folders(dir); !problem.empty()) {
        return Error{"cannot open preferences " + path + ": " + problem};
    }
    FilePreferences prefs(std::move(path));
    prefs.warn_ = warn;
    prefs.lock_wait_ = lock_wait;
    prefs.rising_.insert(rising_keys.begin(), rising_keys.end());
    StoreLock lock(prefs.path_, lock_wait);
    if (lock.state() == StoreLock::State::busy) {
        // Read all the same: the file is only ever replaced whole. What
        // needs the lock waits for the first save that gets it.
        prefs.settled_ = false;
        prefs.trouble_ = SaveTrouble::lock_busy;
        prefs.trouble_message_ = lock.why();
    } else {
        remove_stale_temps(dir, base);
    }
    Loaded loaded = load_file(prefs.path_);
    if (loaded.kind == Loaded::ok) {
        prefs.values_ = std::move(loaded.values);
    } else if (loaded.kind == Loaded::unreadable) {
        // Perhaps the player's progress, perhaps somebody's folder: left as
        // it is, and the game plays on without saving.
        prefs.memory_only_ = true;
        prefs.trouble_ = SaveTrouble::cannot_write;
        prefs.trouble_message_ = "progress will not be kept this time: the preferences file " + prefs.path_ +
                                 " cannot be read (" + loaded.reason +
                                 "), so it is left as it is and nothing is saved until the game is started again";
        if (warn) warn(prefs.trouble_message_);
    } else if (loaded.kind == Loaded::damaged) {
        std::string head = "preferences file " + prefs.path_ + " is damaged (" + loaded.reason + "); ";
        if (!prefs.settled_) {
            prefs.damaged_in_place_ = true;
            if (warn) warn(head + "starting empty; it is moved aside at the first save (another copy holds the lock)");
        } else if (std::string aside = move_aside(prefs.path_); !aside.empty()) {
            if (warn) warn(head + "moved aside to " + aside + "; starting empty");
        } else {
            int e = errno;
            prefs.damaged_in_place_ = true;
            if (warn) {
                warn(head + "could not move it aside (" + errno_text(e) +
                     "); starting empty and not saving over it");
            }
        }
    }
    return prefs;
}

std::int32_t FilePreferences::get_int(std::string_view key, std::int32_t fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool FilePreferences::has(std::string_view key) const { return values_.find(key) != values_.end(); }

void FilePreferences::note_no_lock(const std::string& why) {
    if (no_lock_said_) return;
    no_lock_said_ = true;
    if (warn_) {
        warn_(why + ": saving " + path_ +
              " without it; each save still merges with the file, but two copies saving at the same moment may "
              "undo each other's last change");
    }
}

Status FilePreferences::refuse(Status why, SaveTrouble trouble) {
    trouble_ = trouble;
    trouble_message_ = why.message();
    return why;
}

Status FilePreferences::change(std::string_view key, std::int32_t value) {
    if (Status st = check_key(key); !st) return st;
    const PrefMap made = pref_change(values_, key, value);
    values_ = merge_prefs(values_, made, rising_);
    pending_ = merge_prefs(pending_, made, rising_);
    return Status::success();
}

Status FilePreferences::set_int(std::string_view key, std::int32_t value) {
    if (Status st = change(key, value); !st) return st;
    return save();
}

// Under the lock: what is stored now, merged with what this copy knows,
// then the changes not yet saved, written as a whole. Another copy's values
// are kept (theirs win for the keys both have and this copy did not change:
// they were written later), except that a rising key keeps the greatest
// value any copy stored.
Status FilePreferences::save() {
    if (memory_only_ || (pending_.empty() && settled_)) return Status::success();
    StoreLock lock(path_, lock_wait_);
    if (lock.state() == StoreLock::State::busy) {
        Status busy = refuse(Error{"cannot save preferences to " + path_ + " yet: " + lock.why()}, SaveTrouble::lock_busy);
        trouble_message_ = lock.why();
        return busy;
    }
    if (!settled_) {
        auto [dir, base] = split_path(path_);
        remove_stale_temps(dir, base);
        settled_ = true;
    }
    if (pending_.empty()) {
        trouble_ = SaveTrouble::none;
        trouble_message_.clear();
        return Status::success();
    }
    Loaded now = load_file(path_);
    PrefMap next;
    switch (now.kind) {
        case Loaded::unreadable:
            return refuse(Error{"cannot save preferences to " + path_ + ": the file there cannot be read (" +
                                now.reason + "), so it is not replaced"},
                          SaveTrouble::cannot_write);
        case Loaded::damaged: {
            std::string aside = move_aside(path_);
            if (aside.empty()) {
                int e = errno;
                return refuse(save_failed(path_, "the damaged file there could not be moved aside", e),
                              SaveTrouble::cannot_write);
            }
            if (warn_) {
                warn_(damaged_in_place_ ? "the damaged preferences file " + path_ + " is moved aside to " + aside
                                        : "preferences file " + path_ + " is damaged (" + now.reason +
                                              "); moved aside to " + aside + "; saving what this game knows");
            }
            damaged_in_place_ = false;
            next = values_;
            break;
        }
        case Loaded::missing: next = values_; break;
        case Loaded::ok: next = merge_prefs(values_, now.values, rising_); break;
    }
    // What this copy changed and has not saved yet is newer than anything stored.
    next = merge_prefs(next, pending_, rising_);
    int e = 0;
    if (Status st = write_atomically(path_, serialize(next), e); !st) return refuse(st, trouble_of(e));
    if (lock.state() == StoreLock::State::none) note_no_lock(lock.why());
    values_ = std::move(next);
    pending_.clear();
    trouble_ = SaveTrouble::none;
    trouble_message_.clear();
    return Status::success();
}

// ---- free functions ----------------------------------------------------------

namespace {

std::int32_t generation_of(const PrefMap& m) {
    auto it = m.find(reset_generation_key);
    return it == m.end() ? 0 : it->second;
}

}  // namespace

PrefMap merge_prefs(const PrefMap& older, const PrefMap& newer, const std::set<std::string, std::less<>>& rising) {
    const std::int32_t old_gen = generation_of(older), new_gen = generation_of(newer);
    const std::int32_t gen = std::max(old_gen, new_gen);
    auto progress = [&](const std::string& k) { return k != reset_generation_key && rising.count(k) != 0; };
    PrefMap out;
    for (const auto& [k, v] : older)
        if (!(old_gen < gen && progress(k))) out.emplace(k, v);
    for (const auto& [k, v] : newer) {
        if (new_gen < gen && progress(k)) continue;
        auto [it, added] = out.emplace(k, v);
        if (!added) it->second = rising.count(k) != 0 ? std::max(it->second, v) : v;
    }
    if (out.count(reset_generation_key) != 0) out[reset_generation_key] = gen;
    return out;
}

PrefMap pref_change(const PrefMap& current, std::string_view key, std::int32_t value) {
    PrefMap made{{std::string(key), value}};
    if (const std::int32_t gen = generation_of(current); gen != 0) made.emplace(reset_generation_key, gen);
    return made;
}

Result<PrefMap> parse_prefs(std::string_view text, std::string_view origin) {
    auto parsed = read_prefs(text);
    if (auto* fault = std::get_if<Fault>(&parsed)) {
        return Error{json_fault_message(origin, fault->pointer, fault->what)};
    }
    return std::move(std::get<PrefMap>(parsed));
}

std::string default_prefs_path() {
    auto trimmed = [](std::string s) {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        if (s == "/") s.clear();
        return s;
    };
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return trimmed(xdg) + "/tapquest/prefs.json";
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0]) {
        home = env;
    } else {
        // No HOME (a bare service environment): ask the user database.
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
        if (home.empty()) home = ".";
    }
    return trimmed(home) + "/.local/share/tapquest/prefs.json";
}

}  // namespace tq
