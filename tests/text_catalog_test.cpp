// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The texts' language: what a locale or a browser asks for, the shipped
// language it gets, and what a catalogue lacking texts shows.
#include <gtest/gtest.h>

#include <map>

#include "services/text_catalog.hpp"
#include "support/headless.hpp"

namespace {

// Each list is tried in order and the first entry that leads to a shipped language wins: for
// xx-YY, ja-JP, de, the first matches nothing, ja-JP gives ja and de is not reached. C.UTF-8
// before ar-EG gives ar, so a C locale is passed over and does not settle on English while another
// entry follows.
TEST(TextLanguage, EachRequestFindsItsLanguageAlongTheLocaleChain) {
    struct Case {
        std::vector<std::string> wanted;
        const char* got;
    };
    const Case cases[] = {
        {{"de_DE.UTF-8"}, "de"},       {{"pt_PT.UTF-8"}, "pt-BR"},   {{"pt-BR"}, "pt-BR"},
        {{"pt"}, "pt-BR"},             {{"zh-TW"}, "zh-CN"},         {{"zh_CN.GB2312"}, "zh-CN"},
        {{"sr@latin"}, "en"},          {{"C"}, "en"},                {{"POSIX"}, "en"},
        {{}, "en"},                    {{"fr_CA@euro"}, "fr"},       {{"xx-YY", "ja-JP", "de"}, "ja"},
        {{"C.UTF-8", "ar-EG"}, "ar"},  {{"HI_in"}, "hi"},            {{""}, "en"},
    };
    for (const Case& c : cases) EXPECT_EQ(tq::pick_language(c.wanted), c.got) << ::testing::PrintToString(c.wanted);
}

TEST(TextLanguage, TheEnvironmentIsReadInLocaleOrder) {
    std::map<std::string, std::string> env;
    // Null stands for an unset variable, an empty string for one set to nothing. The map is
    // captured by reference, so each later assignment shows in the next call.
    auto get = [&](const char* n) { return env.count(n) ? env[n].c_str() : nullptr; };
    EXPECT_TRUE(tq::environment_languages(get).empty());
    env["LANG"] = "fr_FR.UTF-8";
    // The empty LC_MESSAGES counts as unset, so LANG still answers.
    env["LC_MESSAGES"] = "";
    EXPECT_EQ(tq::environment_languages(get), std::vector<std::string>{"fr_FR.UTF-8"});
    // The stronger variable replaces LANG in the result; the weaker one is not appended as a
    // second choice.
    env["LC_MESSAGES"] = "tr_TR";
    EXPECT_EQ(tq::environment_languages(get), std::vector<std::string>{"tr_TR"});
    env["LC_ALL"] = "ru_RU";
    EXPECT_EQ(tq::environment_languages(get), std::vector<std::string>{"ru_RU"});
}

TEST(TextCatalogue, MissingTextsFallBackToEnglishWithOneWarningNamingThem) {
    std::vector<std::string> warnings;
    // Two ways to lack a text: "a" is absent from the German catalogue and "c" is there but empty.
    // Both must end up in missing().
    auto c = tq::TextCatalog::from_text(R"({"a":"Apple","b":"Bomb","c":"Coin"})", R"({"b":"Bombe","c":""})", "de",
                                        [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(c.ok()) << c.error().message;
    EXPECT_EQ(*c.value().find("a"), "Apple");
    EXPECT_EQ(*c.value().find("b"), "Bombe");
    EXPECT_EQ(*c.value().find("c"), "Coin");
    // A key in neither catalogue gives a null pointer, and it is not counted as missing.
    EXPECT_EQ(c.value().find("d"), nullptr);
    EXPECT_EQ(c.value().missing(), (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "2 texts have no de translation and are shown in English (a, c)");
}

TEST(TextCatalogue, ADamagedCatalogueIsRefusedNamingFileAndPlace) {
    // The place is a JSON Pointer, in which a slash inside a key is written ~1, so key a/b appears
    // as /a~1b.
    auto c = tq::TextCatalog::from_text(R"({"a":"Apple"})", R"({"a/b":3})", "fr", nullptr);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().message, "text/fr.json /a~1b: expected text, found an integer");
}

// Every shipped language builds every scene, and the game's rules never
// read a text: the whole autoplay's trace is the English one, byte for byte.
TEST(TextCatalogue, TheAutoplayTraceIsTheSameInEveryLanguage) {
    auto trace_in = [](const char* lang) {
        tq::RunOptions o = tqtest::headless_options("Boot", 60);
        o.autoplay = true;
        o.seconds = 1200;
        o.lang = lang;
        tqtest::RunResult r = tqtest::run(o);
        EXPECT_EQ(r.exit_status, 0) << lang << ": " << r.failure;
        std::string all;
        // Lines are ordered_json, which dumps fields in insertion order, so the comparison also
        // covers field order.
        for (const auto& l : r.lines) all += l.dump() + "\n";
        return all;
    };
    const std::string english = trace_in("en");
    for (const tq::Language& l : tq::shipped_languages()) {
        if (std::string(l.code) == "en") continue;
        EXPECT_EQ(trace_in(l.code), english) << l.code;
    }
}

}  // namespace

namespace {

// Drives a Session directly because the title must be read from the live engine, while a RunResult
// keeps only trace lines.
TEST(TextCatalogue, AScenesTextsComeInTheSessionsLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Choose a group"}, {"de", "Wähle eine Gruppe"}, {"ja", "グループをえらぼう"}, {"ar", "اختر مجموعة"}};
    for (const auto& [lang, want] : cases) {
        tq::RunOptions o = tqtest::headless_options("Menu", 60);
        o.lang = lang;
        tq::Session s;
        ASSERT_TRUE(s.open(o, nullptr, false).ok()) << lang;
        // One frame at 60 fps, the step run() computes: (1,000,000,000 + 59) / 60 = 16,666,667 ns.
        s.frame(16'666'667);
        const tq::SceneObject* title = s.engine().find_object("title");
        ASSERT_TRUE(title && title->text) << lang;
        EXPECT_EQ(title->text->value, want) << lang;
    }
}

}  // namespace
