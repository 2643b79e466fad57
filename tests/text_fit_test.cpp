// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The rule every front end fits texts by (engine/text_fit.hpp), with a
// measure whose widths are plain arithmetic (each letter 0.5 em wide), so
// each case shows what the rule does: kept, shrunk, broken into two lines
// where a reader expects a break, or left at the floor when nothing helps.
#include <gtest/gtest.h>

#include <string>

#include "engine/text_fit.hpp"

namespace {

class HalfEm : public tq::TextMeasure {
public:
    float width(std::string_view line, float em, bool) override {
        float letters = 0;
        for (unsigned char c : line) letters += (c & 0xC0) != 0x80 ? 1.0f : 0.0f;  // one per UTF-8 letter
        // A soft hyphen that is not broken at takes no room.
        for (std::size_t i = 0; (i = line.find("\u00ad", i)) != std::string_view::npos; i += 2) letters -= 1;
        return letters * em * 0.5f;
    }
};

TEST(TextFit, KeptShrunkOrBrokenIntoTwoLinesWhereAReaderBreaksThem) {
    const struct {
        const char* words;
        float box_w, box_h;
        const char* lines;  // as fitted
        float size;         // as fitted (the set size is 40)
        bool fits;
    } cases[] = {
        // 10 letters at 40: 200 wide.
        {"Bat suit!!", 200, 60, "Bat suit!!", 40, true},
        // Shrunk on one line: 20 letters, 300 wide at most -> 30.
        {"Traje de murcielagos", 300, 60, "Traje de murcielagos", 30, true},
        // Below the floor (24) on one line: two lines, broken where the longer is shortest.
        {"Costume da pipistrello", 200, 80, "Costume da\npipistrello", 0, true},
        // A German compound breaks at its soft hyphen, with a hyphen shown.
        {"Fledermaus\u00adanzug", 150, 80, "Fledermaus-\nanzug", 0, true},
        // Japanese breaks between two letters, never before a small kana or a closing mark.
        {"こうもりのふくをきる。", 120, 80, "こうもりの\nふくをきる。", 0, true},
        // Its own lines are kept: only shrunk.
        {"Two\nlines here", 125, 100, "Two\nlines here", 25, true},
        // Nothing helps: at the floor, said so.
        {"Unbreakablewordthatgoesonandon", 100, 80, "Unbreakablewordthatgoesonandon", 24, false},
    };
    HalfEm m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const tq::FittedText f = tq::fit_text(c.words, 40, true, c.box_w, c.box_h, m);
        EXPECT_EQ(f.words, c.lines);
        EXPECT_EQ(f.fits, c.fits);
        if (c.size > 0) {
            EXPECT_NEAR(f.size, c.size, 0.5f);
        }
        if (f.fits) {
            // What it gives fits: every line in the width, the lines' ink in the height.
            float widest = 0;
            int lines = 1;
            std::string_view w = f.words;
            for (std::size_t start = 0;;) {
                const std::size_t end = w.find('\n', start);
                widest = std::max(widest, m.width(w.substr(start, end - start), f.size, true));
                if (end == std::string_view::npos) break;
                start = end + 1;
                ++lines;
            }
            EXPECT_LE(widest, c.box_w);
            EXPECT_LE(((lines - 1) * tq::text_line_step + 1.2f) * f.size, c.box_h + 0.01f);
            EXPECT_GE(f.size, 40 * tq::text_fit_floor);
        }
    }
}

}  // namespace
