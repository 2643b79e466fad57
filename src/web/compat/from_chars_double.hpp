// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Floating-point from_chars over strtod, for standard libraries that lack it.
// It takes exactly the text std::from_chars takes: an optional '-' (never
// '+', never leading spaces), decimal digits with an optional point and, for
// the general and scientific formats, an exponent; "inf", "infinity", "nan"
// and "nan(chars)" in any case. A hexadecimal "0x1p3" reads as 0 and stops
// at the 'x', as the standard one does with the general format. Out-of-range
// text leaves the value untouched and reports result_out_of_range. strtod
// only ever sees a copy of the part already checked, so the C locale's
// other forms (hex floats, leading blanks) can never slip through. Most
// numbers of the game's files (short decimals) never reach strtod: they are
// exact in a double and read by one multiply or divide (from_chars_exact).
//
// Not supported: chars_format::hex (refused as invalid_argument).
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace tq::compat {

struct FromCharsResult {
    const char* ptr;
    std::errc ec;
};

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool match_word(const char* p, const char* last, const char* word) {
    for (; *word; ++word, ++p) {
        if (p == last) return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

// Finds the end of the longest number at `first`; nullptr if there is none.
inline const char* scan(const char* first, const char* last, std::chars_format fmt, bool& special) {
    const char* p = first;
    special = false;
    if (p != last && *p == '-') ++p;
    if (match_word(p, last, "inf")) {
        special = true;
        p += 3;
        if (match_word(p, last, "inity")) p += 5;
        return p;
    }
    if (match_word(p, last, "nan")) {
        special = true;
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (is_digit(*q) || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_'))
                ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        return p;
    }
    std::size_t digits = 0;
    while (p != last && is_digit(*p)) ++p, ++digits;
    if (p != last && *p == '.') {
        ++p;
        while (p != last && is_digit(*p)) ++p, ++digits;
    }
    if (digits == 0) return nullptr;
    const bool sci = (static_cast<int>(fmt) & static_cast<int>(std::chars_format::scientific)) != 0;
    const bool fixed = (static_cast<int>(fmt) & static_cast<int>(std::chars_format::fixed)) != 0;
    bool exponent = false;
    if (sci && p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && is_digit(*q)) {
            while (q != last && is_digit(*q)) ++q;
            p = q;
            exponent = true;
        }
    }
    if (sci && !fixed && !exponent) return nullptr;
    return p;
}

}  // namespace detail

namespace detail {

// The common case without strtod: at most 19 significant digits making an
// integer m below 2^53 (2^24 for float) and a power of ten 10^k with |k| at
// most 22 (10 for float). m and 10^k are then exact in T and one multiply or
// divide rounds once, correctly: the value strtod gives. `first`..`end` is
// text scan() took (no specials). False when the text needs the full reading.
template <class T>
bool from_chars_exact(const char* first, const char* end, T& value) {
    constexpr std::uint64_t max_mantissa = std::is_same_v<T, float> ? (1ull << 24) : (1ull << 53);
    constexpr int max_power = std::is_same_v<T, float> ? 10 : 22;
    constexpr T powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = first;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t m = 0;
    int digits = 0;  // significant ones: leading zeros do not count
    int scale = 0;
    auto digit = [&](char c) {
        if (m == 0 && c == '0') return true;
        if (++digits > 19) return false;
        m = m * 10 + static_cast<unsigned>(c - '0');
        return true;
    };
    for (; p != end && is_digit(*p); ++p)
        if (!digit(*p)) return false;
    if (p != end && *p == '.') {
        for (++p; p != end && is_digit(*p); ++p) {
            --scale;
            if (!digit(*p)) return false;
        }
    }
    if (p != end) {  // the exponent scan() took
        ++p;
        bool down = false;
        if (*p == '+' || *p == '-') down = *p++ == '-';
        int e = 0;
        for (; p != end; ++p) {
            if (e > 1000) return false;
            e = e * 10 + (*p - '0');
        }
        scale += down ? -e : e;
    }
    if (m == 0) {
        value = negative ? -T(0) : T(0);
        return true;
    }
    if (m > max_mantissa || scale < -max_power || scale > max_power) return false;
    T v = static_cast<T>(m);
    v = scale < 0 ? v / powers[-scale] : v * powers[scale];
    value = negative ? -v : v;
    return true;
}

// The one reading of both widths: the text from_chars would take, checked by
// scan(), then strtod or strtof on exactly that text.
template <class T>
FromCharsResult from_chars_real(const char* first, const char* last, T& value, std::chars_format fmt) {
    if (fmt == std::chars_format::hex) return {first, std::errc::invalid_argument};
    bool special = false;
    const char* end = scan(first, last, fmt, special);
    if (!end) return {first, std::errc::invalid_argument};
    const bool negative = *first == '-';
    if (special) {
        const char* word = first + (negative ? 1 : 0);
        T v = (*word == 'i' || *word == 'I') ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::quiet_NaN();
        value = negative ? -v : v;
        return {end, std::errc()};
    }
    if (from_chars_exact(first, end, value)) return {end, std::errc()};
    const std::string text(first, end);
    errno = 0;
    char* stop = nullptr;
    T v;
    if constexpr (std::is_same_v<T, float>) {
        v = std::strtof(text.c_str(), &stop);
    } else {
        v = std::strtod(text.c_str(), &stop);
    }
    if (stop != text.c_str() + text.size()) return {first, std::errc::invalid_argument};
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return {end, std::errc::result_out_of_range};
    value = v;
    return {end, std::errc()};
}

}  // namespace detail

inline FromCharsResult from_chars_double(const char* first, const char* last, double& value,
                                         std::chars_format fmt = std::chars_format::general) {
    return detail::from_chars_real(first, last, value, fmt);
}

inline FromCharsResult from_chars_float(const char* first, const char* last, float& value,
                                        std::chars_format fmt = std::chars_format::general) {
    return detail::from_chars_real(first, last, value, fmt);
}

// to_chars with a format and a precision is printf's %.*g / %.*e / %.*f by
// definition; a result that does not fit reports value_too_large.
inline FromCharsResult to_chars_precision(char* first, char* last, double value, std::chars_format fmt,
                                          int precision) {
    const char* format = fmt == std::chars_format::scientific ? "%.*e" : fmt == std::chars_format::fixed ? "%.*f" : "%.*g";
    if (fmt == std::chars_format::hex) return {last, std::errc::value_too_large};
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, format, precision, value);
    if (n < 0 || n >= static_cast<int>(sizeof buf) || n > last - first) return {last, std::errc::value_too_large};
    for (int i = 0; i < n; ++i) first[i] = buf[i];
    return {first + n, std::errc()};
}

}  // namespace tq::compat
