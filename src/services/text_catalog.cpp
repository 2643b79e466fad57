// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/text_catalog.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include <nlohmann/json.hpp>

#include "services/assets.hpp"
#include "services/checked_json.hpp"

namespace tq {

namespace {

// Matches requested languages, however they are spelled, to the shipped table, and builds a
// catalogue from one or two JSON objects. A request passes through normal_tag() before it is
// compared, so "pt_BR.UTF-8" and "pt-br" are the same. load() reads the English file and, for
// another language, that language's file, and hands both texts to from_text(), where English
// decides which ids exist and the translation is laid over it. A file that cannot be read or
// parsed ends in an Error; an id without a translation only in a warning.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// "pt_PT.UTF-8@euro" -> "pt-pt"
std::string normal_tag(std::string_view s) {
    // With neither '.' nor '@' in the tag, `cut` is npos and substr() keeps the whole of it.
    const std::size_t cut = s.find_first_of(".@");
    std::string r = lower(s.substr(0, cut));
    std::replace(r.begin(), r.end(), '_', '-');
    return r;
}

Result<std::unordered_map<std::string, std::string>> texts_of(std::string_view file, std::string_view text) {
    auto doc = parse_json(file, text);
    if (!doc) return doc.error();
    // An array is valid JSON too, and items() would go through it with "0", "1", ... as ids, so
    // anything but an object is refused first.
    if (!doc.value().is_object()) return Error{std::string(file) + ": expected an object of texts"};
    std::unordered_map<std::string, std::string> r;
    for (const auto& [id, v] : doc.value().items()) {
        if (!v.is_string())
            return Error{json_fault_message(file, json_pointer_step(id), "expected text, found " + json_kind(v))};
        r.emplace(id, v.get<std::string>());
    }
    return r;
}

// Far above the game's catalogues (a few kilobytes each).
constexpr std::size_t max_catalogue_bytes = 1024 * 1024;

}  // namespace

// Built at the first call and kept for the whole run, so references to it stay valid. The order
// matters to pick_language(), which takes the first entry of a language.
const std::vector<Language>& shipped_languages() {
    static const std::vector<Language> all{
        {"en", "English", "Latn"},  {"es", "Español", "Latn"},  {"pt-BR", "Português (Brasil)", "Latn"},
        {"fr", "Français", "Latn"}, {"de", "Deutsch", "Latn"},  {"it", "Italiano", "Latn"},
        {"ru", "Русский", "Cyrl"},  {"tr", "Türkçe", "Latn"},   {"ar", "العربية", "Arab"},
        {"hi", "हिन्दी", "Deva"},     {"ja", "日本語", "Jpan"},   {"zh-CN", "简体中文", "Hans"},
    };
    return all;
}

// Compares the code exactly: "zh_cn" gets "Latn", while "zh-CN" gets "Hans". Pass a code as
// shipped_code() or pick_language() returns it.
std::string_view script_of(std::string_view code) {
    for (const Language& l : shipped_languages())
        if (code == l.code) return l.script;
    return "Latn";
}

std::string shipped_code(std::string_view tag) {
    const std::string t = normal_tag(tag);
    for (const Language& l : shipped_languages())
        if (lower(l.code) == t) return l.code;
    return {};
}

std::string pick_language(const std::vector<std::string>& wanted) {
    // One wish's whole chain is tried before the next wish: {"pt-PT", "fr"} gives "pt-BR", not
    // "fr".
    for (const std::string& w : wanted) {
        std::string t = normal_tag(w);
        // normal_tag() has already cut "C.UTF-8" down to "c".
        if (t.empty() || t == "c" || t == "posix") continue;
        if (std::string c = shipped_code(t); !c.empty()) return c;
        // Along the chain: the language alone, then the first shipped
        // variant of it (pt -> pt-BR, zh -> zh-CN).
        const std::string primary = t.substr(0, t.find('-'));
        for (const Language& l : shipped_languages()) {
            const std::string code = lower(l.code);
            if (code.substr(0, code.find('-')) == primary) return l.code;
        }
    }
    return "en";
}

std::vector<std::string> environment_languages(const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        // The first variable that is set hides the others: LC_ALL=C with LANG=de_DE gives {"C"},
        // which pick_language() turns into "en".
        if (v && *v) return {v};
    }
    return {};
}

Result<TextCatalog> TextCatalog::from_text(std::string_view english, std::string_view translated,
                                           const std::string& lang,
                                           const std::function<void(const std::string&)>& warn) {
    auto en = texts_of("text/en.json", english);
    if (!en) return en.error();
    TextCatalog c;
    c.lang_ = lang;
    c.texts_ = std::move(en.value());
    // For English `translated` is not even parsed, and missing_ stays empty.
    if (lang == "en") return c;
    auto tr = texts_of("text/" + lang + ".json", translated);
    if (!tr) return tr.error();
    // Goes through the English ids, so an id found only in the translation is dropped. An empty
    // translation counts as a missing one.
    for (auto& [id, text] : c.texts_) {
        auto it = tr.value().find(id);
        if (it == tr.value().end() || it->second.empty())
            c.missing_.push_back(id);
        else
            text = std::move(it->second);
    }
    // The map has no order of its own; sorting gives missing() and the warning a stable one.
    std::sort(c.missing_.begin(), c.missing_.end());
    if (!c.missing_.empty() && warn) {
        std::string ids;
        // With 10 ids missing, the warning says 10, names the first 8 and ends with ", ...".
        for (std::size_t i = 0; i < c.missing_.size() && i < 8; ++i) ids += (i ? ", " : "") + c.missing_[i];
        if (c.missing_.size() > 8) ids += ", ...";
        warn(std::to_string(c.missing_.size()) + " texts have no " + lang + " translation and are shown in English (" +
             ids + ")");
    }
    return c;
}

Result<TextCatalog> TextCatalog::load(const std::string& folder, const std::string& lang,
                                      const std::function<void(const std::string&)>& warn) {
    auto en = assets().read(folder + "/en.json", max_catalogue_bytes);
    if (!en) return en.error();
    std::string tr;
    if (lang != "en") {
        auto t = assets().read(folder + "/" + lang + ".json", max_catalogue_bytes);
        // A language file that cannot be read fails the load, unlike a single missing id.
        if (!t) return t.error();
        tr = std::move(t.value());
    }
    return from_text(en.value(), tr, lang, warn);
}

const std::string* TextCatalog::find(std::string_view id) const {
    // The map is keyed by std::string, so the view is copied for the lookup. The result points
    // into the catalogue and must not outlive it.
    auto it = texts_.find(std::string(id));
    return it == texts_.end() ? nullptr : &it->second;
}

}  // namespace tq
