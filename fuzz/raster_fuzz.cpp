// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The raster cache file reader, on any bytes: it must refuse or accept
// without reading out of bounds or allocating what the file merely claims,
// and a file it accepts must be exactly what the writer makes of its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "frontend/raster/raster_file.hpp"

using namespace tq::raster;

namespace {

std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    // The key the file itself claims (so that the checks past the key are
    // reached), and a fixed one.
    RasterKey claimed{0, 0, 0, 0};
    if (size >= file_header_size) {
        std::uint64_t content = 0;
        for (int i = 7; i >= 0; --i) content = content << 8 | data[16 + i];
        claimed = RasterKey{content, static_cast<int>(get32(data + 24)), static_cast<int>(get32(data + 28)),
                            get32(data + 12)};
    }
    for (const RasterKey& key : {claimed, RasterKey{1, 2, 3, 4}}) {
        Pixels px;
        if (decode_raster(file, key, px) != ReadFault::none) continue;
        if (px.argb.size() != static_cast<std::size_t>(px.w) * static_cast<std::size_t>(px.h)) std::abort();
        const auto again = encode_raster(key, px);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    }
    return 0;
}
