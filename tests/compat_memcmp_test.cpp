// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser build's memcmp (eight bytes at a time), tested natively
// against the C library's: the same sign for every length around the word
// sizes, a difference at every place, bytes above 0x7f, unaligned starts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "web/compat/memcmp_words.hpp"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CompatMemcmp, SameSignAsTheLibraryForEveryLengthAndPlace) {
    std::mt19937 rng(3);
    std::vector<unsigned char> a(64 + 8), b(64 + 8);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t n = 0; n <= 40; ++n) {
            for (auto& c : a) c = static_cast<unsigned char>(rng());
            b = a;
            const unsigned char* pa = a.data() + offset;
            const unsigned char* pb = b.data() + (offset * 3) % 8;
            std::memcpy(b.data() + (offset * 3) % 8, pa, n);
            ASSERT_EQ(tq::compat::memcmp_words(pa, pb, n), 0) << n;
            // One byte different at each place, both ways, low and high bytes.
            for (std::size_t at = 0; at < n; ++at) {
                for (unsigned char v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
                    unsigned char* w = b.data() + (offset * 3) % 8 + at;
                    const unsigned char keep = *w;
                    *w = v;
                    ASSERT_EQ(sign(tq::compat::memcmp_words(pa, pb, n)), sign(std::memcmp(pa, pb, n)))
                        << "n " << n << " at " << at << " byte " << int(v);
                    ASSERT_EQ(sign(tq::compat::memcmp_words(pb, pa, n)), sign(std::memcmp(pb, pa, n)));
                    *w = keep;
                }
            }
        }
    }
}

TEST(CompatMemcmp, RandomBuffersWithSeveralDifferences) {
    std::mt19937 rng(9);
    for (int i = 0; i < 20000; ++i) {
        const std::size_t n = rng() % 70;
        std::vector<unsigned char> a(n + 1), b(n + 1);
        for (std::size_t k = 0; k < n; ++k) a[k] = b[k] = static_cast<unsigned char>(rng() % 4);
        for (int d = static_cast<int>(rng() % 3); d > 0 && n > 0; --d) b[rng() % n] = static_cast<unsigned char>(rng());
        ASSERT_EQ(sign(tq::compat::memcmp_words(a.data(), b.data(), n)), sign(std::memcmp(a.data(), b.data(), n)));
    }
}

}  // namespace
