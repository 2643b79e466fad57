// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// One hero in every level: each picture of the player is drawn on the same
// page as the others, with the hero's own head (skin, hair, face) and none of
// the colours of the characters he replaced.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(HeroArt, EveryPictureOfThePlayerIsTheSameHero) {
    int pictures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TQ_SOURCE_DIR) / "assets" / "art")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("player", 0) != 0 || entry.path().extension() != ".svg") continue;
        ++pictures;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string svg = ss.str();
        const std::string where = fs::relative(entry.path(), TQ_SOURCE_DIR).string();
        EXPECT_NE(svg.find(R"(viewBox="0 0 220 440")"), std::string::npos) << where << ": the hero's page";
        const bool hero_head = svg.find(R"(class="hero-head")") != std::string::npos ||
                               svg.find(R"(r="70" fill="#ffd0a1")") != std::string::npos ||
                               svg.find(R"(r="70" fill="#7b4a2a")") != std::string::npos;
        EXPECT_TRUE(hero_head) << where << ": no hero head";
        for (const char* old : {"#f4c095", "#f1c27d", "#6d4c41", "#6b4226", "#2a9d8f"})
            EXPECT_EQ(svg.find(old), std::string::npos) << where << " keeps " << old << " of another character";
    }
    EXPECT_GT(pictures, 60);
}

}  // namespace
