// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The raster cache's file format: one rasterised picture per file, so that a
// later start of the game draws its art without rasterising it again.
//
//   offset  size  field
//        0     8  magic "TQRASTER"
//        8     4  format version (this file's layout)
//       12     4  rasteriser version (what drew the pixels)
//       16     8  hash of the art file's bytes
//       24     4  requested width, 28: requested height (what the key asked for)
//       32     4  pixel width, 36: pixel height (what the rasteriser drew)
//       40     4  flags (bit 0: every pixel is opaque)
//       44     4  reserved, zero
//       48     8  checksum of bytes 0..47 and of the pixels
//       56   w*h*4  pixels, rows top to bottom, 32-bit ARGB in host order
// All numbers are little-endian. A reader trusts nothing: a file whose magic,
// versions, key, sizes, length or checksum do not match what was asked for
// is refused and the picture is drawn anew. No SDL here: the fuzzer reads
// files through this unit alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tq::raster {

// 64-bit hash of a byte string (for art contents and checksums). Not
// cryptographic: it tells a damaged or stale file from a good one.
std::uint64_t hash_bytes(const void* data, std::size_t n, std::uint64_t seed = 0);

// What a picture is looked up by.
struct RasterKey {
    std::uint64_t content = 0;  // hash_bytes of the art file
    int w = 0, h = 0;           // the size asked for, in pixels
    std::uint32_t version = 0;  // the rasteriser's version
    bool operator==(const RasterKey&) const = default;
};

// A finished picture in memory.
struct Pixels {
    int w = 0, h = 0;
    bool opaque = false;
    std::vector<std::uint32_t> argb;  // w*h, rows top to bottom (32-bit ARGB; see to_texture_order)
    std::size_t bytes() const { return argb.size() * sizeof(std::uint32_t); }
};

inline constexpr std::uint32_t file_format_version = 1;
inline constexpr std::size_t file_header_size = 56;
// Larger pictures are refused on read (no file makes the reader allocate more).
inline constexpr int max_side = 8192;

// The whole file for a picture.
std::vector<std::uint8_t> encode_raster(const RasterKey& key, const Pixels& px);
// Its first file_header_size bytes (the pixels follow as they are in memory, little-endian).
std::vector<std::uint8_t> encode_header(const RasterKey& key, const Pixels& px);

// The checksum of a file's pixels worked out part by part, as the file is
// read a band of rows at a time.
class PixelChecksum {
public:
    // `header`: the file's first file_header_size bytes; `pixel_bytes`: how many follow.
    PixelChecksum(std::span<const std::uint8_t> header, std::size_t pixel_bytes);
    // The next bytes of the pixels, in parts of any length.
    void add(const void* data, std::size_t n);
    // Once every pixel byte was added: whether they are the ones the header was written for.
    bool matches() const;

private:
    std::uint64_t h_ = 0, expected_ = 0;
    std::size_t left_ = 0;
    std::uint8_t carry_[8] = {};
    std::size_t carried_ = 0;
};

enum class ReadFault { none, short_file, bad_magic, other_format, other_version, other_key, bad_size, bad_checksum };
const char* read_fault_text(ReadFault f);

// Reads a file's bytes back; `out` is filled only when the result is none.
ReadFault decode_raster(std::span<const std::uint8_t> file, const RasterKey& expected, Pixels& out);

// The same in two steps, so that pixels can be read straight into place:
// the header and the file's length, giving the picture's size; then, once
// its pixels are in `out`, their checksum.
ReadFault check_header(std::span<const std::uint8_t> header, std::uint64_t file_size, const RasterKey& expected,
                       Pixels& out);
ReadFault check_pixels(std::span<const std::uint8_t> header, const Pixels& px);

}  // namespace tq::raster
