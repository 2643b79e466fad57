// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The preferences store of the browser: the same rules as the file store,
// kept in the page's localStorage under one key, as the same JSON text the
// file holds. localStorage is synchronous, so a value is stored before
// set_int returns. A damaged stored text is set aside under another key
// (never overwritten) with one warning, and the store starts empty.
//
// Several tabs of the game share the storage, as several copies share the
// file: each write re-reads the stored text and merges (merge_prefs: the
// latest write wins, a rising key keeps its greatest value), and when the
// page hears that another tab wrote (the `storage` event), reload() takes
// the other tab's values in, so that this tab's menu opens what it won.
//
// The storage itself is reached through `WebStorage`, so that the rules can
// be tested natively against a map.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/prefs.hpp"

namespace tq {

// The page's key-value storage (localStorage). Every call may fail (private
// mode, quota, storage switched off): get gives nullopt for "missing",
// `ok` tells the failures apart.
class WebStorage {
public:
    virtual ~WebStorage() = default;
    virtual std::optional<std::string> get(const std::string& key, bool& ok) = 0;
    virtual bool set(const std::string& key, const std::string& value) = 0;
    virtual bool remove(const std::string& key) = 0;
};

class WebPreferences final : public Preferences {
public:
    static constexpr const char* key = "tapquest.prefs";

    // Opens the store. Fails (with the reason) when the storage cannot be
    // used at all; the caller then plays with a memory store.
    // `rising_keys` only ever grow: merged by maximum.
    static Result<WebPreferences> open(WebStorage& storage, const std::function<void(const std::string&)>& warn,
                                       std::vector<std::string> rising_keys = {});

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    // Re-reads what is stored, merges, adds the value and stores the whole.
    // Refused, the value is kept in memory all the same and stored with the
    // next change.
    Status set_int(std::string_view key, std::int32_t value) override;
    SaveTrouble save_trouble() const override { return trouble_; }
    // Another tab wrote: its values are taken in (stored text that cannot be
    // read as preferences is left to the next write).
    void reload();
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }

private:
    explicit WebPreferences(WebStorage& s) : storage_(&s) {}
    bool set_aside(const std::string& text, std::string& where);
    Status store_pending();
    WebStorage* storage_;
    std::map<std::string, std::int32_t, std::less<>> values_;
    std::set<std::string, std::less<>> rising_;
    std::function<void(const std::string&)> warn_;
    std::optional<std::string> damaged_in_place_;  // text not yet set aside: never overwritten
    std::map<std::string, std::int32_t, std::less<>> pending_;  // changed here, not stored yet
    SaveTrouble trouble_ = SaveTrouble::none;
};

}  // namespace tq
