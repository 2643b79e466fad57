// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/assets.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Under node the executable is the script node was given.
EM_JS(int, tq_script_dir, (char* buf, int size), {
    if (typeof process === 'undefined' || !process.argv || process.argv.length < 2) return 0;
    var path = require('path');
    var dir = path.dirname(path.resolve(process.argv[1]));
    if (lengthBytesUTF8(dir) + 1 > size) return 0;
    stringToUTF8(dir, buf, size);
    return 1;
});
#endif

namespace tq {

namespace {

const FileAssets plain_files;
const AssetSource* current = nullptr;

bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first part of a data folder that is not there, or "" when none is missing.
std::string missing_part(const std::string& dir) {
    for (const char* sub : {"scenes", "art", "sounds", "config"})
        if (!is_dir(dir + "/" + sub)) return std::string(sub) + "/";
    if (!assets().is_file(dir + "/config/ads.json")) return "config/ads.json";
    return {};
}

}  // namespace

bool FileAssets::read_into(const std::string& path, std::size_t limit, std::string& out) const {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // One byte more than the file says it has: a read that fills it has met the end.
    std::size_t want =
        std::min<std::size_t>(ok && st.st_size >= 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, limit);
    while (ok && out.size() < limit) {
        // The file may be longer than it said (it is growing).
        if (out.size() == want) want = std::min(limit, want * 2 + 1);
        const std::size_t have = out.size();
        out.resize(want);
        const ssize_t n = ::read(fd, out.data() + have, want - have);
        if (n < 0 && errno == EINTR) {
            out.resize(have);
            continue;
        }
        if (n < 0) ok = false;
        out.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n == 0) break;
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

bool FileAssets::is_file(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

const AssetSource& assets() { return current ? *current : plain_files; }
void set_assets(const AssetSource* source) { current = source; }

std::string executable_dir() {
    char buf[PATH_MAX];
#ifdef __EMSCRIPTEN__
    return tq_script_dir(buf, sizeof buf) ? std::string(buf) : std::string();
#endif
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string p(buf, static_cast<std::size_t>(n));
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
}

Result<std::string> find_data_dir(const std::string& given, const std::string& relative) {
    auto refuse = [](const std::string& dir, const std::string& part) {
        return Error{"no game data in " + dir + " (" + part +
                     " is missing); give the folder that holds scenes/, art/, sounds/ and config/ with --assets DIR"};
    };
    if (!given.empty()) {
        std::string dir = given;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // (kept as given, so that messages name the folder as the player wrote it)
        if (std::string part = missing_part(dir); !part.empty()) return refuse(dir, part);
        return dir;
    }
    const std::string exe = executable_dir();
    if (exe.empty()) return Error{"cannot tell where the game is installed; give its data folder with --assets DIR"};
    const std::string installed = std::filesystem::path(exe + "/" + relative).lexically_normal().string();
    const std::string build_tree = exe + "/tapquest-data";
    // An install wins; a build tree's data folder sits beside its binaries.
    if (is_dir(installed) || !is_dir(build_tree)) {
        if (std::string part = missing_part(installed); !part.empty()) return refuse(installed, part);
        return installed;
    }
    if (std::string part = missing_part(build_tree); !part.empty()) return refuse(build_tree, part);
    return build_tree;
}

}  // namespace tq
