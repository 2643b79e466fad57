// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What the window front end takes from SDL rather than from the system
// directly, so that the same code runs where SDL is the only way in (Android):
// asset reads through SDL_RWops, the log through SDL_Log, the preferences
// folder from SDL_GetPrefPath.
#pragma once

#include <string>

#include "services/assets.hpp"

namespace tq {

// Reads through SDL_RWFromFile: plain files on a desktop, and on Android the
// assets packed in the APK as well.
class SdlAssets final : public AssetSource {
public:
    bool read_into(const std::string& path, std::size_t max_bytes, std::string& out) const override;
    bool is_file(const std::string& path) const override;
};

// Sends the game's log lines through SDL_Log. On a desktop SDL's output
// then writes each line to standard error as it is ("tapquest: ...").
void use_sdl_log();

// The window's preferences file: <SDL_GetPrefPath("", "tapquest")>prefs.json,
// which on Linux is $XDG_DATA_HOME/tapquest/prefs.json or
// ~/.local/share/tapquest/prefs.json, the file the game has always used.
// Where SDL's answer would differ from that rule (an XDG_DATA_HOME that is not
// an absolute path, no HOME) or SDL has none, the game's own rule decides.
std::string window_prefs_path();

}  // namespace tq
