// SPDX-License-Identifier: Zlib
// The preferences store of the browser: the same rules as the file store,
// kept in the page's localStorage under one key, as the same JSON text the
// file holds. localStorage is synchronous, so a value is stored before
// set_int returns. A damaged stored text is set aside under another key
// (never overwritten) with one warning, and the store starts empty.
//
// The storage itself is reached through `WebStorage`, so that the rules can
// be tested natively against a map.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
    static Result<WebPreferences> open(WebStorage& storage, const std::function<void(const std::string&)>& warn);

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    Status set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }

private:
    explicit WebPreferences(WebStorage& s) : storage_(&s) {}
    bool set_aside(const std::string& text, std::string& where);
    WebStorage* storage_;
    std::map<std::string, std::int32_t, std::less<>> values_;
    std::optional<std::string> damaged_in_place_;  // text not yet set aside: never overwritten
};

}  // namespace tq
