// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Reading the JSON files the game is given (scene files and kit pieces,
// sound recipes, preferences, ad settings, recordings) with every fault in
// one form, naming the file, the place in it (a JSON pointer, "/" for the
// whole document) and what is wrong:
//   assets/scenes/Level3.json /objects/4/button/op: unknown operation "Blu" of Lvl_3
//   assets/sounds/drill.json /layers/0/duration: expected a number, found text
// A value is read through a JsonNode, which knows its file and pointer; a
// check that does not hold throws JsonFault, caught once where the file is
// read, so that nothing half-read escapes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/result.hpp"

namespace tq {

// "<file> <pointer>: <what>", the pointer "/" when it is empty.
std::string json_fault_message(std::string_view file, std::string_view pointer, std::string_view what);

class JsonFault : public std::runtime_error {
public:
    JsonFault(std::string file, std::string pointer, std::string what);
    const std::string& file() const { return file_; }
    const std::string& pointer() const { return pointer_; }  // "" for the whole document
    const std::string& detail() const { return detail_; }
    Error error() const { return Error{what()}; }

private:
    std::string file_, pointer_, detail_;
};

// What a value is, as a fault names it ("expected a number, found text"):
// null, true or false, an integer, a number, text, a list, an object.
std::string json_kind(const nlohmann::json& v);
// Text from a file quoted for a message: JSON quotes and escapes, at most a
// short prefix ("...") of a long text.
std::string json_quoted(std::string_view s);
// One step of a JSON pointer: "/" and the key, its "~" and "/" escaped.
std::string json_pointer_step(std::string_view key);

// The whole of `text` as one JSON document, or "<file> /: not valid JSON
// (parse error at line 1, column 14: ...)". A NUL byte is a fault too (the
// parser would stop there quietly and ignore the rest).
Result<nlohmann::json> parse_json(std::string_view file, std::string_view text);
// The same, throwing JsonFault.
nlohmann::json read_json(std::string_view file, std::string_view text);
// What those faults say: "not valid JSON (parse error at line 1, column 14:
// ...)", from the parser's exception or for a NUL byte at `nul`.
std::string not_valid_json(const nlohmann::json::exception& e);
std::string not_valid_json(std::string_view text, std::size_t nul);

// A value of a document together with its file and place.
class JsonNode {
public:
    JsonNode(const std::string& file, const nlohmann::json& value, std::string pointer = {})
        : file_(&file), value_(&value), pointer_(std::move(pointer)) {}

    const nlohmann::json& value() const { return *value_; }
    const std::string& file() const { return *file_; }
    const std::string& pointer() const { return pointer_; }

    [[noreturn]] void fail(std::string what) const;

    // The checks of a kind: each fails with "expected <what>, found <kind>".
    const JsonNode& object(std::string_view what = "an object") const;
    const JsonNode& list(std::string_view what = "a list") const;
    double number() const;              // a number, finite
    std::int64_t integer() const;       // a whole number from -2^63 to 2^63 - 1
    bool flag() const;                  // true or false
    const std::string& text() const;

    // An object whose keys are all in `known` (else "unknown key \"k\"" at that key).
    const JsonNode& keys(std::initializer_list<std::string_view> known) const;
    bool has(std::string_view key) const { return value_->is_object() && value_->contains(key); }
    // The value of a key that must be there ("missing required key \"k\"" here).
    JsonNode at(std::string_view key) const;
    // The value of a key, if it is there.
    std::optional<JsonNode> find(std::string_view key) const;
    JsonNode at(std::size_t index) const;
    std::size_t size() const { return value_->size(); }

    // A list's items, an object's members, each with its place.
    std::vector<JsonNode> items() const;
    std::vector<std::pair<std::string_view, JsonNode>> members() const;

private:
    const std::string* file_;
    const nlohmann::json* value_;
    std::string pointer_;
};

}  // namespace tq
