// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser build reads numbers with a from_chars made over fast_float (its
// standard library has no floating-point from_chars). Here, natively, the
// replacement must give exactly what the real std::from_chars gives: the
// value, where it stopped and the error, for text it must refuse as well as
// for text it must take.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "web/compat/from_chars_double.hpp"

namespace {

struct Case {
    const char* text;
    std::chars_format fmt = std::chars_format::general;
};

std::string show(const Case& c) { return std::string("\"") + c.text + "\" fmt " + std::to_string(static_cast<int>(c.fmt)); }

class CompatFromChars : public ::testing::TestWithParam<Case> {};

TEST_P(CompatFromChars, MatchesTheStandardOne) {
    const Case c = GetParam();
    const std::string s = c.text;
    const char* b = s.data();
    const char* e = b + s.size();
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(show(c) + (kind ? " float" : " double"));
        if (kind == 0) {
            double want = 42.5, got = 42.5;
            auto w = std::from_chars(b, e, want, c.fmt);
            auto g = tq::compat::from_chars_double(b, e, got, c.fmt);
            EXPECT_EQ(g.ptr - b, w.ptr - b);
            EXPECT_EQ(static_cast<int>(g.ec), static_cast<int>(w.ec));
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
                EXPECT_EQ(std::signbit(got), std::signbit(want));
            } else {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << got << " vs " << want;
            }
        } else {
            float want = 42.5f, got = 42.5f;
            auto w = std::from_chars(b, e, want, c.fmt);
            auto g = tq::compat::from_chars_float(b, e, got, c.fmt);
            EXPECT_EQ(g.ptr - b, w.ptr - b);
            EXPECT_EQ(static_cast<int>(g.ec), static_cast<int>(w.ec));
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << got << " vs " << want;
            }
        }
    }
}

constexpr auto sci = std::chars_format::scientific;
constexpr auto fixed = std::chars_format::fixed;

INSTANTIATE_TEST_SUITE_P(
    Table, CompatFromChars,
    ::testing::Values(
        // Taken whole.
        Case{"0"}, Case{"60"}, Case{"-3.25"}, Case{"0.1"}, Case{".5"}, Case{"5."}, Case{"1e3"}, Case{"1E-3"},
        Case{"2.5e+2"}, Case{"-0"}, Case{"007"}, Case{"123456789012345678901234567890"},
        Case{"0.30000000000000004"}, Case{"4.9406564584124654e-324"}, Case{"2.2250738585072011e-308"},
        Case{"inf"}, Case{"-Infinity"}, Case{"NaN"}, Case{"nan(123abc)"}, Case{"-nan"},
        // Refused at the start: what strtod would take but from_chars does not.
        Case{" 1"}, Case{"\t1"}, Case{"+1"}, Case{"+inf"}, Case{""}, Case{"-"}, Case{"."}, Case{"-.e1"},
        Case{"e5"}, Case{"x"}, Case{"0x"},
        // A number then more: the stop must be where the standard one stops.
        Case{"0x1p3"}, Case{"0X10"}, Case{"1e"}, Case{"1e+"}, Case{"1e-x"}, Case{"1.5.2"}, Case{"12abc"},
        Case{"1 "}, Case{"1,5"}, Case{"infin"}, Case{"nan("}, Case{"nan(a b)"}, Case{"--1"}, Case{"1e5e5"},
        // Out of range.
        Case{"1e400"}, Case{"-1e400"}, Case{"1e-400"}, Case{"1e39"}, Case{"1e-50"},
        // Other formats.
        Case{"1e3", fixed}, Case{"1.5", sci}, Case{"1.5e2", sci}, Case{"2e1", fixed},
        // At the edges of decimals exact in a double or a float (2^53 and 10^22, 2^24 and 10^10) and just past them.
        Case{"9007199254740992"}, Case{"9007199254740993"}, Case{"-9007199254740993e-5"}, Case{"16777216"},
        Case{"16777217"}, Case{"16777217e-3"}, Case{"1e22"}, Case{"1e23"}, Case{"1e-22"}, Case{"1e-23"},
        Case{"1e10"}, Case{"1e11"}, Case{"3e-10"}, Case{"3e-11"}, Case{"1234567890123456789"},
        Case{"12345678901234567890"}, Case{"0.0000000000000000000000001"}, Case{"0.000000000000000000001"},
        Case{"100000000000000000000000"}, Case{"0e999999999"}, Case{"-0.000e-5"}, Case{"1e0000000000000022"},
        Case{"1e+22"}, Case{"2.5e-0"}, Case{"0.1e23"}, Case{"12.34e21"}, Case{"1.7976931348623157e308"},
        Case{"3.4028235e38"}, Case{"3.4028236e38"}, Case{"1.17549435e-38"}, Case{"1.4e-45"}));

