// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Ad settings: the SDK keys, the user identifier and the ad unit identifiers,
// read once at start from assets/config/ads.json. They ship with the game
// (the simulated network sends them nowhere), and the keys are handled as a
// real ad account's would be: passed to the SDK, never logged or traced.
#pragma once

#include <string>

#include "services/result.hpp"

struct AdConfig {
    std::string sdk_key;          // shared by the interstitial, rewarded and banner placements
    std::string user_id;          // "USER_ID"
    std::string interstitial_unit;
    std::string rewarded_unit;
    std::string banner_unit;
    std::string init_sdk_key;     // the start-up component's own key
    std::string init_interstitial_unit;
    std::string init_rewarded_unit;

    // The settings in force (loaded by the app at start, or by tests).
    static const AdConfig& current();
    static void set_current(AdConfig c);
};

// Reads and checks the settings file: keys are 86 characters of letters,
// digits, '-' and '_'; ad units are 16 lowercase hex digits, all different.
tq::Result<AdConfig> load_ad_config(const std::string& path);
tq::Result<AdConfig> parse_ad_config(const std::string& text, const std::string& origin);
