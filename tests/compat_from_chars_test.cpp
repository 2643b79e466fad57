// SPDX-License-Identifier: Zlib
// The browser build reads numbers with a from_chars made over strtod (its
// standard library has no floating-point from_chars). Here, natively, the
// replacement must give exactly what the real std::from_chars gives: the
// value, where it stopped and the error, for text it must refuse as well as
// for text it must take.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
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
        Case{"1e3", fixed}, Case{"1.5", sci}, Case{"1.5e2", sci}, Case{"2e1", fixed}));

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
