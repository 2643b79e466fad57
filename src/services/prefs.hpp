// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Preferences store: small integers by text key (the player's progress, the
// mute switch). Two implementations: an in-memory store for tests and headless
// runs, and a file store whose every write is durable before it returns, so a
// crash or a pulled battery never loses progress that was already saved.
//
// Keys are 1 to 64 printable ASCII characters; values are 32-bit signed.
// The file is a JSON object {"key": int, ...}. A damaged file (read, and not
// such an object) is moved aside, never overwritten, with a warning and the
// store starts empty. A file that cannot be read at all (no permission, an
// I/O error, a folder) is left alone: the game plays with its progress in
// memory and says so once.
//
// Several running copies of the game may share the file: each write re-reads
// it under a lock and merges, so no copy loses another's writes, and keys
// declared rising (progress) never go down whichever copy writes last.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "services/result.hpp"

namespace tq {

class Preferences {
public:
    virtual ~Preferences() = default;
    // The stored value, or `fallback` when nothing is stored under `key`.
    virtual std::int32_t get_int(std::string_view key, std::int32_t fallback) const = 0;
    virtual bool has(std::string_view key) const = 0;
    // Stores `value`. For the file store the change is on disk when this returns ok.
    virtual Status set_int(std::string_view key, std::int32_t value) = 0;
    // Every stored key with its value, in key order (a recording starts with them).
    virtual std::vector<std::pair<std::string, std::int32_t>> entries() const = 0;
};

// 1 to 64 printable ASCII characters (0x20..0x7e).
bool valid_pref_key(std::string_view key);

class MemoryPreferences final : public Preferences {
public:
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    Status set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }
    const std::map<std::string, std::int32_t, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
};

class FilePreferences final : public Preferences {
public:
    // Opens (or starts) the store at `path`. Warnings (a damaged file moved
    // aside, an unreadable file) go to `warn`. Fails only when the folder
    // cannot be created. `rising_keys` only ever grow: merged by maximum.
    static Result<FilePreferences> open(std::string path,
                                        const std::function<void(const std::string&)>& warn,
                                        std::vector<std::string> rising_keys = {});

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    // Under the store's lock: re-read, merge, then temp file in the same
    // folder, fsync, rename over the file, fsync the folder; mode 0600.
    // With the file unreadable at open, only in memory (and ok).
    Status set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }
    const std::string& path() const { return path_; }
    // False when the file could not be read at open: nothing is saved.
    bool saving() const { return !memory_only_; }

private:
    FilePreferences(std::string path) : path_(std::move(path)) {}
    std::string path_;
    std::map<std::string, std::int32_t, std::less<>> values_;
    // A damaged file that could not be moved aside is still at path_: no write
    // may replace it until it has been moved.
    bool damaged_in_place_ = false;
    bool memory_only_ = false;
    std::set<std::string, std::less<>> rising_;
    std::function<void(const std::string&)> warn_;
};

// The rule of a store that several copies of the game share: `newer` (the
// later write) wins for every key both hold, except that a rising key keeps
// the greater value.
std::map<std::string, std::int32_t, std::less<>> merge_prefs(
    const std::map<std::string, std::int32_t, std::less<>>& older,
    const std::map<std::string, std::int32_t, std::less<>>& newer, const std::set<std::string, std::less<>>& rising);

// Reads a preferences file's text. Used by the file store and the fuzzer.
Result<std::map<std::string, std::int32_t, std::less<>>> parse_prefs(std::string_view text,
                                                                       std::string_view origin);

// $XDG_DATA_HOME/tapquest/prefs.json, or ~/.local/share/tapquest/prefs.json.
std::string default_prefs_path();

}  // namespace tq
