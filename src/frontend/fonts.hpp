// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the text fonts are. DejaVu Sans (regular and bold, Latin and
// Cyrillic): a copy in the data folder's fonts/ first (a port that packs its
// own, such as an APK), else the system's, through fontconfig (Debian: the
// fonts-dejavu-core package). The other scripts' fonts, the Noto families,
// are the system's, through fontconfig (Debian: fonts-noto-core for Arabic
// and Devanagari, fonts-noto-cjk for Japanese and Chinese).
#pragma once

#include <string>
#include <string_view>

namespace tq {

// The font file, or "" when there is none.
std::string find_font(const std::string& data_dir, bool bold);

// Both weights at once (fontconfig reads its configuration once).
struct FontFiles {
    std::string regular, bold;
};
FontFiles find_fonts(const std::string& data_dir);

// The script a text is drawn in, from its letters (ISO 15924): "Arab",
// "Deva", "Jpan" (any kana), "Hans" (Han without kana), else "Latn" (Latin,
// Cyrillic, digits and punctuation: DejaVu Sans). The first letter of a
// script other than Latin's decides, so a label that mixes in a digit or a
// Latin name still takes its own script's font.
std::string_view script_of_text(std::string_view utf8);

// The font of a script other than "Latn": a file and the face in it (the
// CJK fonts are collections). `family` is fontconfig's name of it.
struct ScriptFont {
    std::string file;
    int index = 0;
    std::string family;
};
// The Noto family for `script`, or an empty file when it is not installed.
ScriptFont find_script_font(std::string_view script, bool bold);
// The family a script's texts are drawn in ("" for "Latn": DejaVu Sans).
std::string_view script_family(std::string_view script);
// Whether the script reads right to left.
inline bool right_to_left(std::string_view script) { return script == "Arab"; }

}  // namespace tq
