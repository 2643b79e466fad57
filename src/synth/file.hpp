// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx output files: a clip appears whole or not at all.
#pragma once

#include <filesystem>
#include <span>

namespace tq::sfx {

// Writes `bytes` beside `path`, then renames it into place; nothing is left
// behind on failure. Throws std::runtime_error naming the path and the reason.
void write_whole(const std::filesystem::path& path, std::span<const char> bytes);

}  // namespace tq::sfx
