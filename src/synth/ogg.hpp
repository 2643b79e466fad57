// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx Ogg Vorbis files: the synthesised samples as the game ships them
// (libvorbisenc, about an eighth of the WAV's size). Not in the browser build,
// which synthesises its clips on the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tq::sfx {

// Vorbis's variable bit rate quality, -0.1 to 1. At 0.6 (about 100 kbit/s for
// these mono clips) every clip's loudness is within 0.2 LU of its WAV's (the
// mix test holds it to 0.5); at 0.4 quiet clicks lost up to 0.8 LU.
inline constexpr float kOggQuality = 0.6f;

// Writes mono Vorbis at kSampleRate, every sample of `samples` and no more (a
// decoder gives back exactly samples.size() of them). The same samples and
// name give the same bytes: the stream's serial number comes from `name`. The
// file appears whole or not at all (written beside the target, then renamed).
// Throws std::runtime_error naming the path.
void write_ogg(const std::filesystem::path& path, std::span<const std::int16_t> samples, std::string_view name);

}  // namespace tq::sfx
