// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "ads/ad_config.hpp"

#include <set>

#include "services/assets.hpp"
#include "services/checked_json.hpp"

namespace {
// Holds the ad settings in force and turns the JSON settings file into a checked AdConfig.
// load_ad_config reads the file and hands its text to parse_ad_config, which returns either a
// fully checked AdConfig or an error. Neither touches g_config: a result takes effect only when a
// caller passes it to set_current, and until then current() gives empty strings.
AdConfig g_config;

bool key_form(const std::string& k) {
    if (k.size() != 86) return false;
    for (char c : k)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Uppercase digits are refused, so an identifier has one spelling and the duplicate check can
// compare plain text.
bool unit_form(const std::string& u) {
    if (u.size() != 16) return false;
    for (char c : u)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

const AdConfig& AdConfig::current() { return g_config; }
// Assigns in place: references obtained from current() stay valid but show the new values, while
// components that copied their ad unit at construction keep the old one.
void AdConfig::set_current(AdConfig c) { g_config = std::move(c); }

tq::Result<AdConfig> parse_ad_config(const std::string& text, const std::string& origin) {
    tq::Result<nlohmann::json> doc = tq::parse_json(origin, text);
    if (!doc) return doc.error();
    struct Entry {
        const char* key;
        std::string AdConfig::*field;
        enum { sdk_key, unit, user } kind;
    };
    // Ties each JSON key to the member it fills and the check it gets. A new setting needs a row
    // here and its name in the keys() list below, which also admits "comment", a key with no row.
    static const Entry entries[] = {
        {"sdk_key", &AdConfig::sdk_key, Entry::sdk_key},
        {"user_id", &AdConfig::user_id, Entry::user},
        {"interstitial_unit", &AdConfig::interstitial_unit, Entry::unit},
        {"rewarded_unit", &AdConfig::rewarded_unit, Entry::unit},
        {"banner_unit", &AdConfig::banner_unit, Entry::unit},
        {"init_sdk_key", &AdConfig::init_sdk_key, Entry::sdk_key},
        {"init_interstitial_unit", &AdConfig::init_interstitial_unit, Entry::unit},
        {"init_rewarded_unit", &AdConfig::init_rewarded_unit, Entry::unit},
    };
    AdConfig c;
    try {
        const tq::JsonNode root(origin, doc.value());
        root.object("an object of ad settings");
        root.keys({"comment", "sdk_key", "user_id", "interstitial_unit", "rewarded_unit", "banner_unit", "init_sdk_key",
                   "init_interstitial_unit", "init_rewarded_unit"});
        std::set<std::string> units;
        // The values are never quoted: an SDK key stays out of every message.
        for (const Entry& e : entries) {
            const tq::JsonNode node = root.at(e.key);
            const std::string& v = node.text();
            if (e.kind == Entry::sdk_key && !key_form(v)) node.fail("an SDK key is 86 letters, digits, '-' or '_'");
            if (e.kind == Entry::unit && !unit_form(v)) node.fail("an ad unit is 16 lowercase hex digits");
            // insert() gives false for a value already in the set. Start-up and placement units
            // share one set, so a banner_unit equal to init_rewarded_unit is refused too.
            if (e.kind == Entry::unit && !units.insert(v).second) node.fail("ad unit used twice");
            if (e.kind == Entry::user && v.empty()) node.fail("empty user identifier");
            c.*(e.field) = v;
        }
        if (c.sdk_key == c.init_sdk_key) root.at("init_sdk_key").fail("must differ from sdk_key");
    } catch (const tq::JsonFault& f) {
        return f.error();
    }
    return c;
}

tq::Result<AdConfig> load_ad_config(const std::string& path) {
    tq::Result<std::string> text = tq::assets().read(path);
    // The path names the file in this message, and is also the origin passed on for parse errors.
    if (!text) return tq::Error{path + ": ad settings cannot be read"};
    return parse_ad_config(text.value(), path);
}
