// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "sfxgen/levels.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sfxgen/recipe.hpp"

namespace tq::sfx {

namespace {
// Turns a JSON table of clip peak levels in decibels into linear amplitude factors.
// LevelTable::load reads the file and hands its text to LevelTable::parse, which checks each entry
// before it returns the table. peak_level can therefore convert a stored level without checking
// its range again. The table keeps the file name, so a lookup that fails much later can still say
// which table lacks the clip.
constexpr double kQuietest = -40.0;
}

LevelTable LevelTable::parse(std::string_view json_text, const std::string& file) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::parse_error& e) {
        throw RecipeError(file, "", std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object()) throw RecipeError(file, "", "expected an object");
    for (auto& [key, value] : doc.items())
        if (key != "comment" && key != "peak_db") throw RecipeError(file, "/" + key, "unknown key \"" + key + "\"");
    // contains has to come first: on a non-const json object, operator[] would insert a null for a
    // missing key.
    if (!doc.contains("peak_db") || !doc["peak_db"].is_object())
        throw RecipeError(file, "/peak_db", "expected an object of clip names and levels in dB");
    LevelTable t;
    t.file_ = file;
    for (auto& [clip, value] : doc["peak_db"].items()) {
        const std::string where = "/peak_db/" + clip;
        if (!value.is_number()) throw RecipeError(file, where, "expected a level in dB");
        const double db = value.get<double>();
        // Both ends are allowed, and the negated form would also refuse a NaN.
        if (!(db >= kQuietest && db <= 0.0))
            throw RecipeError(file, where, "a level lies between -40 and 0 dB below full scale");
        t.peak_db_.emplace(clip, db);
    }
    return t;
}

LevelTable LevelTable::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecipeError(path.string(), "", std::string("cannot read the file: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw RecipeError(path.string(), "", "cannot read the file");
    return parse(text.str(), path.string());
}

double LevelTable::peak_level(std::string_view clip) const {
    auto it = peak_db_.find(clip);
    if (it == peak_db_.end())
        throw RecipeError(file_, "/peak_db", "no level for the clip \"" + std::string(clip) + "\"");
    // Levels are amplitude ratios, hence the 20: 0 dB gives 1.0, -20 dB gives 0.1 and the lowest
    // level, -40 dB, gives 0.01.
    return std::pow(10.0, it->second / 20.0);
}

}  // namespace tq::sfx
