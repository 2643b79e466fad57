// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "web/web_prefs.hpp"

#include <nlohmann/json.hpp>

namespace tq {

namespace {

// Keeps named integer preferences in a key-value storage as one JSON text. Opening loads that
// text, or moves damaged text to a numbered key. Each accepted set_int applies its change to
// values_ and pending_, then store_pending re-reads the storage, lays pending_ over it and writes
// the merged map back. pending_ is emptied after a successful write, so refused changes go out
// with a later one. While damaged_in_place_ holds a text, the main key is not overwritten until
// that text has been set aside.
std::string to_text(const std::map<std::string, std::int32_t, std::less<>>& values) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : values) j[k] = v;
    return j.dump(2) + "\n";
}

}  // namespace

// Tries suffixes 1 to 1000 and takes the first free one: with .damaged-1 in use, the text goes to
// .damaged-2. The copy is written before the key is removed, so a refused copy leaves the original
// in place. `where` is set on success alone.
bool WebPreferences::set_aside(const std::string& text, std::string& where) {
    bool ok = true;
    for (int n = 1; n <= 1000; ++n) {
        std::string aside = std::string(key) + ".damaged-" + std::to_string(n);
        if (storage_->get(aside, ok) || !ok) {
            if (!ok) return false;
            continue;
        }
        if (!storage_->set(aside, text)) return false;
        if (!storage_->remove(key)) return false;
        where = aside;
        return true;
    }
    return false;
}

Result<WebPreferences> WebPreferences::open(WebStorage& storage, const std::function<void(const std::string&)>& warn,
                                            std::vector<std::string> rising_keys) {
    WebPreferences prefs(storage);
    prefs.rising_.insert(rising_keys.begin(), rising_keys.end());
    prefs.warn_ = warn;
    bool ok = true;
    std::optional<std::string> text = storage.get(key, ok);
    if (!ok) return Error{"this browser does not let the game store anything"};
    // Reading is not enough: private modes often refuse the first write.
    if (!text) {
        if (!storage.set(key, "{}\n")) return Error{"this browser does not let the game store anything"};
        return prefs;
    }
    auto parsed = parse_prefs(*text, std::string("stored preferences (") + key + ")");
    if (parsed) {
        prefs.values_ = std::move(parsed).value();
        return prefs;
    }
    std::string where;
    if (prefs.set_aside(*text, where)) {
        if (warn) warn("stored preferences are damaged (" + parsed.error().message + "); set aside as " + where +
                       "; starting empty");
    } else {
        // Kept so that store_pending can retry the move before it writes to the key.
        prefs.damaged_in_place_ = *text;
        if (warn) warn("stored preferences are damaged (" + parsed.error().message +
                       ") and could not be set aside; starting empty, nothing is saved until they are");
    }
    return prefs;
}

std::int32_t WebPreferences::get_int(std::string_view k, std::int32_t fallback) const {
    auto it = values_.find(k);
    return it == values_.end() ? fallback : it->second;
}

bool WebPreferences::has(std::string_view k) const { return values_.find(k) != values_.end(); }

Status WebPreferences::set_int(std::string_view k, std::int32_t value) {
    if (!valid_pref_key(k)) return Error{"bad preference key"};
    // The game's at once: a write the browser refuses (a full storage) is
    // kept for the session and stored with the next change.
    const auto made = pref_change(values_, k, value);
    // A rising key keeps its greater value here: setting 3 over a held 5 leaves 5 in values_.
    values_ = merge_prefs(values_, made, rising_);
    pending_ = merge_prefs(pending_, made, rising_);
    return store_pending();
}

Status WebPreferences::store_pending() {
    // Set before the first step that can fail, so the early returns below report cannot_write; a
    // refused write of the merged text changes it to storage_full.
    trouble_ = SaveTrouble::cannot_write;
    if (damaged_in_place_) {
        std::string where;
        if (!set_aside(*damaged_in_place_, where))
            return Error{"the damaged preferences in the browser's storage could not be set aside"};
        damaged_in_place_.reset();
    }
    // What another tab stored since this one last read is kept.
    bool ok = true;
    std::optional<std::string> text = storage_->get(key, ok);
    if (!ok) return Error{"the browser refused to read it back (storage switched off)"};
    auto next = values_;
    if (text) {
        auto parsed = parse_prefs(*text, std::string("stored preferences (") + key + ")");
        if (parsed) {
            // For ordinary keys the later argument wins: stored values go over what this tab last
            // read, and pending_ then goes over both, so another tab's value gives way just where
            // this tab has an unsaved change.
            next = merge_prefs(values_, parsed.value(), rising_);
        } else {
            std::string where;
            if (!set_aside(*text, where))
                return Error{"the damaged preferences in the browser's storage could not be set aside"};
            if (warn_) warn_(parsed.error().message + "; set aside as " + where + "; saving what this game knows");
        }
    }
    next = merge_prefs(next, pending_, rising_);
    if (!storage_->set(key, to_text(next))) {
        trouble_ = SaveTrouble::storage_full;
        return Error{"the browser refused to store it (storage full or switched off)"};
    }
    values_ = std::move(next);
    pending_.clear();
    trouble_ = SaveTrouble::none;
    return Status::success();
}

void WebPreferences::reload() {
    bool ok = true;
    std::optional<std::string> text = storage_->get(key, ok);
    // A refused read or a missing text leaves values_ as it was.
    if (!ok || !text) return;
    auto parsed = parse_prefs(*text, key);
    // What this tab could not store yet stays its own.
    if (parsed) values_ = merge_prefs(merge_prefs(values_, parsed.value(), rising_), pending_, rising_);
}

}  // namespace tq
