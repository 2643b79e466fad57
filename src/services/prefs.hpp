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
// declared rising (progress) never go down whichever copy writes last. The
// lock is never waited on without end: a copy stopped while holding it makes
// a write fail as busy after a bounded wait (the window's writer thread,
// services/queued_prefs.hpp, tries again, away from the frame).
//
// Starting over is the one way progress goes down: the rising key
// `reset_generation_key` counts the player's fresh starts. A store that
// starts over writes the next count; from then on progress (the other
// rising keys) that a copy still holds from an earlier count is left out of
// every merge, so another running copy, or a tab, that saves what it knew
// before cannot bring the old progress back. A change is merged as made in
// its copy's count (`pref_change`).
//
// A write that is refused (a full disk, a read-only one) keeps the value in
// memory and tries again with the next change; `save_trouble()` says what
// keeps progress from being saved, for the player's notice.
#pragma once

#include <chrono>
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

// What keeps the player's progress from being saved right now.
enum class SaveTrouble : std::uint8_t {
    none,          // saved (or nothing to save)
    lock_busy,     // another program holds the store's lock
    storage_full,  // the disk or storage is full (ENOSPC, EDQUOT, a quota)
    cannot_write,  // the store cannot be written (read-only, I/O error, unreadable file, ...)
};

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
    // What keeps progress from being saved, as of the last write.
    virtual SaveTrouble save_trouble() const { return SaveTrouble::none; }
};

// 1 to 64 printable ASCII characters (0x20..0x7e).
bool valid_pref_key(std::string_view key);
// The same, as an error naming the key and what is wrong with it.
Status check_pref_key(std::string_view key);

// The count of the player's fresh starts ("Start over" in the settings).
inline constexpr const char* reset_generation_key = "ResetGeneration";

class MemoryPreferences final : public Preferences {
public:
    // `rising_keys` only ever grow, as in the file store (none: every write stands).
    explicit MemoryPreferences(std::vector<std::string> rising_keys = {})
        : rising_(rising_keys.begin(), rising_keys.end()) {}
    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    Status set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }
    const std::map<std::string, std::int32_t, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
    std::set<std::string, std::less<>> rising_;
};

class FilePreferences final : public Preferences {
public:
    // How long one write (and the open) waits for the lock before it gives
    // up as busy: long enough for any other copy's write, short of a hang.
    static constexpr std::chrono::milliseconds default_lock_wait{10'000};

    // Opens (or starts) the store at `path`. Warnings (a damaged file moved
    // aside, an unreadable file, a lock that cannot be used) go to `warn`.
    // Fails only when the folder cannot be created. `rising_keys` only ever
    // grow: merged by maximum. When the lock stays busy for `lock_wait`, the
    // file is read without it (a whole file is always there: writes replace
    // it by renaming) and the start-up clean-up waits for the next save.
    static Result<FilePreferences> open(std::string path,
                                        const std::function<void(const std::string&)>& warn,
                                        std::vector<std::string> rising_keys = {},
                                        std::chrono::milliseconds lock_wait = default_lock_wait);

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    // change(), then save(): on disk when this returns ok.
    Status set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }
    SaveTrouble save_trouble() const override { return trouble_; }
    // What the trouble is: the refused save's message, or who holds the
    // lock ("process 1234 (tapquest) holds the lock .../prefs.json.lock");
    // "" with none.
    const std::string& trouble_message() const { return trouble_message_; }

    // The value in memory at once (a rising key by maximum), to be saved.
    Status change(std::string_view key, std::int32_t value);
    // Under the store's lock (waited on for at most the lock wait): re-read,
    // merge, then temp file in the same folder, fsync, rename over the file,
    // fsync the folder; mode 0600. Every change not saved yet goes in (a
    // refused one is tried again here). With the file unreadable at open,
    // nothing is written (and ok).
    Status save();
    // Changes in memory that are not on disk yet.
    bool unsaved() const { return !pending_.empty(); }
    // Whether the start-up clean-up is done (false: the lock was busy at open).
    bool settled() const { return settled_; }
    bool rising(std::string_view key) const { return rising_.count(key) != 0; }
    const std::set<std::string, std::less<>>& rising_keys() const { return rising_; }

    const std::string& path() const { return path_; }
    // False when the file could not be read at open: nothing is saved.
    bool saving() const { return !memory_only_; }

private:
    FilePreferences(std::string path) : path_(std::move(path)) {}
    // Says once that the store saved without a lock (none could be had).
    void note_no_lock(const std::string& why);
    Status refuse(Status why, SaveTrouble trouble);
    std::string path_;
    std::map<std::string, std::int32_t, std::less<>> values_;
    // Changes made here and not yet written; they win over the file's values
    // at the next save (a rising key by maximum).
    std::map<std::string, std::int32_t, std::less<>> pending_;
    // A damaged file that could not be moved aside is still at path_: no write
    // may replace it until it has been moved.
    bool damaged_in_place_ = false;
    bool memory_only_ = false;
    bool settled_ = true;
    bool no_lock_said_ = false;
    std::chrono::milliseconds lock_wait_ = default_lock_wait;
    SaveTrouble trouble_ = SaveTrouble::none;
    std::string trouble_message_;
    std::set<std::string, std::less<>> rising_;
    std::function<void(const std::string&)> warn_;
};

// The rule of a store that several copies of the game share: `newer` (the
// later write) wins for every key both hold, except that a rising key keeps
// the greater value; and progress (a rising key other than the fresh-start
// count) of the side whose count is lower is left out: it was made before
// the player started over.
std::map<std::string, std::int32_t, std::less<>> merge_prefs(
    const std::map<std::string, std::int32_t, std::less<>>& older,
    const std::map<std::string, std::int32_t, std::less<>>& newer, const std::set<std::string, std::less<>>& rising);
// One change as a store merges it: `key` = `value`, made in the fresh-start
// count `current` holds.
std::map<std::string, std::int32_t, std::less<>> pref_change(const std::map<std::string, std::int32_t, std::less<>>& current,
                                                             std::string_view key, std::int32_t value);

// Reads a preferences file's text. Used by the file store and the fuzzer.
Result<std::map<std::string, std::int32_t, std::less<>>> parse_prefs(std::string_view text,
                                                                       std::string_view origin);

// $XDG_DATA_HOME/tapquest/prefs.json, or ~/.local/share/tapquest/prefs.json.
std::string default_prefs_path();

}  // namespace tq
