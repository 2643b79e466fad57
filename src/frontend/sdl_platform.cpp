// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/sdl_platform.hpp"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "engine/engine.hpp"
#include "services/log_output.hpp"
#include "services/prefs.hpp"

namespace tq {

// Loads asset files into strings, routes log lines to SDL and picks the path of the preferences
// file. A read first asks is_file, then copies blocks until the cap or the end, and leaves the
// output empty when it fails. The log and path functions share no state with the reader.
bool SdlAssets::read_into(const std::string& path, std::size_t max_bytes, std::string& out) const {
    out.clear();
    if (!is_file(path)) return false;
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return false;
    const Sint64 size = SDL_RWsize(rw);
    if (size > 0) out.reserve(std::min(static_cast<std::size_t>(size), max_bytes));
    char buf[16384];
    while (out.size() < max_bytes) {
        const size_t n = SDL_RWread(rw, buf, 1, std::min(sizeof buf, max_bytes - out.size()));
        if (n == 0) break;
        out.append(buf, n);
    }
    // Stopping at max_bytes counts as success: 100 bytes with a cap of 40 give 40 and true. Ending
    // at 60 of 100 under a cap of 200 is a failure. A negative size means unknown, so nothing can
    // be compared.
    const bool short_read = size >= 0 && out.size() < max_bytes && static_cast<Sint64>(out.size()) != size;
    SDL_RWclose(rw);
    if (short_read) out.clear();
    return !short_read;
}

bool SdlAssets::is_file(const std::string& path) const {
#ifdef __ANDROID__
    // The APK's assets have no stat(): a file is what SDL can open.
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw) SDL_RWclose(rw);
    return rw != nullptr;
#else
    return FileAssets().is_file(path);
#endif
}

namespace {

void sdl_log(LogLevel level, const std::string& line) {
    const SDL_LogPriority p = level == LogLevel::error     ? SDL_LOG_PRIORITY_ERROR
                              : level == LogLevel::warning ? SDL_LOG_PRIORITY_WARN
                                                           : SDL_LOG_PRIORITY_INFO;
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, p, "%s", line.c_str());
}

#ifndef __ANDROID__
// SDL's own desktop output puts "INFO: " before each line; the game's lines
// already say who and what.
void plain_output(void*, int, SDL_LogPriority, const char* message) { std::fprintf(stderr, "%s\n", message); }
#endif

}  // namespace

void use_sdl_log() {
#ifndef __ANDROID__
    SDL_LogSetOutputFunction(plain_output, nullptr);
#endif
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
    set_log_output(sdl_log);
}

std::string window_prefs_path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An XDG_DATA_HOME of "data" is relative and fails here even when HOME is set; HOME only
    // counts when XDG_DATA_HOME is unset.
    const bool sdl_agrees = (xdg && xdg[0] == '/') || (!xdg && home && home[0]);
    if (!sdl_agrees) return default_prefs_path();
    char* dir = SDL_GetPrefPath("", "tapquest");
    if (!dir) return default_prefs_path();
    std::string path = std::string(dir) + "prefs.json";
    // The buffer belongs to SDL's allocator, and path already holds its own copy.
    SDL_free(dir);
    return path;
}

}  // namespace tq
