// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Floating-point from_chars for standard libraries that lack it, over
// fast_float (Debian's libfast-float-dev, header-only), which reads exactly
// the text std::from_chars reads and rounds it correctly. What it does not
// do as the standard one does is out-of-range text: it gives infinity or
// zero where the standard one reports result_out_of_range and leaves the
// value untouched, so that case is told apart here.
//
// Not supported: chars_format::hex (refused as invalid_argument).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fast_float/fast_float.h>

namespace tq::compat {

struct FromCharsResult {
    const char* ptr;
    std::errc ec;
};

namespace detail {

inline fast_float::chars_format fast_float_format(std::chars_format fmt) {
    const int f = static_cast<int>(fmt);
    int out = 0;
    if (f & static_cast<int>(std::chars_format::scientific)) out |= fast_float::chars_format::scientific;
    if (f & static_cast<int>(std::chars_format::fixed)) out |= fast_float::chars_format::fixed;
    return static_cast<fast_float::chars_format>(out);
}

// Whether the digits before any exponent in [first, last) are all zeros.
inline bool zero_digits(const char* first, const char* last) {
    for (const char* p = first; p != last && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9') return false;
    return true;
}

template <class T>
FromCharsResult from_chars_real(const char* first, const char* last, T& value, std::chars_format fmt) {
    if (fmt == std::chars_format::hex) return {first, std::errc::invalid_argument};
    T v;
    const auto r = fast_float::from_chars(first, last, v, fast_float_format(fmt));
    if (r.ec != std::errc()) return {r.ptr, r.ec};
    const char* digits = first + (*first == '-' ? 1 : 0);  // text was taken: not empty
    const bool infinity_written = *digits == 'i' || *digits == 'I';
    if ((std::isinf(v) && !infinity_written) || (v == 0 && !zero_digits(digits, r.ptr)))
        return {r.ptr, std::errc::result_out_of_range};
    value = v;
    return {r.ptr, std::errc()};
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
