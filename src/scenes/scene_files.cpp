// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "scenes/scene_files.hpp"

#include <dirent.h>

#include "engine/engine.hpp"
#include "services/assets.hpp"
#include "services/checked_json.hpp"

namespace tq {

// Turns the names a scene uses into files, and says whether art and clips exist. Scene files and
// kit pieces are looked for through `scene_dirs_` in order, so an earlier folder wins; art and
// clips lie below `asset_root_`. The art, clip and kit lookups share `listed_file` and its folder
// listings, while `read` and `kit_piece` both pass their text through `parsed` for the size limit.
// A remembered answer holds for the life of the object, so a file added to a listed folder later
// goes unnoticed.
bool safe_relative_path(std::string_view p) {
    if (p.empty() || p.size() > 200 || p.front() == '/') return false;
    std::size_t start = 0;
    // The bound is `<=` so that a path ending in '/' gets one more round: for "a/" start becomes
    // 2, equal to the size, the part is empty and the path is refused. For "a" start becomes 2,
    // past the size of 1, and the loop ends.
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        const std::string_view part = p.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char ch : part) {
            const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                            ch == '_' || ch == '-' || ch == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

const TextCatalog& SceneFiles::texts() const {
    if (!texts_) {
        auto en = TextCatalog::load(asset_root_ + "/text", "en", nullptr);
        // No catalogue at all: the scenes show their own English.
        texts_ = std::make_shared<const TextCatalog>(en ? std::move(en.value()) : TextCatalog{});
    }
    return *texts_;
}

SceneFiles::SceneFiles(std::vector<std::string> scene_dirs, std::string asset_root)
    : scene_dirs_(std::move(scene_dirs)), asset_root_(std::move(asset_root)) {}

static bool is_file(const std::string& p) { return assets().is_file(p); }

// Whether `dir`/`name` is a plain file. Each folder is listed once and its
// plain files remembered. A folder that cannot be listed (assets served from
// elsewhere, as from an APK) is asked through the asset source, file by
// file, each answer remembered.
bool SceneFiles::listed_file(const std::string& dir, std::string_view name) const {
    auto it = folders_.find(dir);
    if (it == folders_.end()) {
        Folder folder;
        // Off the file system, or when opendir fails, `listed` stays false and names are asked
        // about one by one below.
        if (DIR* d = assets().on_file_system() ? ::opendir(dir.c_str()) : nullptr) {
            folder.listed = true;
            while (const dirent* e = ::readdir(d)) {
                bool file = e->d_type == DT_REG;
                // Links and file systems that do not say: ask.
                if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) file = is_file(dir + "/" + e->d_name);
                if (file) folder.files.emplace(e->d_name);
            }
            ::closedir(d);
        }
        // Kept even when the folder could not be listed, so opendir is tried once per folder.
        it = folders_.emplace(dir, std::move(folder)).first;
    }
    Folder& folder = it->second;
    if (folder.files.count(name)) return true;
    // In a listed folder a name not found is surely absent. In an unlisted one only a name already
    // in `missing` is; others still have to be asked.
    if (folder.listed || folder.missing.count(name)) return false;
    const bool file = is_file(dir + "/" + std::string(name));
    (file ? folder.files : folder.missing).emplace(name);
    return file;
}

Result<std::string> SceneFiles::locate(std::string_view name) const {
    if (!valid_scene_name(name))
        return Error{"bad scene name " + json_quoted(name) + " (1 to 64 letters, digits, '_' or '-')"};
    // Asks the asset source on each call and remembers nothing, unlike the art and clip lookups.
    for (const std::string& dir : scene_dirs_) {
        std::string p = dir + "/" + std::string(name) + ".json";
        if (is_file(p)) return p;
    }
    return Error{"no scene named " + std::string(name)};
}

// A file's text as JSON: no bigger than the limit.
static Result<nlohmann::json> parsed(const std::string& path, const std::string& text) {
    // Exactly 4194304 bytes still passes; one more is refused, and the shift by 20 makes the
    // message say 4 MB.
    if (text.size() > SceneFiles::max_file_bytes)
        return Error{json_fault_message(path, "/", "more than " + std::to_string(SceneFiles::max_file_bytes >> 20) +
                                                       " MB; a scene file is smaller")};
    return parse_json(path, text);
}

Result<nlohmann::json> SceneFiles::read(const std::string& path) const {
    std::string text;
    // The limit passed is one byte above the allowed size, so a text of that full length is still
    // seen as too big by `parsed`.
    if (!assets().read_into(path, max_file_bytes + 1, text)) return Error{path + ": cannot be read"};
    return parsed(path, text);
}

bool SceneFiles::clip_exists(std::string_view clip) const {
    if (auto known = clips_known_.find(clip); known != clips_known_.end()) return known->second;
    const bool there = listed_file(asset_root_ + "/sounds", std::string(clip) + ".json");
    clips_known_.emplace(clip, there);
    return there;
}

bool SceneFiles::art_exists(std::string_view path) const {
    if (auto known = art_known_.find(path); known != art_known_.end()) return known->second;
    // A safe relative path: its folder part names no "." or "..".
    const std::size_t slash = path.rfind('/');
    std::string dir = asset_root_ + "/art";
    // For "ui/star.png" the folder is art/ui and the name star.png; without a slash the folder is
    // art itself.
    if (slash != std::string_view::npos) dir.append("/").append(path.substr(0, slash));
    const bool there = listed_file(dir, slash == std::string_view::npos ? path : path.substr(slash + 1));
    art_known_.emplace(path, there);
    return there;
}

Result<SceneKit::Piece> SceneFiles::kit_piece(std::string_view name) {
    if (!valid_scene_name(name)) return Error{"bad kit piece name " + json_quoted(name)};
    auto cached = kit_cache_.find(name);
    if (cached == kit_cache_.end()) {
        // The first folder with a piece of that name that can be read has it.
        const std::string file = std::string(name) + ".json";
        std::string path, text;
        for (const std::string& dir : scene_dirs_) {
            if (!listed_file(dir + "/kit", file)) continue;
            if (assets().read_into(dir + "/kit/" + file, max_file_bytes + 1, text)) {
                path = dir + "/kit/" + file;
                break;
            }
            // A piece that is there but cannot be read is an error, not a reason to fall through
            // to a later folder's piece of the same name. One that is no longer a file is passed
            // over.
            if (is_file(dir + "/kit/" + file)) return Error{dir + "/kit/" + file + ": cannot be read"};
        }
        if (path.empty()) return Error{"no kit piece named " + json_quoted(name)};
        Result<nlohmann::json> doc = parsed(path, text);
        if (!doc) return doc.error();
        // Reached only by a piece that parsed, so a failed one is tried again on the next call.
        cached = kit_cache_.emplace(std::string(name), KitPiece{path, std::move(doc).value()}).first;
    }
    // The pointer stays good while more pieces are added, because std::map does not move its
    // elements. It must not outlive this object.
    return SceneKit::Piece{cached->second.path, &cached->second.doc};
}

}  // namespace tq
