// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/raster/raster_file.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tq::raster {

namespace {

// Turns a picture and its key into the bytes of one cache file and back, and checks those bytes
// with a 64-bit hash. Writing fills the header first and puts the checksum in last, since it
// covers the fields before it. Reading goes the other way: header fields and file length first,
// then the pixels are copied, then their checksum is compared. PixelChecksum must reach the same
// value as hash_bytes for the same bytes, so a change to the hash steps has to be made in both.
constexpr char magic[8] = {'T', 'Q', 'R', 'A', 'S', 'T', 'E', 'R'};
constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;

// Every step can be undone (an xor with a right shift, a multiplication by an odd number), so two
// different inputs never become equal here. The shifts bring high bits down into the low ones.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Shifts rather than a memory copy fix the byte order whatever the host: 0x01020304 is written as
// 04 03 02 01.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{p[i]} << (8 * i);
    return v;
}
std::uint64_t get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

// The hash of header bytes 0..47 seeds the hash of the pixels, so one number covers both. Bytes
// 48..55 are left out because they hold the result.
std::uint64_t checksum(const std::uint8_t* header, const void* pixels, std::size_t n) {
    return hash_bytes(pixels, n, hash_bytes(header, 48, 0x7451u));
}

}  // namespace

std::uint64_t hash_bytes(const void* data, std::size_t n, std::uint64_t seed) {
    // Eight bytes at a time: a file of a full-screen picture (16 MB) is
    // checked in a few milliseconds.
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The length goes into the start value, so inputs that differ only in trailing zero bytes do
    // not start alike.
    std::uint64_t h = seed ^ (n * k1);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ (w * k2)) * k1;
        h ^= h >> 29;
    }
    // The 0 to 7 bytes left over, lowest first. The step below runs even when none are left, and
    // matches() does the same.
    std::uint64_t tail = 0;
    for (std::size_t j = 0; i + j < n; ++j) tail |= std::uint64_t{p[i + j]} << (8 * j);
    h = (h ^ (tail * k2)) * k1;
    return mix(h);
}

PixelChecksum::PixelChecksum(std::span<const std::uint8_t> header, std::size_t pixel_bytes) : left_(pixel_bytes) {
    // As hash_bytes(pixels, n, hash_bytes(header, 48, ...)), eight bytes at a time.
    if (header.size() < file_header_size) {
        left_ = static_cast<std::size_t>(-1);  // never matches
        return;
    }
    // The state hash_bytes has before its first word. It depends on the full length, which is why
    // pixel_bytes must be known before any pixels arrive.
    h_ = hash_bytes(header.data(), 48, 0x7451u) ^ (pixel_bytes * k1);
    expected_ = get64(header.data() + 48);
}

void PixelChecksum::add(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // More bytes than announced: the count is set to the largest size_t, far from the zero that
    // matches() asks for.
    if (n > left_) {
        left_ = static_cast<std::size_t>(-1);
        return;
    }
    left_ -= n;
    auto word = [this](const std::uint8_t* b) {
        std::uint64_t w;
        std::memcpy(&w, b, 8);
        h_ = (h_ ^ (w * k2)) * k1;
        h_ ^= h_ >> 29;
    };
    // Completes a word begun by an earlier part, so that the cuts between parts do not affect the
    // result. Parts of 5 and 12 bytes: 5 are carried, 3 complete that word, 8 are hashed directly
    // and 1 is carried on.
    while (n > 0 && carried_ > 0) {
        carry_[carried_++] = *p++;
        --n;
        if (carried_ == 8) {
            word(carry_);
            carried_ = 0;
        }
    }
    for (; n >= 8; n -= 8, p += 8) word(p);
    for (; n > 0; --n) carry_[carried_++] = *p++;
}

bool PixelChecksum::matches() const {
    // Also refuses a picture of which some bytes were never added.
    if (left_ != 0) return false;
    std::uint64_t tail = 0;
    for (std::size_t j = 0; j < carried_; ++j) tail |= std::uint64_t{carry_[j]} << (8 * j);
    return mix((h_ ^ (tail * k2)) * k1) == expected_;
}

