// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// How a text fits the box it is given (a choice's plate, a sign), the same
// rule for every front end: as set when it fits; else shrunk on one line,
// down to a floor; else broken into two lines (at a space, or between two
// letters of a script written without spaces, such as Japanese or Chinese)
// at the largest size from the set one down to the floor at which both fit.
// A text that does not fit even so is drawn at the floor, its longest line
// the one a front end's test then finds outside its plate.
//
// The widths come from the front end that draws the text (its fonts, its
// shaping), through TextMeasure: the window measures with SDL_ttf, the page
// with its canvas. The rule itself knows no fonts.
#pragma once

#include <string>
#include <string_view>

namespace tq {

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The width of `line` (no '\n') at an em size of `em` design pixels, in design pixels.
    virtual float width(std::string_view line, float em, bool bold) = 0;
    // Changes when the widths it gives may change (the window's output
    // scale: text is hinted at the pixel size drawn); fits made at another
    // one are made again.
    virtual float scale() const { return 1; }
};

inline constexpr float text_fit_floor = 0.6f;  // of the set size
inline constexpr float text_line_step = 1.17f; // from one line's centre to the next, in ems

struct FittedText {
    float size = 0;     // em size, design pixels
    std::string words;  // with the line break, when one was made
    bool fits = true;   // false: too long even at the floor on two lines
};

// `words` at `size` into a box of `box_w` x `box_h` design pixels (its own
// lines kept: a text with a '\n' is only shrunk).
FittedText fit_text(std::string_view words, float size, bool bold, float box_w, float box_h, TextMeasure& m);

}  // namespace tq
