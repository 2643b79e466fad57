// SPDX-License-Identifier: Zlib
#include "quick_json.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace tq {
namespace {

using json = nlohmann::json;

// Counts open brackets: `document()` starts `value()` at 0 and an object or array is entered with
// one more, so 200 nested brackets are read and the 201st gives false. The limit bounds the
// recursion, and with it the call stack.
constexpr int max_depth = 200;

// Recursive descent over one text, with `p_` as the single read position. A method that fails
// returns false at once and may leave `p_` and its output half done, so callers pass the failure
// straight up and the partial result is dropped. `end_` is compared before a byte is read, because
// a string_view need not end in a zero byte.
class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // False for anything this reader leaves to nlohmann's parser.
    bool document(json& out) {
        space();
        if (!value(out, 0)) return false;
        space();
        // Text left over after the value, as in `1 2`, fails the whole read. An empty text fails
        // earlier, in `value()`, and a byte order mark fails in `number()`.
        return p_ == end_;
    }

private:
    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool word(std::string_view w) {
        // The length is compared first so that the view never reaches past `end_`. `truex` passes
        // here but fails in the caller, which finds `x` where a comma, a bracket or the end must
        // be.
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    bool value(json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            // `out` is set before the word is checked; on a mismatch the false result makes the
            // value worthless.
            case 't': out = true; return word("true");
            case 'f': out = false; return word("false");
            case 'n': out = nullptr; return word("null");
            // `number()` refuses whatever does not start with a minus or a digit. That is also how
            // `[1,]` fails: the `]` is tried as a value.
            default: return number(out);
        }
    }

    bool object(json& out, int depth) {
        if (depth > max_depth) return false;
        ++p_;  // '{'
        out = json::object();
        // The map inside `out` is filled directly. The reference stays good because `out` is not
        // assigned again while the members are read.
        json::object_t& members = out.get_ref<json::object_t&>();
        space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            std::string key;
            // A key must follow a comma, so `{"a":1,}` is refused here.
            if (p_ == end_ || *p_ != '"' || !string(key)) return false;
            space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            space();
            json v;
            if (!value(v, depth)) return false;
            members.insert_or_assign(std::move(key), std::move(v));  // a repeated key: the last one counts
            space();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
            space();
        }
    }

    bool array(json& out, int depth) {
        if (depth > max_depth) return false;
        ++p_;  // '['
        out = json::array();
        json::array_t& items = out.get_ref<json::array_t&>();
        space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            // The element is read in place, into the new last item. Nested lists grow vectors of
            // their own, so `items.back()` is not moved while `value()` fills it.
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            space();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
            space();
        }
    }

    // As nlohmann reads strings: no control bytes, well-formed UTF-8, the
    // escapes of JSON with \u pairs for characters beyond the first plane.
    bool string(std::string& out) {
        ++p_;  // '"'
        // `run` is the first byte not yet copied. Ordinary bytes only move `p_` and are copied in
        // one piece at the next escape or at the closing quote: `ab\ncd` is appended as `ab`, a
        // line feed, then `cd`.
        const char* run = p_;
        for (;;) {
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            if (c != '\\') {
                ++p_;
                continue;
            }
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
                        // `p_` is on the last digit of the first half, so the backslash and the
                        // `u` of the second half are the next two bytes. `hex4()` then checks that
                        // its digits are there.
                        if (end_ - p_ < 3 || p_[1] != '\\' || p_[2] != 'u') return false;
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
        out.append(run, p_);
        ++p_;  // '"'
        return true;
    }

    // The four hex digits after "\u" (p_ is on the 'u', and is left on the last digit).
    bool hex4(std::uint32_t& cp) {
        // Five bytes: the `u` and its four digits. `cp` must come in as 0, since the digits are
        // added to it: `00e9` gives 0, 0, 14, then 14 * 16 + 9 = 233.
        if (end_ - p_ < 5) return false;
        for (int i = 1; i <= 4; ++i) {
            const char h = p_[i];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            cp = cp * 16 + static_cast<std::uint32_t>(d);
        }
        p_ += 4;
        return true;
    }

    // Picks the shortest form by range. U+00E9 takes two bytes: 0xC0 | 3 and 0x80 | 0x29, that is
    // C3 A9. Surrogate halves do not get here, as `string()` has joined or refused them.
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
        if (in(c, 0xC2, 0xDF)) {
            // The count of bytes left is tested before `b(1)` is read, here and in the longer
            // forms.
            if (left < 2 || !in(b(1), 0x80, 0xBF)) return false;
            p_ += 2;
        } else if (in(c, 0xE0, 0xEF)) {
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would be a surrogate, as ED A0 80 would be U+D800.
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (left < 3 || !in(b(1), lo, hi) || !in(b(2), 0x80, 0xBF)) return false;
            p_ += 3;
        } else if (in(c, 0xF0, 0xF4)) {
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
            // U+10FFFF.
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
    bool number(json& out) {
        const char* start = p_;
        // `q` walks the grammar before any conversion, because `std::from_chars` alone would
        // accept forms JSON forbids, such as `01`.
        const char* q = p_;
        auto digit = [&] { return q != end_ && *q >= '0' && *q <= '9'; };
        if (q != end_ && *q == '-') ++q;
        if (!digit()) return false;
        // A leading zero stands alone: for `01` the scan ends after the `0`, and the caller then
        // fails on the `1`.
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
        // A fraction or exponent makes the number floating point even when its value is whole, so
        // `1.0` and `1e2` do not become integers. 18446744073709551615 still fits unsigned; one
        // more falls through to the double below.
        if (whole) {
            if (*start == '-') {
                std::int64_t n = 0;
                auto [e, ec] = std::from_chars(start, q, n);
                if (ec == std::errc() && e == q) {
                    out = n;
                    return true;
                }
            } else {
                std::uint64_t n = 0;
                auto [e, ec] = std::from_chars(start, q, n);
                if (ec == std::errc() && e == q) {
                    out = n;
                    return true;
                }
            }
            // Too big for an integer: nlohmann keeps it as floating point.
        }
        double d = 0;
        auto [e, ec] = std::from_chars(start, q, d);
        if (ec != std::errc() || e != q) return false;  // out of range: left to nlohmann
        out = d;
        return true;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

// All or nothing: a document that breaks off late gives no partial result, and no hint of where it
// broke.
std::optional<json> quick_json(std::string_view text) {
    json out;
    Reader r(text);
    if (!r.document(out)) return std::nullopt;
    return out;
}

}  // namespace tq
