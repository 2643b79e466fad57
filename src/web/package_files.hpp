// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The page's game data in memory. The package the page downloads is
// unpacked into emscripten's file system, whose every call is a trip out to
// JavaScript and a path walk there; a scene load asks after dozens of files.
// At start-up the core takes its own copy of what it reads (scenes, kits,
// ad settings, sound recipes) and the names of the pictures (the page draws
// those; the core only checks that they are there), and serves them under
// the game's data folder from then on. The package itself stays where the
// page's own reads (pictures, the sound synthesiser) find it.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "services/assets.hpp"
#include "services/result.hpp"

namespace tq::web {

class PackageFiles final : public AssetSource {
public:
    // Every file under `from` (a folder of the file system), served as the
    // same path under `as`; files under `from`/art by name only, read from
    // `from` when asked. An error names a folder or file that could not be read.
    static Result<PackageFiles> copy(const std::string& from, const std::string& as);

    bool read_into(const std::string& path, std::size_t max_bytes, std::string& out) const override;
    bool is_file(const std::string& path) const override;
    // Nothing of it is on the file system under its folder: no listing there.
    bool on_file_system() const override { return false; }

    std::size_t file_count() const { return files_.size() + named_.size(); }

private:
    std::string from_, as_;
    std::unordered_map<std::string, std::string> files_;  // by their path under as_
    std::unordered_set<std::string> named_;               // pictures: read from from_
};

// The page's data folder, its package and where the core reads it from.
inline constexpr const char* package_dir = "/package";
inline constexpr const char* data_dir = "/assets";

// Makes the package's copy (once; later calls do nothing) and puts it behind
// tq::assets(). An error says what could not be read.
Status use_package_files();

}  // namespace tq::web
