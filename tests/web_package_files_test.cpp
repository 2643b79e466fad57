// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The page's copy of its package (src/web/package_files.hpp), tested
// natively: what it serves, what it refuses, and the whole autoplay played
// through it leaving the same trace as through the files themselves.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "session/session.hpp"
#include "support/binary.hpp"
#include "web/package_files.hpp"

namespace {

namespace fs = std::filesystem;
using tq::web::PackageFiles;

TEST(PackageFiles, ServesFilesUnderTheDataFolderAndPicturesByName) {
    const std::string dir = tqtest::temp_dir();
    fs::create_directories(dir + "/pkg/scenes/kit");
    fs::create_directories(dir + "/pkg/art/boot");
    fs::create_directories(dir + "/pkg/art/empty");
    tqtest::write_file(dir + "/pkg/scenes/Boot.json", "{\"objects\": []}");
    tqtest::write_file(dir + "/pkg/scenes/kit/bar.json", "");
    tqtest::write_file(dir + "/pkg/art/boot/logo.svg", "<svg/>");
    auto p = PackageFiles::copy(dir + "/pkg", "/data");
    ASSERT_TRUE(p) << p.error().message;
    const PackageFiles& files = p.value();
    EXPECT_EQ(files.file_count(), 3u);

    struct Case {
        std::string path;
        bool file;
        const char* text;  // null: not readable
    };
    const std::vector<Case> cases = {
        {"/data/scenes/Boot.json", true, "{\"objects\": []}"},
        {"/data/scenes/kit/bar.json", true, ""},
        {"/data/art/boot/logo.svg", true, "<svg/>"},  // read from the package when asked
        {"/data/scenes", false, nullptr},             // a folder is not a file
        {"/data/art/empty", false, nullptr},
        {"/data/scenes/Nope.json", false, nullptr},
        {"/data/scenes/boot.json", false, nullptr},  // names are exact
        {dir + "/pkg/scenes/Boot.json", false, nullptr},  // only under the data folder
        {"/data/scenes//Boot.json", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files.is_file(c.path), c.file);
        std::string out = "left over";
        EXPECT_EQ(files.read_into(c.path, SIZE_MAX, out), c.text != nullptr);
        EXPECT_EQ(out, c.text ? c.text : "");
    }
    // The first max_bytes only, in a buffer that is reused.
    std::string out;
    ASSERT_TRUE(files.read_into("/data/scenes/Boot.json", 4, out));
    EXPECT_EQ(out, "{\"ob");
    ASSERT_TRUE(files.read_into("/data/art/boot/logo.svg", 2, out));
    EXPECT_EQ(out, "<s");
}

TEST(PackageFiles, AFolderThatCannotBeListedIsAnError) {
    const std::string dir = tqtest::temp_dir();
    auto p = PackageFiles::copy(dir + "/missing", "/data");
    ASSERT_FALSE(p);
    EXPECT_NE(p.error().message.find(dir + "/missing: cannot be listed"), std::string::npos) << p.error().message;
}

// The game's own data, copied and served under another folder: the autoplay
// leaves the trace it leaves reading the files.
TEST(PackageFiles, TheAutoplayThroughTheCopyIsTheAutoplayThroughFiles) {
    auto run = [](const std::string& root) {
        tq::RunOptions o;
        o.mode = tq::RunOptions::Mode::headless;
        o.autoplay = true;
        o.asset_root = root;
        o.log_to_stderr = false;
        o.record_trace = true;
        std::vector<std::string> lines;
        tq::Session s;
        s.trace().set_listener([&](const nlohmann::ordered_json& l) { lines.push_back(l.dump()); });
        tq::Status st = s.open(o, nullptr, false);
        EXPECT_TRUE(st) << st.message();
        if (!st) return lines;
        while (s.frame((1'000'000'000 + o.fps - 1) / o.fps)) {
        }
        return lines;
    };
    const std::vector<std::string> plain = run(std::string(TQ_SOURCE_DIR) + "/assets");
    auto p = PackageFiles::copy(std::string(TQ_SOURCE_DIR) + "/assets", "/page-data");
    ASSERT_TRUE(p) << p.error().message;
    tq::set_assets(&p.value());
    const std::vector<std::string> copied = run("/page-data");
    tq::set_assets(nullptr);
    ASSERT_GT(plain.size(), 100u);
    EXPECT_EQ(copied, plain);
}

}  // namespace
