// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Asset folders that cannot be listed (data served from elsewhere, as from
// an APK through SDL_RWops) still let scenes find their art and sounds: each
// file is asked about through the installed asset source.
#include <string>

#include <gtest/gtest.h>

#include "services/assets.hpp"
#include "session/session.hpp"
#include "support/headless.hpp"

namespace {

// Serves the real data folder under a root that is not on disk.
class ElsewhereAssets final : public tq::AssetSource {
public:
    static constexpr const char* root = "/no-such-place/tapquest-data";
    bool read_into(const std::string& path, std::size_t max_bytes, std::string& out) const override {
        return files.read_into(real(path), max_bytes, out);
    }
    bool is_file(const std::string& path) const override { return files.is_file(real(path)); }

private:
    static std::string real(const std::string& path) {
        const std::string r = root;
        return path.rfind(r, 0) == 0 ? std::string(TQ_SOURCE_DIR) + "/assets" + path.substr(r.size()) : path;
    }
    tq::FileAssets files;
};

TEST(AssetFolders, ArtInFoldersThatCannotBeListedIsFoundThroughTheSource) {
    ElsewhereAssets elsewhere;
    tq::set_assets(&elsewhere);
    tq::RunOptions o = tqtest::headless_options("Level1");
    o.asset_root = ElsewhereAssets::root;
    tq::Session session;
    tq::Status opened = session.open(o, nullptr, false);
    tq::set_assets(nullptr);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(session.engine().scene_name(), "Level1");
}

}  // namespace
