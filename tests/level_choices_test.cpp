// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Every choice of every level, played headless at 60 and 64 frames per
// second, against the expected events in tests/levels/<Scene>.json: what
// happens, and when, counted from each tap.
//
// Fixture format:
//   {"scene": "Level2",
//    "indicator": "dots",                 // object carrying the indicator controller
//    "runs": [{"choose": ["Office"],
//              "wins": true,              // only winning runs touch the indicator
//              "expect": [{"tap": 0, "at": 0.0, "ev": "hide", "obj": "btnPanel"}, ...],
//              "sounds": [[0, "buttonClick"], [1.5, "explosion"]]}]}
// "expect" entries match the first later line with the same fields, within
// one frame of tap time + "at". "sounds" lists every sound of the visit
// after the first tap, in order, with its time from that tap.
#include <filesystem>
#include <fstream>

#include "support/headless.hpp"

namespace {

using tqtest::Line;
namespace fs = std::filesystem;

struct Case {
    std::string file;
    nlohmann::json fixture;
    std::size_t run;
    int fps;
};

std::vector<Case> all_cases() {
    std::vector<Case> out;
    fs::path dir = fs::path(TQ_SOURCE_DIR) / "tests" / "levels";
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& p : files) {
        std::ifstream in(p);
        nlohmann::json f = nlohmann::json::parse(in);
        for (std::size_t r = 0; r < f["runs"].size(); ++r)
            for (int fps : {60, 64}) out.push_back(Case{p.filename().string(), f, r, fps});
    }
    return out;
}

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.file << " run " << c.run << " @" << c.fps << "fps";
}

class LevelChoices : public ::testing::TestWithParam<Case> {};

TEST_P(LevelChoices, EventsLandAtTheirTimesFromTheTap) {
    const Case& c = GetParam();
    const nlohmann::json& run = c.fixture["runs"][c.run];
    tq::RunOptions o = tqtest::headless_options(c.fixture["scene"].get<std::string>(), c.fps);
    for (auto& ch : run["choose"]) o.choose.push_back(ch.get<std::string>());
    o.seconds = 120;
    tqtest::RunResult r = tqtest::run(o);
    if (r.exit_status != 0) {
        // A level whose next scene is not there yet ends on that refusal.
        EXPECT_NE(r.failure.find("no scene named"), std::string::npos) << r.failure;
    }
    std::vector<std::size_t> tap_lines;
    for (std::size_t i = 0; i < r.lines.size(); ++i)
        if (r.lines[i]["ev"] == "tap") tap_lines.push_back(i);
    ASSERT_EQ(tap_lines.size(), run["choose"].size()) << "not every choice was tapped";

    const double frame = 1.0 / c.fps + 1e-6;
    std::vector<bool> used(r.lines.size(), false);
    for (const auto& e : run["expect"]) {
        std::size_t tap = e.value("tap", 0);
        ASSERT_LT(tap, tap_lines.size());
        double t0 = r.lines[tap_lines[tap]]["t"].get<double>();
        double want = t0 + e["at"].get<double>();
        bool found = false;
        for (std::size_t i = tap_lines[tap]; i < r.lines.size() && !found; ++i) {
            const Line& l = r.lines[i];
            if (used[i]) continue;
            bool match = true;
            for (auto& [k, v] : e.items()) {
                if (k == "tap" || k == "at") continue;
                if (!l.contains(k) || nlohmann::json(l[k]) != v) match = false;
            }
            if (!match) continue;
            double t = l["t"].get<double>();
            EXPECT_NEAR(t, want, frame) << c.file << " run " << c.run << " @" << c.fps << "fps: " << e.dump();
            used[i] = true;
            found = true;
        }
        EXPECT_TRUE(found) << c.file << " run " << c.run << " @" << c.fps << "fps: no line for " << e.dump();
    }

    // Sounds of the visit after the first tap, in order.
    if (run.contains("sounds")) {
        double t0 = r.lines[tap_lines[0]]["t"].get<double>();
        std::vector<std::pair<double, std::string>> got;
        for (std::size_t i = tap_lines[0]; i < r.lines.size(); ++i) {
            const Line& l = r.lines[i];
            if (l["ev"] == "scene_start") break;
            if (l["ev"] == "sound") got.emplace_back(l["t"].get<double>() - t0, l["clip"].get<std::string>());
        }
        const auto& want = run["sounds"];
        ASSERT_EQ(got.size(), want.size()) << c.file << " run " << c.run << ": sounds differ";
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].second, want[i][1].get<std::string>()) << c.file << " sound " << i;
            EXPECT_NEAR(got[i].first, want[i][0].get<double>(), frame) << c.file << " sound " << i;
        }
    }

    // Only winning sequences touch the indicator.
    if (c.fixture.contains("indicator")) {
        std::string dots = c.fixture["indicator"];
        bool touched = false;
        for (std::size_t i = tap_lines[0]; i < r.lines.size(); ++i) {
            const Line& l = r.lines[i];
            if (l["ev"] == "scene_start") break;
            if (l["ev"] == "param" && l["obj"] == dots) touched = true;
        }
        EXPECT_EQ(touched, run.value("wins", false)) << c.file << " run " << c.run;
    }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string s = info.param.fixture["scene"].get<std::string>();
    for (auto& ch : info.param.fixture["runs"][info.param.run]["choose"]) s += "_" + ch.get<std::string>();
    return s + "_" + std::to_string(info.param.fps) + "fps";
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelChoices, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
