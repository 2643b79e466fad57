// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "synth/levels.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "synth/recipe.hpp"

namespace tq::sfx {

namespace {
// Reads the table of clip peaks and answers lookups in linear form. load reads a file and passes
// its text to parse, which checks each level and keeps it in dB; peak_level converts on request.
// The file name stays with the table so that a later failed lookup can name it.
constexpr double kQuietest = -40.0;
}

LevelTable LevelTable::parse(std::string_view json_text, const std::string& file) {
    const nlohmann::json doc = read_json(file, json_text);
    const JsonNode root(file, doc);
    root.object().keys({"comment", "peak_db"});
    LevelTable t;
    t.file_ = file;
    for (const auto& [clip, value] : root.at("peak_db").object("an object of clip names and levels in dB").members()) {
        if (!value.value().is_number()) value.fail("expected a level in dB, found " + json_kind(value.value()));
        const double db = value.number();
        // Both ends are allowed. The message spells the bounds out, so it must change together
        // with kQuietest.
        if (!(db >= kQuietest && db <= 0.0)) value.fail("a level lies between -40 and 0 dB below full scale");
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

// Amplitude, not power, hence the 20: 0 dB gives 1.0, -20 gives 0.1 and -40 gives 0.01.
double LevelTable::peak_level(std::string_view clip) const {
    auto it = peak_db_.find(clip);
    if (it == peak_db_.end())
        throw RecipeError(file_, "/peak_db", "no level for the clip " + json_quoted(clip));
    return std::pow(10.0, it->second / 20.0);
}

}  // namespace tq::sfx
