// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The WAV writer: mono 16-bit PCM, written beside the target and renamed.

#include "synth/wav.hpp"

#include "synth/file.hpp"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace tq::sfx {

void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
    const std::uint64_t data_bytes = static_cast<std::uint64_t>(samples.size()) * 2U;
    if (data_bytes > 0xFFFFFFFFULL - 36U) {
        throw std::runtime_error("cannot write " + path.string() + ": too many samples for a WAV file");
    }

    std::vector<char> bytes;
    bytes.reserve(44 + static_cast<std::size_t>(data_bytes));
    const auto text = [&](std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); };
    const auto u16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<char>(v & 0xFFU));
        bytes.push_back(static_cast<char>((v >> 8U) & 0xFFU));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFFU);
        u16(v >> 16U);
    };
    const auto data_size = static_cast<std::uint32_t>(data_bytes);
    text("RIFF");
    u32(36U + data_size);
    text("WAVE");
    text("fmt ");
    u32(16);                   // fmt chunk size
    u16(1);                    // PCM
    u16(1);                    // mono
    u32(kSampleRate);          // sample rate
    u32(kSampleRate * 2U);     // byte rate
    u16(2);                    // block align
    u16(16);                   // bits per sample
    text("data");
    u32(data_size);
    for (const std::int16_t s : samples) {
        u16(static_cast<std::uint16_t>(s));
    }

    write_whole(path, bytes);
}

}  // namespace tq::sfx
