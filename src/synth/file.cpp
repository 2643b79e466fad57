// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "synth/file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tq::sfx {

// Writes the bytes to a sibling file with ".part" added to the full name, so the final rename
// stays within one directory. Until that rename, an existing file at the target is untouched.
void write_whole(const std::filesystem::path& path, std::span<const char> bytes) {
    std::filesystem::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, so a failure that shows only then still reaches the
            // check below.
            out.close();
        }
        if (!out) {
            // Read before the removal, which could change errno.
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            throw std::runtime_error("cannot write " + path.string() + ": " + reason);
        }
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
    }
}

}  // namespace tq::sfx
