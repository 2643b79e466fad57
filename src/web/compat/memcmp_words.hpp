// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// memcmp eight bytes at a time, for the browser build (src/web/memcmp.cpp),
// whose C library compares byte by byte. The game compares many strings
// (every name looked up in a map), most of them short. Little-endian: the
// lowest differing byte of two words is the first differing byte in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tq::compat {

inline int memcmp_words(const void* a, const void* b, std::size_t n) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first differing byte is found from the low end");
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (; n >= 8; p += 8, q += 8, n -= 8) {
        std::uint64_t x, y;
        __builtin_memcpy(&x, p, 8);
        __builtin_memcpy(&y, q, 8);
        if (x != y) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(x ^ y)) & ~7u;
            return static_cast<int>((x >> k) & 0xff) - static_cast<int>((y >> k) & 0xff);
        }
    }
    if (n >= 4) {
        std::uint32_t x, y;
        __builtin_memcpy(&x, p, 4);
        __builtin_memcpy(&y, q, 4);
        if (x != y) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(x ^ y)) & ~7u;
            return static_cast<int>((x >> k) & 0xff) - static_cast<int>((y >> k) & 0xff);
        }
        p += 4;
        q += 4;
        n -= 4;
    }
    for (; n; --n, ++p, ++q)
        if (*p != *q) return *p - *q;
    return 0;
}

}  // namespace tq::compat
