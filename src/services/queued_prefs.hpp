// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The file store (services/prefs.hpp) behind a writer thread, for a game
// that must never wait for the disk or for the store's lock on its frame. A
// change is in memory at once, for the game to read, and is queued; the
// writer thread saves what is queued in order (merging with the file under
// its lock, as the file store does), tries again while another program holds
// the lock and says once what blocks it, and tries a refused write (a full
// disk) again with the next change.
//
// What the game reads is only ever what was stored at start and what it
// wrote itself: nothing the writer thread does, nor when it does it, changes
// the game's behaviour or its trace, so a recorded session replays the same
// with the headless runner's memory store. Only `save_trouble()`, which the
// session shows as a notice, follows the writer.
//
// At the end (the destructor) the queue is waited on for a bounded time;
// what is left unsaved then is said, and a writer stuck in the file system
// is left behind rather than waited on for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "services/prefs.hpp"

namespace tq {

class QueuedPreferences final : public Preferences {
public:
    struct Timing {
        std::chrono::milliseconds lock_wait{100};    // one try for the lock (the open's too)
        std::chrono::milliseconds retry_every{100};  // between tries while another program holds it
        std::chrono::milliseconds say_after{1000};   // blocked this long: said once, and shown
        std::chrono::milliseconds quit_wait{400};    // at the end, for what is still to be saved
        std::chrono::milliseconds save_wait{3000};   // ... longer for a save already writing (a slow disk)
    };

    // Opens the file store at `path` (FilePreferences::open, waiting for its
    // lock no longer than `timing.lock_wait`). Warnings go to `warn`, from
    // whichever thread finds them.
    static Result<std::unique_ptr<QueuedPreferences>> open(std::string path,
                                                           std::function<void(const std::string&)> warn,
                                                           std::vector<std::string> rising_keys, Timing timing);
    static Result<std::unique_ptr<QueuedPreferences>> open(std::string path,
                                                           std::function<void(const std::string&)> warn,
                                                           std::vector<std::string> rising_keys) {
        return open(std::move(path), std::move(warn), std::move(rising_keys), Timing{});
    }
    ~QueuedPreferences() override;
    QueuedPreferences(const QueuedPreferences&) = delete;
    QueuedPreferences& operator=(const QueuedPreferences&) = delete;

    std::int32_t get_int(std::string_view key, std::int32_t fallback) const override;
    bool has(std::string_view key) const override;
    // In memory at once (a rising key by maximum) and queued: ok unless the key is bad.
    Status set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override { return {values_.begin(), values_.end()}; }
    // As the writer last found it; a lock that is busy only for a moment is no trouble.
    SaveTrouble save_trouble() const override;

    // Waits up to `limit` until everything changed so far has been saved
    // (true), or refused, or gives up waiting (false).
    bool wait_saved(std::chrono::milliseconds limit);

private:
    struct Shared;
    explicit QueuedPreferences(std::shared_ptr<Shared> shared);
    void start_writer();

    std::shared_ptr<Shared> shared_;
    std::thread writer_;
    std::map<std::string, std::int32_t, std::less<>> values_;  // what the game reads (its thread alone)
    std::set<std::string, std::less<>> rising_;
};

}  // namespace tq
