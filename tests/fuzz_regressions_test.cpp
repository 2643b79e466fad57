// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Replays the fuzzers' seed corpora and every input that once broke them:
// each is either accepted (a scene: and played) or refused with a message
// naming its file.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/play_scene.hpp"
#include "services/prefs.hpp"
#include "scenes/scene_loader.hpp"
#include "session/recording.hpp"
#include "support/engine_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> inputs(const std::string& target) {
    std::vector<fs::path> out;
    fs::path root = fs::path(TQ_SOURCE_DIR) / "fuzz";
    for (auto& e : fs::directory_iterator(root / "corpus" / target)) out.push_back(e.path());
    for (auto& e : fs::directory_iterator(root / "regressions"))
        if (e.path().filename().string().rfind(target + "-", 0) == 0) out.push_back(e.path());
    return out;
}

// As the fuzz target does: built, then played with taps and the back key.
TEST(FuzzRegressions, SceneInputsArePlayedOrRefusedCleanly) {
    for (auto& p : inputs("scene")) {
        tqfuzz::Played r = tqfuzz::play_scene(slurp(p), std::string(TQ_SOURCE_DIR) + "/assets");
        if (!r.built) {
            EXPECT_NE(r.refusal.find("/Fuzz.json "), std::string::npos) << p << ": " << r.refusal;
        }
    }
}

TEST(FuzzRegressions, PrefsInputsAreReadOrRefusedCleanly) {
    for (auto& p : inputs("prefs")) {
        auto r = tq::parse_prefs(slurp(p), "prefs.json");
        if (r.ok()) {
            for (auto& [k, v] : r.value()) EXPECT_TRUE(tq::valid_pref_key(k)) << p;
        } else {
            EXPECT_EQ(r.error().message.rfind("prefs.json", 0), 0u) << p;
        }
    }
}

TEST(FuzzRegressions, RecordingInputsAreReadOrRefusedCleanly) {
    for (auto& p : inputs("recording")) {
        auto r = tq::parse_recording(slurp(p), "fuzz.rec");
        if (r.ok()) {
            for (auto& f : r.value().frames) EXPECT_GT(f.dt_ns, 0) << p;
        } else {
            EXPECT_EQ(r.error().message.rfind("fuzz.rec line ", 0), 0u) << p;
        }
    }
}

}  // namespace
