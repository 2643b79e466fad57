// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the text font (DejaVu Sans, regular and bold) is: a copy in the data
// folder's fonts/ first (a port that packs its own, such as an APK), else the
// system's, through fontconfig (Debian: the fonts-dejavu-core package).
#pragma once

#include <string>

namespace tq {

// The font file, or "" when there is none.
std::string find_font(const std::string& data_dir, bool bold);

// Both weights at once (fontconfig reads its configuration once).
struct FontFiles {
    std::string regular, bold;
};
FontFiles find_fonts(const std::string& data_dir);

}  // namespace tq
