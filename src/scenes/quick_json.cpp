// SPDX-License-Identifier: Zlib
#include "scenes/quick_json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace tq {

// Null means either that this is not an object or that the key is absent. The pointer leads into
// the members themselves and lives as long as they do.
const JsonValue* JsonValue::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    // Few members: a look at each, lengths first.
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::string_view m = members[k].key;
        if (m.size() != key.size()) continue;
        std::size_t i = 0;
        while (i < m.size() && m[i] == key[i]) ++i;
        if (i == m.size()) return &members[k].value;
    }
    return nullptr;
}

// Hands out the next `bytes` bytes at a multiple of `align` by moving `next_` forward; single
// pieces are not given back. With `next_` at 13 and `align` 8, `pad` is (8 - 5) % 8 = 3 and the
// piece starts at 16. The outer modulo makes `pad` 0, not 8, when the address is already aligned.
void* JsonDoc::room(std::size_t bytes, std::size_t align) {
    std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    if (!next_ || left_ < bytes + pad) {
        // `bytes + align` covers the worst padding, so a request larger than the usual block gets
        // one that fits it. The first block is small, for short documents; the rest of the block
        // before is passed over.
        const std::size_t size = std::max<std::size_t>(bytes + align, blocks_.empty() ? 16384 : 65536);
        blocks_.push_back(Block{std::make_unique<std::byte[]>(size), size});
        // The vector holds owning pointers, so its growth does not move the bytes, and pieces
        // handed out earlier stay where they are.
        next_ = blocks_.back().bytes.get();
        left_ = size;
        pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    }
    void* p = next_ + pad;
    next_ += pad + bytes;
    left_ -= pad + bytes;
    return p;
}

// Ends the life of everything handed out so far: items, members and kept texts. Values read into
// this document must no longer be in use. Keeping one block lets the next read start without an
// allocation.
void JsonDoc::clear() {
    // The largest block stays, unless it is larger than a scene needs.
    std::size_t best = blocks_.size();
    // `best` equal to `blocks_.size()` means none found yet. Of blocks of 16384, 65536 and 300000
    // bytes the second stays, since the third is over 262144.
    for (std::size_t k = 0; k < blocks_.size(); ++k)
        if (blocks_[k].size <= 256 * 1024 && (best == blocks_.size() || blocks_[k].size > blocks_[best].size)) best = k;
    if (best == blocks_.size()) {
        blocks_.clear();
        next_ = nullptr;
        left_ = 0;
        return;
    }
    // Taken out of the vector first, because clearing it would free the block.
    Block kept = std::move(blocks_[best]);
    blocks_.clear();
    blocks_.push_back(std::move(kept));
    next_ = blocks_.back().bytes.get();
    left_ = blocks_.back().size;
}

// Copies the text into the document, so the view outlives the caller's buffer and lasts until
// `clear()` or the end of the document. An empty text takes no room and gives a view with a null
// pointer.
std::string_view JsonDoc::keep(std::string_view text) {
    if (text.empty()) return {};
    char* p = make<char>(text.size());
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
}

// Sorts in place and returns how many members are left; entries past that count are leftovers to
// ignore. Members a:1, b:2, a:3 sort to a:1, a:3, b:2, and the result is a:3, b:2 with 2 returned.
std::size_t JsonDoc::sort_members(JsonMember* m, std::size_t n) {
    // std::string's order (bytes compared as unsigned), without a call per key.
    const auto before = [](const JsonMember& x, const JsonMember& y) {
        const std::string_view a = x.key, b = y.key;
        const std::size_t n = std::min(a.size(), b.size());
        // The first differing byte decides. If one key is the start of the other, the shorter
        // comes first, so `ab` sorts before `abc`.
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    };
    if (n <= 64) {
        // Objects of scene files are small: a stable insertion sort, in place.
        for (std::size_t i = 1; i < n; ++i) {
            // The shift stops at an equal key, so equal keys stay in the order they were read. The
            // pass that drops repeats depends on this, which is why the branch for larger objects
            // uses a stable sort.
            JsonMember x = m[i];
            std::size_t j = i;
            for (; j > 0 && before(x, m[j - 1]); --j) m[j] = m[j - 1];
            m[j] = x;
        }
    } else {
        std::stable_sort(m, m + n, before);
    }
    // Of equal keys the last one read counts.
    std::size_t out = 0;
    // `out` never passes `i`, so writing at the front does not overwrite a member still to be
    // read.
    for (std::size_t i = 0; i < n; ++i) {
        if (out > 0 && m[out - 1].key == m[i].key) m[out - 1] = m[i];
        else m[out++] = m[i];
    }
    return out;
}

