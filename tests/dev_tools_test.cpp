// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The menu's ad test buttons are for developers: a player's menu has none,
// and `--dev` brings them back, bound to the same ad operations.
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/binary.hpp"

namespace {

struct Menu {
    bool drawer_shown = false;
    bool banner_tapped = false;
    bool banner_shown = false;
};

Menu run_menu(bool dev) {
    std::vector<std::string> args{"--headless", "--scene", "Menu", "--seconds", "2", "--choose", "ShowBanner"};
    if (dev) args.push_back("--dev");
    tqtest::Exit e = tqtest::run_tapquest(args, tqtest::temp_dir());
    EXPECT_EQ(e.status, 0) << e.describe();
    Menu m;
    std::istringstream in(e.out);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json l = nlohmann::json::parse(line);
        if (l["ev"] == "show" && l["obj"] == "adsDrawer") m.drawer_shown = true;
        if (l["ev"] == "tap" && l["op"] == "ShowBanner") m.banner_tapped = true;
        if (l["ev"] == "ad" && l["call"] == "show_banner") m.banner_shown = true;
    }
    return m;
}

TEST(DevTools, APlayersMenuHasNoAdTestButtons) {
    Menu m = run_menu(false);
    EXPECT_FALSE(m.drawer_shown);
    EXPECT_FALSE(m.banner_tapped) << "a hidden button cannot be tapped";
    EXPECT_FALSE(m.banner_shown);
}

TEST(DevTools, DevBringsThemBackBoundAsBefore) {
    Menu m = run_menu(true);
    EXPECT_TRUE(m.drawer_shown);
    EXPECT_TRUE(m.banner_tapped);
    EXPECT_TRUE(m.banner_shown);
}

}  // namespace