// Random decimals of every shape: up to 22 digits, a point anywhere,
// exponents around the limits of 10^k and out of range.
TEST(CompatFromChars, ManyRandomNumbersMatchTheStandardOne) {
    std::mt19937_64 rng(12);
    int mismatches = 0;
    for (int i = 0; i < 300000 && mismatches < 10; ++i) {
        std::string t;
        if (rng() % 2) t += '-';
        const int n = 1 + static_cast<int>(rng() % 22);
        const int point = static_cast<int>(rng() % (n + 2)) - 1;  // -1: none
        for (int k = 0; k < n; ++k) {
            if (k == point) t += '.';
            // Zeros now and then, to make leading and trailing runs.
            t += static_cast<char>('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
        }
        if (rng() % 3 == 0) {
            t += rng() % 2 ? 'e' : 'E';
            const int sign = static_cast<int>(rng() % 3);
            if (sign == 1) t += '-';
            if (sign == 2) t += '+';
            t += std::to_string(rng() % 4 == 0 ? rng() % 400 : rng() % 30);
        }
        const char* b = t.data();
        const char* e = b + t.size();
        double wd = 1.5, gd = 1.5;
        float wf = 1.5f, gf = 1.5f;
        auto w1 = std::from_chars(b, e, wd);
        auto g1 = tq::compat::from_chars_double(b, e, gd);
        auto w2 = std::from_chars(b, e, wf);
        auto g2 = tq::compat::from_chars_float(b, e, gf);
        if (w1.ptr != g1.ptr || w1.ec != g1.ec || std::bit_cast<std::uint64_t>(wd) != std::bit_cast<std::uint64_t>(gd) ||
            w2.ptr != g2.ptr || w2.ec != g2.ec || std::bit_cast<std::uint32_t>(wf) != std::bit_cast<std::uint32_t>(gf)) {
            ++mismatches;
            ADD_FAILURE() << "\"" << t << "\": double " << gd << " (want " << wd << "), float " << gf << " (want " << wf
                          << ")";
        }
    }
}

TEST(CompatToChars, MatchesTheStandardOneWithAPrecision) {
    for (double v : {0.0, -0.0, 1.0, 0.1, 1e-7, 123456789.0, 2.5e300, -3.75, 1.0 / 3}) {
        for (auto fmt : {std::chars_format::general, sci, fixed}) {
            for (int precision : {0, 1, 6, 17}) {
                char want[512], got[512];
                auto w = std::to_chars(want, want + sizeof want, v, fmt, precision);
                auto g = tq::compat::to_chars_precision(got, got + sizeof got, v, fmt, precision);
                ASSERT_EQ(static_cast<int>(g.ec), static_cast<int>(w.ec));
                EXPECT_EQ(std::string(got, static_cast<std::size_t>(g.ptr - got)), std::string(want, static_cast<std::size_t>(w.ptr - want))) << v << " fmt " << static_cast<int>(fmt)
                                                                              << " precision " << precision;
            }
        }
    }
    char tiny[3];
    EXPECT_EQ(tq::compat::to_chars_precision(tiny, tiny + 3, 12345.0, fixed, 2).ec, std::errc::value_too_large);
}

}  // namespace