// Copies an nlohmann document into this one. Texts and keys are copied too, so `top` may go away
// afterwards.
JsonValue JsonDoc::from(const nlohmann::json& top) {
    using json = nlohmann::json;
    // No recursion: nlohmann reads nesting of any depth, and so must this.
    JsonValue root;
    // Each entry pairs a source value with the slot it must fill. The slots do not move: `root`
    // stays put until the loop ends, and the arrays are made at full size before pointers into
    // them are queued.
    std::vector<std::pair<const json*, JsonValue*>> work{{&top, &root}};
    while (!work.empty()) {
        // Taken from the back, so later siblings are filled first. That does not affect the order
        // of the result, as each slot's position was fixed when it was queued.
        auto [j, v] = work.back();
        work.pop_back();
        switch (j->type()) {
            case json::value_t::boolean: v->kind = JsonValue::Kind::boolean; v->b = j->get<bool>(); break;
            case json::value_t::number_integer: v->kind = JsonValue::Kind::integer; v->i = j->get<std::int64_t>(); break;
            case json::value_t::number_unsigned: v->kind = JsonValue::Kind::unsigned_integer; v->u = j->get<std::uint64_t>(); break;
            case json::value_t::number_float: v->kind = JsonValue::Kind::real; v->d = j->get<double>(); break;
            case json::value_t::string: {
                std::string_view t = keep(j->get_ref<const std::string&>());
                v->kind = JsonValue::Kind::string;
                v->s = t.data();
                v->n = static_cast<std::uint32_t>(t.size());
                break;
            }
            case json::value_t::array: {
                JsonValue* items = make<JsonValue>(j->size());
                std::size_t k = 0;
                for (const json& x : *j) {
                    // The slot starts as an empty value and is filled when its entry comes up.
                    new (&items[k]) JsonValue();
                    work.emplace_back(&x, &items[k++]);
                }
                v->kind = JsonValue::Kind::array;
                v->items = items;
                v->n = static_cast<std::uint32_t>(k);
                break;
            }
            case json::value_t::object: {
                // nlohmann's objects are in key order already, each key once.
                JsonMember* m = make<JsonMember>(j->size());
                std::size_t k = 0;
                for (auto it = j->begin(); it != j->end(); ++it) {
                    // The key is copied now, while the value waits in `work` like an array item.
                    new (&m[k]) JsonMember{keep(it.key()), JsonValue()};
                    work.emplace_back(&it.value(), &m[k++].value);
                }
                v->kind = JsonValue::Kind::object;
                v->members = m;
                v->n = static_cast<std::uint32_t>(k);
                break;
            }
            default: v->kind = JsonValue::Kind::null; break;
        }
    }
    return root;
}

