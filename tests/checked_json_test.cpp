// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The checked JSON reader every file format is read with: each fault names
// the file and the JSON pointer of the value, in one form and one wording.
#include <string>

#include <gtest/gtest.h>

#include "services/checked_json.hpp"

namespace {

using tq::JsonFault;
using tq::JsonNode;

// The message a read of `text` gives, by `read`.
template <class Read>
std::string fault_of(const std::string& text, Read read) {
    const std::string file = "cfg/x.json";
    tq::Result<nlohmann::json> doc = tq::parse_json(file, text);
    if (!doc) return doc.error().message;
    try {
        read(JsonNode(file, doc.value()));
    } catch (const JsonFault& f) {
        return f.what();
    }
    return "(read)";
}

TEST(CheckedJson, FaultsNameFilePointerAndWhat) {
    struct Case {
        const char* text;
        void (*read)(const JsonNode&);
        const char* message;
    };
    const Case cases[] = {
        {R"({"a": {"b": [1, "x"]}})", [](const JsonNode& n) { (void)n.at("a").at("b").at(1).number(); },
         "cfg/x.json /a/b/1: expected a number, found text"},
        {R"({"a/b": {"c~d": 1}})", [](const JsonNode& n) { (void)n.at("a/b").at("c~d").text(); },
         "cfg/x.json /a~1b/c~0d: expected text, found an integer"},
        {R"({"a": 1.5})", [](const JsonNode& n) { (void)n.at("a").integer(); },
         "cfg/x.json /a: expected an integer, found a number"},
        {R"({"a": null})", [](const JsonNode& n) { (void)n.at("a").flag(); },
         "cfg/x.json /a: expected true or false, found null"},
        {R"([1])", [](const JsonNode& n) { n.object("a recipe object"); },
         "cfg/x.json /: expected a recipe object, found a list"},
        {R"({"x": 1})", [](const JsonNode& n) { (void)n.at("y"); }, "cfg/x.json /: missing required key \"y\""},
        {R"({"ok": 1, "oops": {"deep": 1}})", [](const JsonNode& n) { n.keys({"ok"}); },
         "cfg/x.json /oops: unknown key \"oops\""},
        {R"({"n": 1e400})", [](const JsonNode&) {}, "cfg/x.json /: not valid JSON (number overflow parsing '1e400')"},
    };
    for (const Case& c : cases) EXPECT_EQ(fault_of(c.text, c.read), c.message) << c.text;
}

TEST(CheckedJson, AllOfTheTextIsJson) {
    // The parser alone would stop at a NUL byte and take what came before.
    EXPECT_EQ(fault_of(std::string("{}\n \0{\"a\": 1}", 14), [](const JsonNode&) {}),
              "cfg/x.json /: not valid JSON (parse error at line 2, column 2: a NUL byte)");
    EXPECT_EQ(fault_of("{\"a\": ", [](const JsonNode&) {}).rfind("cfg/x.json /: not valid JSON (parse error at line 1", 0),
              0u);
}

}  // namespace
