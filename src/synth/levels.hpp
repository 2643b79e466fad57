// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The loudness table (assets/sounds/levels.json): how loud each clip is made,
// as its peak in dB below full scale. One table for the whole sound bank, so
// that clicks sit under impacts and the mix leaves the music room.
//
//   {"comment": "...", "peak_db": {"buttonClick": -15, "explosion": -1, ...}}
//
// Levels lie in [-40, 0] dB. A clip missing from the table is an error: every
// clip is given its level on purpose.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tq::sfx {

class LevelTable {
public:
    // Throws RecipeError naming the file and the JSON pointer of a fault.
    static LevelTable parse(std::string_view json_text, const std::string& file);
    static LevelTable load(const std::filesystem::path& path);

    // The clip's peak as a fraction of full scale. Throws RecipeError naming
    // the table when the clip has no line.
    [[nodiscard]] double peak_level(std::string_view clip) const;
    [[nodiscard]] const std::map<std::string, double, std::less<>>& peak_db() const { return peak_db_; }

private:
    std::string file_;
    std::map<std::string, double, std::less<>> peak_db_;
};

}  // namespace tq::sfx