namespace {

using json = nlohmann::json;

// An outermost array or object is at depth 1, so 200 nested brackets pass and one more is refused.
// `object()`, `array()` and `value()` call each other, and this keeps that recursion bounded.
constexpr int max_depth = 200;

// Bytes by what they are to the reader: JSON's white space, and bytes that
// stand for themselves inside a text (not '"', '\\', control or non-ASCII).
struct ByteKinds {
    bool space[256] = {};
    bool plain[256] = {};
    constexpr ByteKinds() {
        for (unsigned char c : {' ', '\n', '\r', '\t'}) space[c] = true;
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
// Built at compile time, so testing a byte is one table lookup. Indexes must be cast to unsigned
// char first, or bytes from 0x80 up could become negative.
constexpr ByteKinds bytes;

// The lists and objects being read, innermost last: their items wait here
// until the closing bracket, then move to the document in one piece.
struct Scratch {
    // Shared by all nesting levels as a stack. A list remembers the size at its start, owns what
    // lies above that mark and cuts back to it when it ends. Once grown, the vectors are used
    // again without allocating.
    std::vector<JsonValue> values;
    std::vector<JsonMember> members;
    std::string text;  // a text with escapes, as it is put together
};

// Reads straight into `JsonValue`s, which hold pointers rather than own their contents. Finished
// lists and texts with escapes live in `doc_`; other texts are views of the input. Failure is
// passed up as false, leaving items in the scratch stacks and pieces in the document, so a caller
// must not use a half-read value.
class Reader {
public:
    Reader(std::string_view text, JsonDoc& doc, Scratch& scratch)
        : p_(text.data()), end_(text.data() + text.size()), doc_(doc), scratch_(scratch) {}

    // False for anything this reader leaves to nlohmann's parser.
    bool document(JsonValue& out) {
        space();
        if (!value(out, 0)) return false;
        space();
        return p_ == end_;
    }

private:
    void space() {
        while (p_ != end_ && bytes.space[static_cast<unsigned char>(*p_)]) ++p_;
    }

    bool word(std::string_view w) {
        // The length comes first, so a text that ends within the word is refused without reading
        // past `end_`.
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string_view s;
                if (!string(s)) return false;
                out.kind = JsonValue::Kind::string;
                // Only pointer and length are stored; the characters stay in the input or in the
                // document, wherever `string()` left them.
                out.s = s.data();
                out.n = static_cast<std::uint32_t>(s.size());
                return true;
            }
            case 't': out.kind = JsonValue::Kind::boolean; out.b = true; return word("true");
            case 'f': out.kind = JsonValue::Kind::boolean; out.b = false; return word("false");
            case 'n': out.kind = JsonValue::Kind::null; return word("null");
            default: return number(out);
        }
    }

