// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx WAV files: the synthesised samples as the game loads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "synth/recipe.hpp"

namespace tq::sfx {

// Writes mono 16-bit PCM at kSampleRate. The file appears whole or not at
// all (written beside the target, then renamed). Throws std::runtime_error.
void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples);

}  // namespace tq::sfx
