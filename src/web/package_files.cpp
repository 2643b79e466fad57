// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "web/package_files.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace tq::web {

Result<PackageFiles> PackageFiles::copy(const std::string& from, const std::string& as) {
    namespace fs = std::filesystem;
    PackageFiles p;
    p.from_ = from;
    p.as_ = as;
    // The closing slash keeps the prefix test below to that folder: a sibling such as
    // /package/artwork is copied whole.
    const std::string art = from + "/art/";
    std::error_code ec;
    fs::recursive_directory_iterator it(from, ec), end;
    if (ec) return Error{from + ": cannot be listed (" + ec.message() + ")"};
    const FileAssets plain;
    for (; it != end; it.increment(ec)) {
        if (ec) return Error{from + ": cannot be listed (" + ec.message() + ")"};
        if (!it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        // The part after `from` keeps its leading slash: /package/scenes/a.json, less the 8
        // characters of /package, becomes /assets/scenes/a.json.
        const std::string served = as + path.substr(from.size());
        if (path.compare(0, art.size(), art) == 0) {
            p.named_.insert(served);
            continue;
        }
        std::string text;
        // Read without a limit, since each later read cuts the kept text to its own max_bytes.
        if (!plain.read_into(path, SIZE_MAX, text)) return Error{path + ": cannot be read"};
        p.files_.emplace(served, std::move(text));
    }
    return p;
}

bool PackageFiles::read_into(const std::string& path, std::size_t max_bytes, std::string& out) const {
    if (auto it = files_.find(path); it != files_.end()) {
        // A longer file is cut and still counts as read: 10 bytes with max_bytes 4 give the first
        // 4 and true.
        out.assign(it->second, 0, std::min(max_bytes, it->second.size()));
        return true;
    }
    out.clear();
    if (!named_.count(path)) return false;
    // Every name in named_ begins with as_, so swapping that prefix for from_ gives back the path
    // copy() found.
    return FileAssets().read_into(from_ + path.substr(as_.size()), max_bytes, out);
}

bool PackageFiles::is_file(const std::string& path) const { return files_.count(path) || named_.count(path); }

Status use_package_files() {
    // Set only after a full copy, so a call after a failure tries again.
    static std::unique_ptr<PackageFiles> installed;
    if (installed) return {};
    Result<PackageFiles> p = PackageFiles::copy(package_dir, data_dir);
    if (!p) return p.error();
    installed = std::make_unique<PackageFiles>(std::move(p).value());
    set_assets(installed.get());
    return {};
}

}  // namespace tq::web