    bool object(JsonValue& out, int depth) {
        if (depth > max_depth) return false;
        ++p_;  // '{'
        std::vector<JsonMember>& stack = scratch_.members;
        // An index, not a pointer, because nested objects may make the vector grow and move. In
        // `{"a":1,"b":{"c":2}}` the inner object starts at mark 1, above `a`, and cuts the stack
        // back to 1 before `b` is pushed.
        const std::size_t mark = stack.size();
        space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            out.kind = JsonValue::Kind::object;
            out.n = 0;
            out.members = nullptr;
            return true;
        }
        for (;;) {
            std::string_view key;
            if (p_ == end_ || *p_ != '"' || !string(key)) return false;
            space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            space();
            JsonValue v;
            if (!value(v, depth)) return false;
            // Pushed only once its value is complete, so members of a nested object are already
            // gone from the stack and those of this object lie side by side.
            stack.push_back(JsonMember{key, v});
            space();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                break;
            }
            if (*p_ != ',') return false;
            ++p_;
            space();
        }
        // In key order, a repeated key: the last one counts.
        const std::size_t n = JsonDoc::sort_members(stack.data() + mark, stack.size() - mark);
        // Made after the repeats are dropped, so the document gets room for exactly the members
        // that count.
        JsonMember* m = doc_.make<JsonMember>(n);
        std::copy(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.begin() + static_cast<std::ptrdiff_t>(mark + n), m);
        // Also removes the leftovers that `sort_members()` leaves behind the first `n`.
        stack.resize(mark);
        out.kind = JsonValue::Kind::object;
        out.n = static_cast<std::uint32_t>(n);
        out.members = m;
        return true;
    }

    bool array(JsonValue& out, int depth) {
        if (depth > max_depth) return false;
        ++p_;  // '['
        std::vector<JsonValue>& stack = scratch_.values;
        // For `[1,[2,3]]` the inner list starts at mark 1, pushes two values, moves them to the
        // document and cuts back to 1; the outer list then pushes the inner one as its second
        // value.
        const std::size_t mark = stack.size();
        space();
        out.kind = JsonValue::Kind::array;
        out.n = 0;
        out.items = nullptr;
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            JsonValue v;
            if (!value(v, depth)) return false;
            stack.push_back(v);
            space();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                break;
            }
            if (*p_ != ',') return false;
            ++p_;
            space();
        }
        const std::size_t n = stack.size() - mark;
        JsonValue* items = doc_.make<JsonValue>(n);
        // Copying a value copies its pointer, not what it points to, so nested lists already in
        // the document stay in place.
        std::copy(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end(), items);
        stack.resize(mark);
        out.n = static_cast<std::uint32_t>(n);
        out.items = items;
        return true;
    }

    // As nlohmann reads strings: no control bytes, well-formed UTF-8, the
    // escapes of JSON with \u pairs for characters beyond the first plane.
    // A text without escapes is left where it is in the file's text.
    bool string(std::string_view& result) {
        ++p_;  // '"'
        const char* start = p_;
        const char* run = p_;
        bool escaped = false;
        // One buffer serves all texts, since `string()` does not call itself and a finished text
        // is copied to the document before the next is begun.
        std::string& out = scratch_.text;
        for (;;) {
            while (p_ != end_ && bytes.plain[static_cast<unsigned char>(*p_)]) ++p_;
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c >= 0x80) {
                // Checked but not copied: the bytes stay part of the current run.
                if (!utf8()) return false;
                continue;
            }
            if (c != '\\') {
                ++p_;
                continue;
            }
            // The buffer is emptied at the first escape only; later escapes in the same text add
            // to it.
            if (!escaped) {
                escaped = true;
                out.clear();
            }
            // Copies what lies between the last escape, or the start, and this backslash.
            out.append(run, p_);
            if (++p_ == end_) return false;
            switch (*p_) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a second half alone
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 3 || p_[1] != '\\' || p_[2] != 'u') return false;
                        // Steps from the last digit of the first half to the `u` of the second,
                        // where `hex4()` expects to begin.
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return false;
            }
            run = ++p_;
        }
        if (escaped) {
            out.append(run, p_);
            // The scratch buffer is overwritten by the next text with an escape, so the result
            // must be moved to the document.
            result = doc_.keep(out);
        } else {
            // No copy is made, so the input text must outlive the value.
            result = std::string_view(start, static_cast<std::size_t>(p_ - start));
        }
        ++p_;  // '"'
        return true;
    }

    // The four hex digits after "\u" (p_ is on the 'u', and is left on the last digit).
    bool hex4(std::uint32_t& cp) {
        if (end_ - p_ < 5) return false;
        for (int i = 1; i <= 4; ++i) {
            const char h = p_[i];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            // Adds to what `cp` holds, so the caller passes 0. `20AC` runs through 2, 32, 522 and
            // ends at 8364, which is 0x20AC.
            cp = cp * 16 + static_cast<std::uint32_t>(d);
        }
        p_ += 4;
        return true;
    }

    // The first byte carries the length and the top bits, each further byte six bits more. U+20AC
    // gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
    static void put_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // One well-formed UTF-8 sequence at p_ (the shortest form, no surrogates,
    // nothing past U+10FFFF), stepped over.
    bool utf8() {
        const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
        const unsigned char c = b(0);
        const std::ptrdiff_t left = end_ - p_;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII. A stray
        // continuation byte, 80 to BF, matches none of the ranges and is refused at the end.
        if (in(c, 0xC2, 0xDF)) {
            if (left < 2 || !in(b(1), 0x80, 0xBF)) return false;
            p_ += 2;
        } else if (in(c, 0xE0, 0xEF)) {
            // The second byte's range depends on the first: E0 80 80 would be an overlong zero,
            // and ED A0 80 a surrogate.
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (left < 3 || !in(b(1), lo, hi) || !in(b(2), 0x80, 0xBF)) return false;
            p_ += 3;
        } else if (in(c, 0xF0, 0xF4)) {
            // F0 80 would begin an overlong form, and F4 90 would begin U+110000, past the last
            // character.
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || !in(b(1), lo, hi) || !in(b(2), 0x80, 0xBF) || !in(b(3), 0x80, 0xBF)) return false;
            p_ += 4;
        } else {
            return false;
        }
        return true;
    }

    // JSON's grammar; integers as nlohmann keeps them: unsigned when not
    // negative, signed when negative.
    bool number(JsonValue& out) {
        const char* start = p_;
        // The extent is found by grammar first, and the conversions below must then use it up
        // exactly. `std::from_chars` also does not depend on the locale, so the decimal point is
        // always a dot.
        const char* q = p_;
        auto digit = [&] { return q != end_ && *q >= '0' && *q <= '9'; };
        if (q != end_ && *q == '-') ++q;
        if (!digit()) return false;
        // After a leading zero no further digit is taken, so `012` leaves `12` behind and the
        // caller fails on it.
        if (*q == '0') {
            ++q;
        } else {
            while (digit()) ++q;
        }
        bool whole = true;
        if (q != end_ && *q == '.') {
            whole = false;
            ++q;
            if (!digit()) return false;
            while (digit()) ++q;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            whole = false;
            ++q;
            if (q != end_ && (*q == '+' || *q == '-')) ++q;
            if (!digit()) return false;
            while (digit()) ++q;
        }
        p_ = q;
        if (whole) {
            // The sign picks the type: `5` is unsigned, `-5` signed, and `-0` a signed 0.
            if (*start == '-') {
                std::int64_t n = 0;
                auto [e, ec] = std::from_chars(start, q, n);
                if (ec == std::errc() && e == q) {
                    out.kind = JsonValue::Kind::integer;
                    out.i = n;
                    return true;
                }
            } else {
                std::uint64_t n = 0;
                auto [e, ec] = std::from_chars(start, q, n);
                // 18446744073709551615 is the largest value accepted here; 18446744073709551616
                // reports out of range and goes on to the double.
                if (ec == std::errc() && e == q) {
                    out.kind = JsonValue::Kind::unsigned_integer;
                    out.u = n;
                    return true;
                }
            }
            // Too big for an integer: nlohmann keeps it as floating point.
        }
        double d = 0;
        auto [e, ec] = std::from_chars(start, q, d);
        if (ec != std::errc() || e != q) return false;  // out of range: left to nlohmann
        out.kind = JsonValue::Kind::real;
        out.d = d;
        return true;
    }

    const char* p_;
    const char* end_;
    JsonDoc& doc_;
    Scratch& scratch_;
};

}  // namespace

