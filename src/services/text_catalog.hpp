// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The texts a player reads, by stable id, in one language. The translators'
// PO files (po/<lang>.po) are compiled at build time into one JSON object per
// language (text/<lang>.json in the data folder: id -> text); English
// (text/en.json, from po/tapquest.pot) holds every id. A scene names a text by
// its id and gets the text once, when the scene is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/result.hpp"

namespace tq {

// The languages the game ships, in the order the settings list them.
struct Language {
    const char* code;    // BCP 47: "en", "pt-BR", "zh-CN"
    const char* name;    // in the language itself
    const char* script;  // ISO 15924 of its texts: "Latn", "Cyrl", "Arab", "Deva", "Jpan", "Hans"
};
const std::vector<Language>& shipped_languages();
// The preference holding the player's choice: 1 + the language's place in
// shipped_languages() (so the list only ever grows at its end); 0 or none:
// follow the system.
inline constexpr const char* language_key = "Language";

// The shipped language for what a player asked for, each a locale or a BCP 47
// tag ("pt_PT.UTF-8", "pt-PT", "de"), tried in order along each one's chain:
// the whole tag, then its language alone (pt-PT -> pt, and "pt" is
// Brazilian Portuguese, "zh" Simplified Chinese); English when none fits.
std::string pick_language(const std::vector<std::string>& wanted);
// The code of a shipped language written in any case and with '_' or '-'
// ("pt_br" -> "pt-BR"), or empty.
std::string shipped_code(std::string_view tag);
// The script a shipped language is written in ("Latn" for an unknown code).
std::string_view script_of(std::string_view code);
// What the environment asks for: LC_ALL, else LC_MESSAGES, else LANG
// (the first one set and not empty; "C" and "POSIX" ask for nothing).
std::vector<std::string> environment_languages(const std::function<const char*(const char*)>& getenv);

class TextCatalog {
public:
    // English alone, from `folder`/en.json, then `lang`'s texts over it. An
    // id the language lacks stays in English, and one warning names them.
    static Result<TextCatalog> load(const std::string& folder, const std::string& lang,
                                    const std::function<void(const std::string&)>& warn);
    // From the JSON texts of English and the language (tests and the fuzzer).
    static Result<TextCatalog> from_text(std::string_view english, std::string_view translated,
                                         const std::string& lang,
                                         const std::function<void(const std::string&)>& warn);

    const std::string& language() const { return lang_; }
    // The text of `id`, or null for an id the game does not have.
    const std::string* find(std::string_view id) const;
    std::size_t size() const { return texts_.size(); }
    // Ids that fell back to English, in id order.
    const std::vector<std::string>& missing() const { return missing_; }

private:
    std::string lang_ = "en";
    std::unordered_map<std::string, std::string> texts_;
    std::vector<std::string> missing_;
};

}  // namespace tq
