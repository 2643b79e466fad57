// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Text from outside (a scene's label, a key, a name) quoted in a message: at
// most a short prefix, cut on a character boundary, so one line of the log
// stays one readable line whatever the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tq {

inline constexpr std::size_t shown_text_bytes = 40;

// Where byte `at` of a text is, as a message names it: line and column, from 1.
struct TextPlace {
    std::size_t line = 1, column = 1;
};
inline TextPlace place_in_text(std::string_view text, std::size_t at) {
    TextPlace p;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

// How many bytes of `s` a message shows: all of it up to `max`, else at
// most `max`, ending on a whole UTF-8 character.
inline std::size_t shown_length(std::string_view s, std::size_t max = shown_text_bytes) {
    if (s.size() <= max) return s.size();
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// The shown part of `s`, then "..." when anything was left out.
inline std::string shown_prefix(std::string_view s, std::size_t max = shown_text_bytes) {
    std::size_t n = shown_length(s, max);
    return std::string(s.substr(0, n)) + (n < s.size() ? "..." : "");
}

}  // namespace tq
