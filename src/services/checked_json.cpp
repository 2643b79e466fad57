// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/checked_json.hpp"

#include <algorithm>
#include <cmath>

#include "services/shown_text.hpp"

namespace tq {

using json = nlohmann::json;

// Parses JSON text and lets callers walk the document so that each failed check names its file and
// place. read_json throws JsonFault, which parse_json turns into a Result. From a root JsonNode,
// at, find, items and members hand out child nodes with the pointer one step longer, and a check
// that does not hold ends in fail, which throws. Nodes keep plain pointers to the file name and
// the document, so both must outlive them.
std::string json_fault_message(std::string_view file, std::string_view pointer, std::string_view what) {
    std::string m(file);
    m.append(" ").append(pointer.empty() ? "/" : pointer).append(": ").append(what);
    return m;
}

// The base class is initialized first, so the message is built before the three strings are moved
// from.
JsonFault::JsonFault(std::string file, std::string pointer, std::string what)
    : std::runtime_error(json_fault_message(file, pointer, what)),
      file_(std::move(file)),
      pointer_(std::move(pointer)),
      detail_(std::move(what)) {}

std::string json_kind(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "true or false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "something else";
    }
}

std::string json_quoted(std::string_view s) {
    const std::size_t n = shown_length(s);
    const json j = std::string(s.substr(0, n));
    // Bytes that are not valid UTF-8 become U+FFFD here; the default handler would throw while the
    // message is being built.
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + (n < s.size() ? "..." : "");
}

// Appends "/" and `key` to `pointer`, "~" and "/" escaped.
static std::string& append_step(std::string& pointer, std::string_view key) {
    pointer += '/';
    for (const char c : key) {
        // One pass over the key, so an escape is never escaped again: "a/b~c" becomes "/a~1b~0c".
        if (c == '~') pointer += "~0";
        else if (c == '/') pointer += "~1";
        else pointer += c;
    }
    return pointer;
}

std::string json_pointer_step(std::string_view key) {
    std::string out;
    return append_step(out, key);
}

// The pointer of a member of the value at `pointer`, put together in one go.
static std::string member_pointer(const std::string& pointer, std::string_view key) {
    std::string out;
    out.reserve(pointer.size() + key.size() + 1);
    return append_step(out.append(pointer), key);
}

std::string not_valid_json(const json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
    // (A number too big for a double is an out_of_range error.) The parser
    // quotes what it last read, which can be a whole long string.
    std::string what = e.what();
    // Text without such a tag is kept whole.
    if (const auto cut = what.find("] "); cut != std::string::npos) what = what.substr(cut + 2);
    return "not valid JSON (" + shown_prefix(what, 200) + ")";
}

std::string not_valid_json(std::string_view text, std::size_t nul) {
    const TextPlace p = place_in_text(text, nul);
    return "not valid JSON (parse error at line " + std::to_string(p.line) + ", column " + std::to_string(p.column) +
           ": a NUL byte)";
}

json read_json(std::string_view file, std::string_view text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonFault(std::string(file), "", not_valid_json(text, nul));
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        throw JsonFault(std::string(file), "", not_valid_json(e));
    }
}

Result<json> parse_json(std::string_view file, std::string_view text) {
    try {
        return read_json(file, text);
    } catch (const JsonFault& f) {
        return f.error();
    }
}

void JsonNode::fail(std::string what) const { throw JsonFault(*file_, pointer_, std::move(what)); }

const JsonNode& JsonNode::object(std::string_view what) const {
    if (!value_->is_object()) fail("expected " + std::string(what) + ", found " + json_kind(*value_));
    return *this;
}

const JsonNode& JsonNode::list(std::string_view what) const {
    if (!value_->is_array()) fail("expected " + std::string(what) + ", found " + json_kind(*value_));
    return *this;
}

double JsonNode::number() const {
    if (!value_->is_number()) fail("expected a number, found " + json_kind(*value_));
    // Integers are accepted too and may be rounded: 9007199254740993 (2^53 + 1) comes back as
    // 9007199254740992.
    const double d = value_->get<double>();
    if (!std::isfinite(d)) fail("number out of range");
    return d;
}

std::int64_t JsonNode::integer() const {
    // Goes by how the number was written: 3 passes, 3.0 is stored as a float and fails.
    if (!value_->is_number_integer()) fail("expected an integer, found " + json_kind(*value_));
    // The parser stores non-negative integers as unsigned, so without this check
    // 9223372036854775808 (2^63) would come back negative.
    if (value_->is_number_unsigned() && value_->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        fail("integer out of range");
    return value_->get<std::int64_t>();
}

bool JsonNode::flag() const {
    if (!value_->is_boolean()) fail("expected true or false, found " + json_kind(*value_));
    return value_->get<bool>();
}

const std::string& JsonNode::text() const {
    if (!value_->is_string()) fail("expected text, found " + json_kind(*value_));
    // A reference into the document, valid only while that string stays there unchanged.
    return value_->get_ref<const std::string&>();
}

const JsonNode& JsonNode::keys(std::initializer_list<std::string_view> known) const {
    // Needed before the loop, as items() would also walk a list, with its indices as keys.
    object();
    for (const auto& [key, v] : value_->items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            JsonNode(*file_, v, member_pointer(pointer_, key)).fail("unknown key " + json_quoted(key));
    return *this;
}

JsonNode JsonNode::at(std::string_view key) const {
    // find also gives nothing for a value that is no object, which would then be reported as a
    // missing key; call object() first to have the wrong kind named.
    if (std::optional<JsonNode> v = find(key)) return *v;
    fail("missing required key " + json_quoted(key));
}

std::optional<JsonNode> JsonNode::find(std::string_view key) const {
    if (!value_->is_object()) return std::nullopt;
    const auto it = value_->find(key);
    if (it == value_->end()) return std::nullopt;
    // A key whose value is null counts as present and gets a node.
    return JsonNode(*file_, *it, member_pointer(pointer_, key));
}

JsonNode JsonNode::at(std::size_t index) const {
    // The index must be below size() of a list; otherwise the library throws its own exception,
    // not a JsonFault.
    return JsonNode(*file_, value_->at(index), pointer_ + "/" + std::to_string(index));
}

std::vector<JsonNode> JsonNode::items() const {
    std::vector<JsonNode> out;
    // Anything but a list gives no items and no fault, so call list() first where a list is
    // required.
    if (!value_->is_array()) return out;
    out.reserve(value_->size());
    for (std::size_t i = 0; i < value_->size(); ++i) out.push_back(at(i));
    return out;
}

std::vector<std::pair<std::string_view, JsonNode>> JsonNode::members() const {
    std::vector<std::pair<std::string_view, JsonNode>> out;
    if (!value_->is_object()) return out;
    // The key views point into the document's own keys, so they last no longer than those members
    // do.
    for (auto it = value_->begin(); it != value_->end(); ++it)
        out.emplace_back(it.key(), JsonNode(*file_, it.value(), member_pointer(pointer_, it.key())));
    return out;
}

}  // namespace tq
