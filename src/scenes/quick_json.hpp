// SPDX-License-Identifier: Zlib
// A quick reader for the JSON of scene files. It reads the same document as
// nlohmann's parser (the same numbers as integers, unsigned integers or
// floating point, an object's keys in the same order, the last of two equal
// keys) into a compact tree: values and keys live in one arena that the
// document owns, texts without escapes point into the file's text, and
// nothing is freed piece by piece. A fault, a number out of range, nesting
// deeper than 200 or a byte order mark give nothing, and the caller hands
// the text to nlohmann's parser, which reads it or says exactly where it
// breaks (JsonDoc::from takes what it read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tq {

struct JsonMember;

// One value of the tree; it does not own what it points to.
struct JsonValue {
    // As nlohmann tells them apart: integers that are negative are signed,
    // the others unsigned.
    enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, real, string, array, object };
    Kind kind = Kind::null;
    std::uint32_t n = 0;  // length of a text, items of a list, members of an object
    union {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        double d;
        const char* s;
        const JsonValue* items;
        const JsonMember* members;  // sorted by key, each key once
    };
    JsonValue() : u(0) {}

    bool is_null() const { return kind == Kind::null; }
    bool is_boolean() const { return kind == Kind::boolean; }
    bool is_number_integer() const { return kind == Kind::integer || kind == Kind::unsigned_integer; }
    bool is_number_unsigned() const { return kind == Kind::unsigned_integer; }
    bool is_number() const { return is_number_integer() || kind == Kind::real; }
    bool is_string() const { return kind == Kind::string; }
    bool is_array() const { return kind == Kind::array; }
    bool is_object() const { return kind == Kind::object; }

    // As nlohmann's get<T>() converts them.
    double number() const { return kind == Kind::real ? d : kind == Kind::integer ? double(i) : double(u); }
    long long integer() const { return kind == Kind::real ? static_cast<long long>(d) : kind == Kind::integer ? i : static_cast<long long>(u); }
    unsigned long long unsigned_integer() const { return kind == Kind::real ? static_cast<unsigned long long>(d) : kind == Kind::integer ? static_cast<unsigned long long>(i) : u; }
    std::string_view str() const { return {s, n}; }

    // Lists: their items; objects: their members.
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const JsonValue& operator[](std::size_t k) const { return items[k]; }
    const JsonValue* begin() const { return is_array() ? items : nullptr; }
    const JsonValue* end() const { return is_array() ? items + n : nullptr; }
    const JsonMember* members_begin() const { return is_object() ? members : nullptr; }
    const JsonMember* members_end() const;
    // The member's value, or nullptr (also for a value that is no object).
    const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
    std::string_view key;
    JsonValue value;
};

inline const JsonMember* JsonValue::members_end() const { return is_object() ? members + n : nullptr; }

// Owns the values of one or more trees (an arena, freed as a whole).
class JsonDoc {
public:
    JsonDoc() = default;
    JsonDoc(const JsonDoc&) = delete;
    JsonDoc& operator=(const JsonDoc&) = delete;
    JsonDoc(JsonDoc&&) = default;
    JsonDoc& operator=(JsonDoc&&) = default;

    // Room for `count` values of T (trivially destructible), never moved.
    template <class T>
    T* make(std::size_t count) {
        return static_cast<T*>(room(count * sizeof(T), alignof(T)));
    }
    // Forgets every value, keeping one block of room for the next tree.
    void clear();
    // A copy of `text` kept here.
    std::string_view keep(std::string_view text);
    // A tree of values read by nlohmann's parser (or made by the game).
    JsonValue from(const nlohmann::json& j);
    // Members in order of their keys, the last of equal keys kept; returns the count left.
    static std::size_t sort_members(JsonMember* m, std::size_t n);

private:
    void* room(std::size_t bytes, std::size_t align);
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

// Reads `text` into `doc` (texts without escapes point into `text`, which
// must outlive the tree); nothing when the text is left to nlohmann.
std::optional<JsonValue> quick_read(std::string_view text, JsonDoc& doc);

// The same document as nlohmann's (what the reader's tests compare).
nlohmann::json to_nlohmann(const JsonValue& v);
std::optional<nlohmann::json> quick_json(std::string_view text);

}  // namespace tq
