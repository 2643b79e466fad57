// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "engine/text_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

char32_t code_at(std::string_view s, std::size_t i, std::size_t& next) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    next = std::min(s.size(), i + n);
    if (n == 1) return b;
    char32_t c = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = i + 1; k < next; ++k) c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return c;
}

// Letters of scripts written without spaces between words.
bool unspaced(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}
// Marks that never begin a line (Japanese and Chinese closing punctuation, small kana, the long vowel).
bool never_first(char32_t c) {
    static constexpr char32_t marks[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF01, 0xFF1F, 0xFF1A, 0xFF1B, 0x300D,
                                         0x300F, 0xFF09, 0x3011, 0x30FC, 0x3063, 0x30C3, 0x3083, 0x3085, 0x3087,
                                         0x30E3, 0x30E5, 0x30E7, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049};
    return std::find(std::begin(marks), std::end(marks), c) != std::end(marks);
}

struct Break {
    std::size_t at;       // byte offset of the second line
    std::size_t skip;     // bytes dropped there (a space, a soft hyphen)
    bool hyphen = false;  // the first line ends with a hyphen (at a soft hyphen)
};

std::vector<Break> breaks_of(std::string_view s) {
    std::vector<Break> out;
    char32_t prev = 0;
    for (std::size_t i = 0, next = 0; i < s.size(); i = next) {
        const char32_t c = code_at(s, i, next);
        if (c == ' ' && i > 0 && next < s.size()) out.push_back(Break{i, 1});
        // A soft hyphen (U+00AD) marks where a long word may break (German compounds).
        else if (c == 0xAD && i > 0 && next < s.size()) out.push_back(Break{i, next - i, true});
        else if (i > 0 && prev != ' ' && (unspaced(prev) || unspaced(c)) && !never_first(c) && c != ' ')
            out.push_back(Break{i, 0});
        prev = c;
    }
    return out;
}

float widest(std::string_view words, float em, bool bold, TextMeasure& m) {
    float w = 0;
    for (std::size_t start = 0;;) {
        const std::size_t end = words.find('\n', start);
        w = std::max(w, m.width(words.substr(start, end == std::string_view::npos ? end : end - start), em, bold));
        if (end == std::string_view::npos) return w;
        start = end + 1;
    }
}

// The largest size from `size` down to `floor` at which the lines fit, or 0.
float largest(std::string_view words, int lines, float size, float floor, bool bold, float box_w, float box_h,
              TextMeasure& m) {
    // A line's ink, accents and descenders included, is at most 1.2 ems
    // tall; lines are a step apart.
    float s = std::min(size, box_h / (text_line_step * static_cast<float>(lines - 1) + 1.2f));
    if (s < floor) return 0;
    // Widths grow about as the size does; hinting and kerning make a few
    // pixels' difference, so the guess is checked and stepped down.
    for (int tries = 0; tries < 8 && s >= floor; ++tries) {
        const float w = widest(words, s, bold, m);
        if (w <= box_w) return s;
        s = std::min(s * 0.98f, s * box_w / w);
    }
    return 0;
}

}  // namespace

FittedText fit_text(std::string_view words, float size, bool bold, float box_w, float box_h, TextMeasure& m) {
    const float floor = size * text_fit_floor;
    const int lines = 1 + static_cast<int>(std::count(words.begin(), words.end(), '\n'));
    if (float s = largest(words, lines, size, floor, bold, box_w, box_h, m); s > 0)
        return FittedText{s, std::string(words), true};
    if (lines == 1) {
        // Two lines: the break that makes the longer one shortest.
        std::string best;
        float best_w = 0;
        for (const Break& b : breaks_of(words)) {
            std::string two(words.substr(0, b.at));
            if (b.hyphen) two += '-';
            two += '\n';
            two += words.substr(b.at + b.skip);
            const float w = widest(two, size, bold, m);
            if (best.empty() || w < best_w) best = std::move(two), best_w = w;
        }
        if (!best.empty()) {
            if (float s = largest(best, 2, size, floor, bold, box_w, box_h, m); s > 0) return FittedText{s, best, true};
            return FittedText{floor, best, false};
        }
    }
    return FittedText{floor, std::string(words), false};
}

}  // namespace tq
