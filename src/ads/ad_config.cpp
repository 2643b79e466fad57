// SPDX-License-Identifier: Zlib
#include "ads/ad_config.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "services/assets.hpp"

namespace {
AdConfig g_config;

bool key_form(const std::string& k) {
    if (k.size() != 86) return false;
    for (char c : k)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

bool unit_form(const std::string& u) {
    if (u.size() != 16) return false;
    for (char c : u)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

const AdConfig& AdConfig::current() { return g_config; }
void AdConfig::set_current(AdConfig c) { g_config = std::move(c); }

tq::Result<AdConfig> parse_ad_config(const std::string& text, const std::string& origin) {
    using nlohmann::json;
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return tq::Error{origin + " /: not a JSON object"};
    AdConfig c;
    struct Entry {
        const char* key;
        std::string AdConfig::*field;
        bool is_key;
    };
    const Entry entries[] = {
        {"sdk_key", &AdConfig::sdk_key, true},
        {"user_id", &AdConfig::user_id, false},
        {"interstitial_unit", &AdConfig::interstitial_unit, false},
        {"rewarded_unit", &AdConfig::rewarded_unit, false},
        {"banner_unit", &AdConfig::banner_unit, false},
        {"init_sdk_key", &AdConfig::init_sdk_key, true},
        {"init_interstitial_unit", &AdConfig::init_interstitial_unit, false},
        {"init_rewarded_unit", &AdConfig::init_rewarded_unit, false},
    };
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        bool known = false;
        for (auto& e : entries) known = known || it.key() == e.key;
        if (!known && it.key() != "comment") return tq::Error{origin + " /" + it.key() + ": unknown setting"};
    }
    std::set<std::string> units;
    for (auto& e : entries) {
        std::string at = origin + " /" + e.key;
        if (!doc.contains(e.key)) return tq::Error{at + ": missing setting"};
        if (!doc[e.key].is_string()) return tq::Error{at + ": expected text"};
        std::string v = doc[e.key].get<std::string>();
        if (e.is_key && !key_form(v))
            return tq::Error{at + ": an SDK key is 86 letters, digits, '-' or '_'"};
        if (!e.is_key && std::string(e.key) != "user_id") {
            if (!unit_form(v)) return tq::Error{at + ": an ad unit is 16 lowercase hex digits"};
            if (!units.insert(v).second) return tq::Error{at + ": ad unit used twice"};
        }
        if (std::string(e.key) == "user_id" && v.empty()) return tq::Error{at + ": empty user identifier"};
        c.*(e.field) = v;
    }
    if (c.sdk_key == c.init_sdk_key) return tq::Error{origin + " /init_sdk_key: must differ from sdk_key"};
    return c;
}

tq::Result<AdConfig> load_ad_config(const std::string& path) {
    tq::Result<std::string> text = tq::assets().read(path);
    if (!text) return tq::Error{path + ": ad settings cannot be read"};
    return parse_ad_config(text.value(), path);
}