std::vector<std::uint8_t> encode_header(const RasterKey& key, const Pixels& px) {
    // Zero-filled, which leaves the reserved bytes 44..47 as check_header demands.
    std::vector<std::uint8_t> out(file_header_size, 0);
    std::uint8_t* h = out.data();
    std::memcpy(h, magic, 8);
    put32(h + 8, file_format_version);
    put32(h + 12, key.version);
    put64(h + 16, key.content);
    put32(h + 24, static_cast<std::uint32_t>(key.w));
    put32(h + 28, static_cast<std::uint32_t>(key.h));
    put32(h + 32, static_cast<std::uint32_t>(px.w));
    put32(h + 36, static_cast<std::uint32_t>(px.h));
    put32(h + 40, px.opaque ? 1u : 0u);
    static_assert(std::endian::native == std::endian::little, "raster files hold pixels as little-endian memory");
    put64(h + 48, checksum(h, px.argb.data(), px.argb.size() * 4));
    return out;
}

std::vector<std::uint8_t> encode_raster(const RasterKey& key, const Pixels& px) {
    std::vector<std::uint8_t> out = encode_header(key, px);
    const std::size_t pixel_bytes = px.argb.size() * 4;
    out.resize(file_header_size + pixel_bytes);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (pixel_bytes) std::memcpy(out.data() + file_header_size, px.argb.data(), pixel_bytes);
    return out;
}

const char* read_fault_text(ReadFault f) {
    switch (f) {
        case ReadFault::none: return "good";
        case ReadFault::short_file: return "too short";
        case ReadFault::bad_magic: return "not a raster cache file";
        case ReadFault::other_format: return "another file format version";
        case ReadFault::other_version: return "drawn by another rasteriser version";
        case ReadFault::other_key: return "holds another picture";
        case ReadFault::bad_size: return "sizes do not match its length";
        case ReadFault::bad_checksum: return "damaged (checksum)";
    }
    return "unknown";
}

// On success sets only the size and the opaque flag of `out`; its pixel vector is left for the
// caller to size. On a fault `out` is unchanged.
ReadFault check_header(std::span<const std::uint8_t> header, std::uint64_t file_size, const RasterKey& expected,
                       Pixels& out) {
    if (header.size() < file_header_size || file_size < file_header_size) return ReadFault::short_file;
    const std::uint8_t* h = header.data();
    if (std::memcmp(h, magic, 8) != 0) return ReadFault::bad_magic;
    if (get32(h + 8) != file_format_version) return ReadFault::other_format;
    if (get32(h + 12) != expected.version) return ReadFault::other_version;
    if (get64(h + 16) != expected.content || get32(h + 24) != static_cast<std::uint32_t>(expected.w) ||
        get32(h + 28) != static_cast<std::uint32_t>(expected.h))
        return ReadFault::other_key;
    const std::uint32_t w = get32(h + 32), hh = get32(h + 36), flags = get32(h + 40);
    // Sides are limited before they are multiplied: at most 8192 * 8192 * 4 = 268435456 bytes, so
    // the product below cannot overflow. A negative side, stored as unsigned, is too large and
    // fails here too.
    if (w == 0 || hh == 0 || w > max_side || hh > max_side || (flags & ~1u) != 0 || get32(h + 44) != 0)
        return ReadFault::bad_size;
    const std::size_t pixel_bytes = std::size_t{w} * hh * 4;
    // The length must be exact: a 2 by 3 picture needs 56 + 24 = 80 bytes, and a longer file is
    // refused as well.
    if (file_size != file_header_size + pixel_bytes) return ReadFault::bad_size;
    out.w = static_cast<int>(w);
    out.h = static_cast<int>(hh);
    out.opaque = (flags & 1u) != 0;
    return ReadFault::none;
}

// Hashes as many pixels as the vector holds, so it must already have been sized from the header's
// width and height.
ReadFault check_pixels(std::span<const std::uint8_t> header, const Pixels& px) {
    if (header.size() < file_header_size) return ReadFault::short_file;
    return checksum(header.data(), px.argb.data(), px.argb.size() * 4) == get64(header.data() + 48)
               ? ReadFault::none
               : ReadFault::bad_checksum;
}

ReadFault decode_raster(std::span<const std::uint8_t> file, const RasterKey& expected, Pixels& out) {
    Pixels px;
    // The span is cut to at most the header's length, as first() must not be asked for more bytes
    // than there are; a short file is then reported by check_header.
    if (ReadFault f = check_header(file.first(std::min(file.size(), file_header_size)), file.size(), expected, px);
        f != ReadFault::none)
        return f;
    // The length check has already tied this size to the file's real length, so the copy below
    // stays within `file`.
    px.argb.resize(static_cast<std::size_t>(px.w) * static_cast<std::size_t>(px.h));
    std::memcpy(px.argb.data(), file.data() + file_header_size, px.argb.size() * 4);
    if (ReadFault f = check_pixels(file.first(file_header_size), px); f != ReadFault::none) return f;
    out = std::move(px);
    return ReadFault::none;
}

}  // namespace tq::raster
