// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Sounds that levels 6 and 8 start with the level itself, whatever the
// player chooses: timed from the start hook (the scene's first frame).
#include "support/headless.hpp"

namespace {

struct Row {
    const char* scene;
    std::vector<std::string> choose;
    std::vector<std::pair<double, std::string>> sounds;  // from the start hook
};

TEST(StartSequences, PlayAtTheirTimesWithOrWithoutAChoice) {
    const std::vector<std::pair<double, std::string>> level6{
        {1, "steam"}, {1.5, "walk6"}, {3, "steam"}, {5, "steam"}, {7, "steam"}};
    const Row rows[] = {
        {"Level6", {}, level6},
        {"Level6", {"Wheel"}, level6},
        {"Level6", {"Tape"}, level6},
        {"Level8", {}, {{4, "camZoom"}}},
        {"Level8", {"Green"}, {{4, "camZoom"}}},
    };
    for (int fps : {60, 64}) {
        for (const Row& r : rows) {
            tq::RunOptions o = tqtest::headless_options(r.scene, fps);
            o.choose = r.choose;
            o.seconds = 9;
            tqtest::RunResult res = tqtest::run(o);
            std::string what = std::string(r.scene) + (r.choose.empty() ? "" : " " + r.choose[0]) + " @" +
                               std::to_string(fps);
            // The start hook runs on frame 1; ad time stands still, so count game time.
            auto first_frame = res.first({{"ev", "param"}, {"obj", "darkImg"}, {"param", "out"}});
            ASSERT_TRUE(first_frame) << what;
            double start = (*first_frame)["t"].get<double>();
            for (auto& [at, clip] : r.sounds) {
                bool found = false;
                for (auto& l : res.find({{"ev", "sound"}, {"clip", clip}, {"scene", r.scene}})) {
                    if (std::abs(l["t"].get<double>() - start - at) <= 1.0 / fps + 1e-6) found = true;
                }
                EXPECT_TRUE(found) << what << ": no " << clip << " at " << at << " s";
            }
        }
    }
}

}  // namespace
