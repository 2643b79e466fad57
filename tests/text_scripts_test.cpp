// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Texts in scripts of their own, as the window's text worker draws them with
// the system's fonts: a number or a Latin name inside an Arabic line keeps
// its own left-to-right order, on the side a reader of Arabic reaches last,
// and a letter the script's font lacks is drawn from DejaVu Sans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "frontend/fonts.hpp"
#include "frontend/text_raster.hpp"

namespace {

// A surface's alpha, column by column from `x0`, over `w` columns.
std::vector<int> columns(SDL_Surface* s, int x0, int w) {
    std::vector<int> out(static_cast<std::size_t>(w), 0);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w && x0 + x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x0 + x], s->format, &r, &g, &b, &a);
            out[static_cast<std::size_t>(x)] += a;
        }
    }
    SDL_UnlockSurface(s);
    return out;
}

// A text drawn by SDL_ttf alone in one font, left to right: what the
// worker's runs are made of.
SDL_Surface* alone(const std::string& file, int index, const char* words) {
    TTF_Font* f = TTF_OpenFontIndex(file.c_str(), 64, index);
    if (!f) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, words, SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(f);
    return s;
}

TEST(TextScript, EachTextTakesTheFontOfItsFirstLetterOutsideLatin) {
    const struct {
        const char* words;
        const char* script;
    } cases[] = {
        {"Level 7", "Latn"},      {"Уровень 7", "Latn"}, {"المرحلة 7", "Arab"},
        {"Tapquest؟ هل", "Arab"}, {"लेवल 7", "Deva"},    {"レベル7", "Jpan"},
        {"出口", "Hans"},         {"木箱をどうこえる？", "Jpan"}, {"第1关", "Hans"},
    };
    for (const auto& c : cases) EXPECT_EQ(tq::script_of_text(c.words), c.script) << c.words;
}

TEST(TextScript, ANumberInAnArabicLineKeepsItsOrderAndADashTheArabicFontLacksComesFromDejaVu) {
    const tq::ScriptFont arabic = tq::find_script_font("Arab", true);
    const std::string dejavu = tq::find_font(std::string(TQ_SOURCE_DIR) + "/assets", true);
    ASSERT_FALSE(arabic.file.empty()) << "Noto Sans Arabic Bold (Debian: fonts-noto-core)";
    ASSERT_FALSE(dejavu.empty());
    // The runs, drawn first (SDL_ttf's fonts are not used from two threads at once).
    ASSERT_EQ(TTF_Init(), 0);
    SDL_Surface* ten = alone(arabic.file, arabic.index, "10");
    SDL_Surface* one_zero = alone(arabic.file, arabic.index, "01");
    SDL_Surface* dash = alone(dejavu, 0, "\u2013");
    ASSERT_TRUE(ten && one_zero && dash);
    ASSERT_NE(columns(ten, 0, ten->w), columns(one_zero, 0, one_zero->w)) << "the two orders look alike";

    SDL_Surface* header = nullptr;
    SDL_Surface* range = nullptr;
    {
        tq::TextRaster text(tq::TextRaster::Settings{std::string(TQ_SOURCE_DIR) + "/assets"});
        tq::TextRaster::Fault fault;
        header = text.take("المرحلة 10", 64, true, fault);  // "Level 10"
        ASSERT_TRUE(header) << fault.message;
        range = text.take("المراحل 6\u201310", 64, true, fault);  // "Levels 6-10"
        ASSERT_TRUE(range) << fault.message;
    }
    // The line reads from the right: the words, then the number, which is
    // written left to right ("10", not "01"), on the left.
    EXPECT_EQ(columns(header, 0, ten->w), columns(ten, 0, ten->w)) << "\"10\" at the left end of \"المرحلة 10\"";
    // A range between two numbers reads from the right too: 6, the dash
    // (DejaVu Sans: no box), 10, so "10" is at the left with the dash beside it.
    EXPECT_EQ(columns(range, 0, ten->w), columns(ten, 0, ten->w));
    EXPECT_EQ(columns(range, ten->w, dash->w), columns(dash, 0, dash->w)) << "the dash beside \"10\"";
    for (SDL_Surface* s : {ten, one_zero, dash, header, range}) SDL_FreeSurface(s);
    TTF_Quit();
}

}  // namespace
