// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the files a scene names are: the scene files themselves (by scene
// name, in the scene folders in order), the kit's pieces (scenes/kit/, each
// read once and kept), art (art/) and sound clips (sounds/). Asset folders
// are listed once and every answer is remembered, so a scene's art costs one
// listing per folder rather than a look per picture.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/scene_kit.hpp"
#include "services/result.hpp"
#include "services/text_catalog.hpp"

namespace tq {

// A path below an asset folder that stays there: parts of letters, digits,
// '_', '-' and '.', none of them "." or "..", at most 200 bytes.
bool safe_relative_path(std::string_view p);

class SceneFiles {
public:
    SceneFiles(std::vector<std::string> scene_dirs, std::string asset_root);

    // Far above any real scene: a bigger file is not a scene somebody wrote,
    // and is refused before it costs memory or time.
    static constexpr std::size_t max_file_bytes = 4 * 1024 * 1024;

    // The file a scene name resolves to, or an error ("no scene named X").
    Result<std::string> locate(std::string_view name) const;
    // A scene or piece file read as JSON, or its refusal.
    Result<nlohmann::json> read(const std::string& path) const;
    // A shared piece of scenes/kit/ (the UI kit), read once.
    Result<SceneKit::Piece> kit_piece(std::string_view name);

    bool clip_exists(std::string_view clip) const;
    bool art_exists(std::string_view path) const;  // for a safe relative path
    const std::vector<std::string>& scene_dirs() const { return scene_dirs_; }
    // The texts scenes name by id; none set: English from the data folder's
    // text/en.json, read when a scene first names a text.
    void set_texts(std::shared_ptr<const TextCatalog> texts) { texts_ = std::move(texts); }
    const TextCatalog& texts() const;

private:
    bool listed_file(const std::string& dir, std::string_view name) const;

    std::vector<std::string> scene_dirs_;
    std::string asset_root_;
    mutable std::shared_ptr<const TextCatalog> texts_;
    // Plain files of each asset folder looked in so far.
    struct Folder {
        bool listed = false;  // else files (and missing) hold only the names asked about
        std::set<std::string, std::less<>> files, missing;
    };
    mutable std::map<std::string, Folder, std::less<>> folders_;
    // Every art path and clip asked about, and the answer.
    mutable std::map<std::string, bool, std::less<>> art_known_, clips_known_;
    struct KitPiece {
        std::string path;
        nlohmann::json doc;
    };
    std::map<std::string, KitPiece, std::less<>> kit_cache_;
};

}  // namespace tq
