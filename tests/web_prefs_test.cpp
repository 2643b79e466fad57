// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser's preferences store keeps the file store's rules over the
// page's storage: values survive a reopen, damaged text is set aside (never
// overwritten) with one warning, and storage that refuses is reported, not
// ignored. Tested here over a map that can be told to refuse.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web/web_prefs.hpp"

namespace {

struct FakeStorage final : tq::WebStorage {
    std::map<std::string, std::string> items;
    bool refuse_get = false, refuse_set = false, refuse_remove = false;
    std::optional<std::string> get(const std::string& key, bool& ok) override {
        ok = !refuse_get;
        if (refuse_get) return std::nullopt;
        auto it = items.find(key);
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    bool set(const std::string& key, const std::string& value) override {
        if (refuse_set) return false;
        items[key] = value;
        return true;
    }
    bool remove(const std::string& key) override {
        if (refuse_remove) return false;
        items.erase(key);
        return true;
    }
};

const std::string key = tq::WebPreferences::key;

tq::WebPreferences open(FakeStorage& s, std::vector<std::string>* warnings = nullptr) {
    auto r = tq::WebPreferences::open(s, [&](const std::string& w) {
        if (warnings) warnings->push_back(w);
    });
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return std::move(r).value();
}

TEST(WebPrefs, ValuesSurviveAReopenAsTheFileStoresText) {
    FakeStorage s;
    {
        auto p = open(s);
        EXPECT_EQ(p.get_int("Level", 7), 7);
        ASSERT_TRUE(p.set_int("Level", 4));
        ASSERT_TRUE(p.set_int("Muted", 1));
    }
    auto parsed = tq::parse_prefs(s.items.at(key), "test");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value().at("Level"), 4);
    auto p = open(s);
    EXPECT_EQ(p.get_int("Level", 0), 4);
    EXPECT_TRUE(p.has("Muted"));
    EXPECT_FALSE(p.has("Other"));
}

TEST(WebPrefs, DamagedTextIsSetAsideWithOneWarningAndTheStoreStartsEmpty) {
    for (const std::string damaged : {"{\"Level\": 4", "[1,2]", "{\"Level\": \"four\"}", "{\"Level\": 1e99}"}) {
        SCOPED_TRACE(damaged);
        FakeStorage s;
        s.items[key] = damaged;
        s.items[key + ".damaged-1"] = "older";
        std::vector<std::string> warnings;
        auto p = open(s, &warnings);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("damaged-2"), std::string::npos) << warnings[0];
        EXPECT_EQ(s.items.at(key + ".damaged-2"), damaged);
        EXPECT_EQ(s.items.at(key + ".damaged-1"), "older");
        EXPECT_FALSE(p.has("Level"));
        ASSERT_TRUE(p.set_int("Level", 2));
        EXPECT_EQ(open(s).get_int("Level", 0), 2);
    }
}

TEST(WebPrefs, DamagedTextThatCannotBeSetAsideIsNeverOverwritten) {
    FakeStorage s;
    s.items[key] = "{broken";
    s.refuse_remove = true;
    std::vector<std::string> warnings;
    auto p = open(s, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(p.set_int("Level", 3));
    EXPECT_EQ(s.items.at(key), "{broken");
    s.refuse_remove = false;
    ASSERT_TRUE(p.set_int("Level", 3));
    EXPECT_EQ(open(s).get_int("Level", 0), 3);
}

// Two tabs over one storage, each opened before the other wrote.
TEST(WebPrefs, TwoTabsKeepEachOthersWritesAndProgressNeverGoesDown) {
    FakeStorage s;
    auto open_tab = [&] {
        auto r = tq::WebPreferences::open(s, nullptr, {"HighScore"});
        EXPECT_TRUE(r);
        return std::move(r).value();
    };
    auto a = open_tab();
    auto b = open_tab();
    auto stored = [&] { return tq::parse_prefs(s.items.at(key), "test").value(); };
    ASSERT_TRUE(a.set_int("HighScore", 12));
    // b writes another key from what it read at open: a's progress stays.
    ASSERT_TRUE(b.set_int("Muted", 1));
    EXPECT_EQ(stored(), (std::map<std::string, std::int32_t, std::less<>>{{"HighScore", 12}, {"Muted", 1}}));
    EXPECT_EQ(b.get_int("HighScore", 0), 12);
    // A lower score from a tab that has not heard of the higher one.
    auto c = open_tab();
    ASSERT_TRUE(a.set_int("HighScore", 16));
    ASSERT_TRUE(c.set_int("HighScore", 4));
    EXPECT_EQ(stored().at("HighScore"), 16);
    // Other keys: the latest write wins, and a tab told of a write takes it in.
    ASSERT_TRUE(a.set_int("Muted", 0));
    EXPECT_EQ(b.get_int("Muted", 9), 1);
    b.reload();
    EXPECT_EQ(b.get_int("Muted", 9), 0);
    EXPECT_EQ(b.get_int("HighScore", 0), 16);
    // Told of text that is not preferences, a tab keeps what it knows; its next
    // write sets the text aside and saves.
    s.items[key] = "{broken";
    b.reload();
    EXPECT_EQ(b.get_int("HighScore", 0), 16);
    ASSERT_TRUE(b.set_int("Muted", 1));
    EXPECT_EQ(s.items.at(key + ".damaged-1"), "{broken");
    EXPECT_EQ(stored(), (std::map<std::string, std::int32_t, std::less<>>{{"HighScore", 16}, {"Muted", 1}}));
}

TEST(WebPrefs, StorageThatRefusesIsReported) {
    FakeStorage unreadable;
    unreadable.refuse_get = true;
    EXPECT_FALSE(tq::WebPreferences::open(unreadable, nullptr));
    // Private modes read fine and refuse the first write.
    FakeStorage read_only;
    read_only.refuse_set = true;
    EXPECT_FALSE(tq::WebPreferences::open(read_only, nullptr));
    // A full storage later: the write fails and the stored value stays, but
    // the game keeps the new one for the session and says why.
    FakeStorage full;
    auto p = open(full);
    ASSERT_TRUE(p.set_int("Level", 1));
    full.refuse_set = true;
    EXPECT_FALSE(p.set_int("Level", 2));
    EXPECT_FALSE(p.set_int("HighScore", 4));
    EXPECT_EQ(p.get_int("Level", 0), 2);
    EXPECT_EQ(p.get_int("HighScore", 0), 4);
    EXPECT_EQ(p.save_trouble(), tq::SaveTrouble::storage_full);
    EXPECT_EQ(tq::parse_prefs(full.items.at(key), "test").value().at("Level"), 1);
    EXPECT_FALSE(p.set_int("", 1));
    // Another tab's write meanwhile does not undo what this one could not store.
    full.items[key] = "{\"Level\": 9, \"Other\": 1}";
    p.reload();
    EXPECT_EQ(p.get_int("Level", 0), 2);
    EXPECT_EQ(p.get_int("Other", 0), 1);
    // Room again: the next change stores the refused ones with it.
    full.refuse_set = false;
    ASSERT_TRUE(p.set_int("Muted", 1));
    EXPECT_EQ(p.save_trouble(), tq::SaveTrouble::none);
    const auto stored = tq::parse_prefs(full.items.at(key), "test").value();
    EXPECT_EQ(stored.at("Level"), 2);
    EXPECT_EQ(stored.at("HighScore"), 4);
    EXPECT_EQ(stored.at("Other"), 1);
    EXPECT_EQ(stored.at("Muted"), 1);
}

}  // namespace
