// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/queued_prefs.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tq {

namespace {
using Clock = std::chrono::steady_clock;
}

struct QueuedPreferences::Shared {
    explicit Shared(FilePreferences s) : store(std::move(s)) {}

    FilePreferences store;  // the writer thread's alone once it runs
    std::function<void(const std::string&)> warn;
    Timing timing;

    std::mutex m;
    std::condition_variable wake;  // to the writer: a change, the end
    std::condition_variable done;  // from the writer: a try is over, or it has ended
    std::vector<std::pair<std::string, std::int32_t>> queue;
    bool working = false;    // a try is under way
    bool unsaved = false;    // the store holds changes it could not write yet
    bool blocked = false;    // the last try found the lock busy: tried again soon
    bool ending = false;     // the game is quitting: a refused change gets one more try
    bool final_try = false;  // ... which has begun
    bool stop = false;       // no more tries
    bool exited = false;
    std::string trouble;     // the last try's trouble, in words
    std::atomic<SaveTrouble> shown{SaveTrouble::none};

    void say(const std::string& text) const {
        if (warn) warn(text);
    }
    // Every try the writer makes, in order, until told to stop.
    void run();
};

void QueuedPreferences::Shared::run() {
    // The writer's own account of what it has said.
    const bool started_blocked = !store.settled();
    bool counting = started_blocked;  // how long the lock has been busy
    Clock::time_point blocked_since = Clock::now();
    bool ever_saved = false, said_block = false, said_refusal = false;

    std::unique_lock lk(m);
    for (;;) {
        const auto wanted = [&] { return stop || !queue.empty() || (ending && unsaved && !final_try); };
        if (blocked) {
            wake.wait_for(lk, timing.retry_every, wanted);
        } else {
            wake.wait(lk, wanted);
        }
        if (stop) break;
        if (queue.empty() && !blocked && !(ending && unsaved && !final_try)) continue;
        if (ending) final_try = true;
        std::vector<std::pair<std::string, std::int32_t>> batch;
        batch.swap(queue);
        working = true;
        lk.unlock();

        // The keys were checked when they were queued.
        for (const auto& [k, v] : batch) (void)store.change(k, v);
        const Status st = store.save();
        const SaveTrouble t = store.save_trouble();
        const Clock::time_point now = Clock::now();
        if (t == SaveTrouble::lock_busy) {
            if (!counting) blocked_since = now;
            counting = true;
            if (now - blocked_since >= timing.say_after) {
                shown = t;
                if (!said_block) {
                    said_block = true;
                    say(started_blocked && !ever_saved
                            ? "progress may not be kept until the lock is free: " + store.trouble_message() +
                                  "; the game plays on and saves once it is"
                            : "progress is not saved yet: " + store.trouble_message() +
                                  "; trying again until it is free");
                }
            }
        } else {
            counting = false;
            if (t == SaveTrouble::none) {
                ever_saved = true;
                if (said_block || said_refusal) say("progress is saved again in " + store.path());
                said_block = said_refusal = false;
            } else if (!said_refusal) {
                said_refusal = true;
                say(st.message() + "; progress is kept for this session and saved with the next change");
            }
            shown = t;
        }

        lk.lock();
        working = false;
        unsaved = store.unsaved() || !store.settled();
        blocked = t == SaveTrouble::lock_busy;
        trouble = store.trouble_message();
        done.notify_all();
    }
    exited = true;
    done.notify_all();
}

Result<std::unique_ptr<QueuedPreferences>> QueuedPreferences::open(std::string path,
                                                                   std::function<void(const std::string&)> warn,
                                                                   std::vector<std::string> rising_keys,
                                                                   Timing timing) {
    Result<FilePreferences> store = FilePreferences::open(std::move(path), warn, std::move(rising_keys), timing.lock_wait);
    if (!store) return store.error();
    auto shared = std::make_shared<Shared>(std::move(store).value());
    shared->warn = std::move(warn);
    shared->timing = timing;
    // A file that cannot be saved is the player's to know at once; a lock
    // busy at start-up only once it stays busy.
    if (shared->store.save_trouble() != SaveTrouble::lock_busy) shared->shown = shared->store.save_trouble();
    std::unique_ptr<QueuedPreferences> prefs(new QueuedPreferences(std::move(shared)));
    // What needs the lock (the start-up clean-up) is tried again at once.
    if (!prefs->shared_->store.settled()) {
        prefs->shared_->blocked = prefs->shared_->unsaved = true;
        prefs->start_writer();
    }
    return prefs;
}

QueuedPreferences::QueuedPreferences(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
    for (const auto& [k, v] : shared_->store.entries()) values_.emplace(k, v);
    rising_ = shared_->store.rising_keys();
}

void QueuedPreferences::start_writer() {
    writer_ = std::thread([shared = shared_] { shared->run(); });
}

QueuedPreferences::~QueuedPreferences() {
    if (!writer_.joinable()) return;  // nothing was ever to be saved
    Shared& sh = *shared_;
    std::unique_lock lk(sh.m);
    sh.ending = true;
    sh.wake.notify_all();
    const auto settled = [&] {
        return sh.queue.empty() && !sh.working && (!sh.unsaved || (!sh.blocked && sh.final_try));
    };
    bool saved = sh.done.wait_for(lk, sh.timing.quit_wait, settled);
    // Saves going to a slow disk (not waiting for another copy's lock) are
    // about to land: they are waited for a little longer.
    if (!saved && !sh.blocked)
        saved = sh.done.wait_for(lk, sh.timing.save_wait - sh.timing.quit_wait,
                                 [&] { return settled() || sh.blocked; }) && settled();
    const bool left = !sh.queue.empty() || sh.working || sh.unsaved;
    sh.stop = true;
    sh.wake.notify_all();
    if (left) {
        sh.say(std::string(saved ? "" : "stopped waiting: ") + "quitting with the latest progress not saved" +
               (sh.trouble.empty() ? std::string() : " (" + sh.trouble + ")"));
    }
    // The writer ends within one try for the lock; one stuck in the file
    // system (a dead network folder) is left behind, never waited on for ever.
    if (sh.done.wait_for(lk, sh.timing.lock_wait + std::chrono::milliseconds(400), [&] { return sh.exited; })) {
        lk.unlock();
        writer_.join();
    } else {
        lk.unlock();
        sh.say("the preferences writer is stuck in the file system; quitting without it");
        writer_.detach();
    }
}

std::int32_t QueuedPreferences::get_int(std::string_view key, std::int32_t fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool QueuedPreferences::has(std::string_view key) const { return values_.find(key) != values_.end(); }

Status QueuedPreferences::set_int(std::string_view key, std::int32_t value) {
    if (Status st = check_pref_key(key); !st) return st;
    // The game's at once, by the store's own rule; the writer's store
    // applies the same rule to what it saves.
    values_ = merge_prefs(values_, pref_change(values_, key, value), rising_);
    {
        std::lock_guard lk(shared_->m);
        shared_->queue.emplace_back(std::string(key), value);
    }
    shared_->wake.notify_one();
    if (!writer_.joinable()) start_writer();
    return Status::success();
}

SaveTrouble QueuedPreferences::save_trouble() const { return shared_->shown.load(); }

bool QueuedPreferences::wait_saved(std::chrono::milliseconds limit) {
    Shared& sh = *shared_;
    std::unique_lock lk(sh.m);
    sh.done.wait_for(lk, limit, [&] { return sh.queue.empty() && !sh.working && (!sh.unsaved || !sh.blocked); });
    return sh.queue.empty() && !sh.working && !sh.unsaved;
}

}  // namespace tq
