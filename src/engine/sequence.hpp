// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Timed sequences: the steps of a level's choice written as a C++20
// coroutine, one line per action and one `co_await wait(s)` per wait.
//
//   Sequence Lvl_1::BombIenu() {
//       hide(btnPanel); play(&AudioCtrl::ButtonClick); co_await wait(0.5);
//       ...
//   }
//
// A sequence operation returns a new sequence without running it. Starting
// it on a component (`Component::start_sequence`) runs step 0 at once, inside
// the call; each `co_await wait(s)` resumes on the first frame whose game
// time is at least the time of that step plus `s`. The engine owns running
// sequences on behalf of their component and destroys them with it, so no
// step ever runs after its component is gone. A sequence cannot be rewound.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include "services/result.hpp"

namespace tq {

class Sequence {
public:
    struct promise_type {
        double wait_seconds = 0.0;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Made, not run: the component that starts it runs step 0.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Kept until its owner reaps it, so `done()` can be asked.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // A throwing step is the game's own bug; nothing sensible can go on.
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }

    // Sequences run once, from step 0 to their end.
    Status rewind() { return Error{"a timed sequence cannot be rewound: not supported"}; }

    // The engine takes the coroutine over when the sequence is started.
    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Sequence(Handle h) : h_(h) {}
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept { h.promise().wait_seconds = seconds; }
    void await_resume() const noexcept {}
};

// Ends the current step; the next one runs `seconds` of game time later.
inline WaitSeconds wait(double seconds) { return WaitSeconds{seconds}; }

}  // namespace tq
