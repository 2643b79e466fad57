// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Result type for operations that can fail at the edges of the game (files,
// scene descriptions, settings). Errors carry one human-readable message that
// already says what and where: `scene Level3 /objects/4/button: unknown
// operation "Blu"`. Inside the game a recoverable fault degrades instead.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tq {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const T& value() const& { return std::get<0>(v_); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// A Result with nothing to return on success.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error e) : err_(std::move(e.message)), failed_(true) {}
    static Status success() { return {}; }
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return err_; }
    Error error() const { return Error{err_}; }

private:
    std::string err_;
    bool failed_ = false;
};

}  // namespace tq
