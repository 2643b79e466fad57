// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every read of the game's data (scene files, art, ad settings, fonts) goes
// through one small interface, so that a front end can serve the files from
// wherever its platform keeps them: plain files on a desktop, SDL_RWops in
// the window front end (which also reaches the assets packed in an Android
// APK). The core and the headless runner use plain files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/result.hpp"

namespace tq {

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The file's first `max_bytes` bytes (all of it when it is shorter) into
    // `out`, whose storage is reused; false when it cannot be read.
    virtual bool read_into(const std::string& path, std::size_t max_bytes, std::string& out) const = 0;
    // Whether `path` is a file that can be read (a folder is not).
    virtual bool is_file(const std::string& path) const = 0;
    // Whether its files are the file system's, so that a folder of them can
    // be listed there; false for a source that keeps them elsewhere (in
    // memory), which is then asked file by file.
    virtual bool on_file_system() const { return true; }

    // The same, as a new string, or an error "<path>: cannot be read".
    Result<std::string> read(const std::string& path, std::size_t max_bytes = SIZE_MAX) const {
        std::string out;
        if (!read_into(path, max_bytes, out)) return Error{path + ": cannot be read"};
        return out;
    }
};

// Plain files: open(), read() and stat().
class FileAssets final : public AssetSource {
public:
    bool read_into(const std::string& path, std::size_t max_bytes, std::string& out) const override;
    bool is_file(const std::string& path) const override;
};

// The source every asset read uses; plain files unless a front end installed
// its own. The source must outlive its use; null puts plain files back.
const AssetSource& assets();
void set_assets(const AssetSource* source);

// The game's data folder, holding scenes/, art/, sounds/ (recipes and the
// synthesised .ogg clips) and config/ads.json.
//   - `given` (from --assets) when not empty;
//   - else <folder of the executable>/<relative> (an install: the binaries in
//     bin/ or games/, the data in ../share/games/tapquest),
//   - else <folder of the executable>/tapquest-data (a build tree).
// The current folder is never searched. An error names the folder looked in
// and the --assets option.
Result<std::string> find_data_dir(const std::string& given, const std::string& relative);
// The folder the running executable is in ("" when it cannot be told).
std::string executable_dir();

}  // namespace tq