// The value returned points into both `text` and `doc`: both must outlive it, and `doc` must not
// be cleared while it is used. The text `null` gives a value of kind null, not an empty optional.
// A failed read does not give back the room it took in `doc`.
std::optional<JsonValue> quick_read(std::string_view text, JsonDoc& doc) {
    // Kept from read to read: reading allocates only in the document.
    thread_local Scratch scratch;
    // A read that failed may have left items on the stacks, so they are emptied at the start, not
    // the end. Clearing keeps their capacity.
    scratch.values.clear();
    scratch.members.clear();
    JsonValue out;
    Reader r(text, doc, scratch);
    if (!r.document(out)) return std::nullopt;
    return out;
}

// Makes a deep copy that owns its texts and no longer needs the document or the input. It recurses
// once per level of nesting, which for values from `quick_read()` is at most 200.
nlohmann::json to_nlohmann(const JsonValue& v) {
    using Kind = JsonValue::Kind;
    switch (v.kind) {
        case Kind::null: return nullptr;
        case Kind::boolean: return v.b;
        case Kind::integer: return v.i;
        case Kind::unsigned_integer: return v.u;
        case Kind::real: return v.d;
        case Kind::string: return std::string(v.str());
        case Kind::array: {
            json a = json::array();
            for (const JsonValue& x : v) a.push_back(to_nlohmann(x));
            return a;
        }
        case Kind::object: {
            json o = json::object();
            for (const JsonMember* m = v.members_begin(); m != v.members_end(); ++m) o[std::string(m->key)] = to_nlohmann(m->value);
            return o;
        }
    }
    return nullptr;
}

// The document ends with this call, so the value is converted to a copy that owns everything
// before returning.
std::optional<json> quick_json(std::string_view text) {
    JsonDoc doc;
    std::optional<JsonValue> v = quick_read(text, doc);
    if (!v) return std::nullopt;
    return to_nlohmann(*v);
}

}  // namespace tq
