// SPDX-License-Identifier: Zlib
// The quick scene-file reader gives exactly the document nlohmann's parser
// gives (types too: unsigned, signed, floating point), and gives nothing
// where that parser refuses the text.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scenes/quick_json.hpp"
#include "support/binary.hpp"

namespace {

using nlohmann::json;

// Equal values of equal types, all the way down (json's == calls 1, 1u and 1.0 equal).
::testing::AssertionResult same(const json& a, const json& b, const std::string& at = "") {
    // The path grows with each level, so a failure names its place: a wrong second element in
    // {"b": {"c": [true, false]}} is reported at /b/c/1.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " " << a.dump() << " against "
                                             << b.type_name() << " " << b.dump();
    if (a.is_object()) {
        // With equal sizes, finding each key of a in b is enough to show that the key sets match.
        // The contains check must also come before b[it.key()], since looking up an absent key in
        // a const json is undefined.
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": different keys";
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key())) return ::testing::AssertionFailure() << at << ": no key " << it.key();
            if (auto r = same(*it, b[it.key()], at + "/" + it.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": different lengths";
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto r = same(a[i], b[i], at + "/" + std::to_string(i)); !r) return r;
        return ::testing::AssertionSuccess();
    }
    // 0.0 == -0.0 holds, so a reader that lost the minus sign would pass the plain comparison
    // below. The types already match here, so both sides are floating point.
    if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>()))
        return ::testing::AssertionFailure() << at << ": signs differ";
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
}

TEST(QuickJson, EveryShippedSceneReadsAsNlohmannReadsIt) {
    int files = 0;
    for (const char* dir : {"/assets/scenes", "/tests/scenes"}) {
        for (const auto& e : std::filesystem::directory_iterator(std::string(TQ_SOURCE_DIR) + dir)) {
            if (e.path().extension() != ".json") continue;
            SCOPED_TRACE(e.path().string());
            const std::string text = tqtest::read_file(e.path().string());
            // With exceptions off, a text the parser refuses comes back as a discarded value.
            json slow = json::parse(text, nullptr, false);
            std::optional<json> quick = tq::quick_json(text);
            if (slow.is_discarded()) {
                EXPECT_FALSE(quick) << "a broken test scene is left to nlohmann";
                continue;
            }
            ASSERT_TRUE(quick) << "a scene as people write it takes the quick reader";
            EXPECT_TRUE(same(*quick, slow));
            ++files;
        }
    }
    // Guards against a wrong or empty folder, where the loops would check nothing and pass.
    // Refused scenes are not counted.
    EXPECT_GT(files, 18);
}

TEST(QuickJson, TrickyTextsReadAsNlohmannReadsThemOrAreLeftToIt) {
    // The order matters: the last loop picks texts 0, 1, 3, 4 and 5 by index, so add new ones at
    // the end. Text 1 sits on the integer limits: 18446744073709551615 still fits an unsigned
    // 64-bit number and one more becomes floating point, as does one below -9223372036854775808.
    // Text 2 is left out of that loop because 1e309 is too large for a double and nlohmann refuses
    // the whole text.
    const std::vector<std::string> texts = {
        // numbers at the edges of their kinds
        "[0, -0, 1, -1, 0.0, -0.0, 1e2, 1E+2, 2.5e-3, 123456789012345678]",
        "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
        "[1e308, 1e309, 1e-320, 1e-400, 0.1, 3.141592653589793238462643383279]",
        // strings: escapes, the last printable byte, text nlohmann reads itself
        R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9", "\ud83d\ude00", "caf\u00E9", "\u2302", ""])", "[\"\x7f\"]",
        "[\"caf\xc3\xa9 \xe2\x8c\x82 \xf0\x9f\x98\x80\"]", "\xef\xbb\xbf{}",
        R"(["\ud83d"])", R"(["\ude00"])", R"(["\ud83d\u0041"])", "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]", "[\"\xe2\x8c\"]",
        // objects: a repeated key, empty ones, deep nesting, spacing
        R"({"a": 1, "b": {"c": [true, false, null]}, "a": 2})", " \t\r\n{ } ", "[[],{},[{}]]",
        std::string(300, '[') + std::string(300, ']'),
        // faults
        "", " ", "01", "1.", ".5", "-", "+1", "1e", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "tru", "nul",
        "[1 2]", "\"\x01\"", "\"abc", "[\"\\x\"]", "[\"\\u12\"]", "{} {}", "[1]]", "[\"\xff\"]", "NaN", "[Infinity]",
        "// c\n{}", "{\"a\":1}/**/",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(::testing::PrintToString(t));
        json slow = json::parse(t, nullptr, false);
        std::optional<json> quick = tq::quick_json(t);
        // A text nlohmann refuses must be refused here too. For one it accepts, the quick reader
        // may still give nothing, which passes, but whatever it does give must match in value and
        // type.
        if (slow.is_discarded()) {
            EXPECT_FALSE(quick);
        } else if (quick) {
            EXPECT_TRUE(same(*quick, slow));
        }
    }
    // The fast path is taken for what scene files hold.
    for (const std::string& t : {texts[0], texts[1], texts[3], texts[4], texts[5]})
        EXPECT_TRUE(tq::quick_json(t)) << t;
}

}  // namespace
