// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The engine end to end through the command line: a test scene is played by
// the real binary, and its trace is read back line by line.
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/binary.hpp"

namespace {

// Runs the binary from a folder of its own; every path given is absolute.
tqtest::Exit run(const std::string& args) {
    // The string is split at whitespace and quotes have no meaning, so no argument, paths
    // included, may contain a space. "--fps 64" becomes two arguments, "--fps=64" stays one.
    std::vector<std::string> argv;
    std::istringstream in(args);
    for (std::string a; in >> a;) argv.push_back(a);
    return tqtest::run_tapquest(argv, tqtest::temp_dir());
}

// Expects one complete JSON value per line. The parser throws on anything else, a blank line
// included, which fails the calling test; a newline at the very end adds no element.
std::vector<nlohmann::json> lines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Holds an option and its value in one string, which works because each user splits its arguments
// at whitespace.
const std::string scenes = std::string("--scenes ") + TQ_SOURCE_DIR + "/tests/scenes";

TEST(CommandLine, ATestSceneIsPlayedAndTracedThroughTheBinary) {
    std::string trace = ::testing::TempDir() + "/tq-cli-trace.jsonl";
    tqtest::Exit r = run("--headless " + scenes + " --scene CliTour --fps 64 --choose Home --trace " + trace);
    ASSERT_EQ(r.status, 0);
    std::ifstream in(trace);
    std::stringstream ss;
    ss << in.rdbuf();
    auto trace_lines = lines(ss.str());
    ASSERT_FALSE(trace_lines.empty());
    // These four keys are required on each line whatever its event, so the checks below can index
    // them without looking first.
    for (auto& l : trace_lines) {
        ASSERT_TRUE(l.contains("frame") && l["frame"].is_number_integer()) << l.dump();
        ASSERT_TRUE(l.contains("t") && l["t"].is_number()) << l.dump();
        ASSERT_TRUE(l.contains("scene") && l["scene"].is_string()) << l.dump();
        ASSERT_TRUE(l.contains("ev") && l["ev"].is_string()) << l.dump();
    }
    // Ad events are left out, so the exact sequence below depends only on what the scenes do. The
    // two scene_start entries are CliTour and, after the load request, CliTourEnd.
    std::vector<std::string> evs;
    for (auto& l : trace_lines)
        if (l["ev"] != "ad" && l["ev"] != "ad_event") evs.push_back(l["ev"]);
    EXPECT_EQ(evs, (std::vector<std::string>{"scene_start", "tap", "load_request", "sound", "scene_start"}));
    EXPECT_EQ(trace_lines.front()["name"], "CliTour");
    EXPECT_EQ(trace_lines.back()["scene"], "CliTourEnd");
    // The run ends 0.5 s of game time after the scene that follows the tap starts.
    double start = 0;
    for (auto& l : trace_lines)
        if (l["ev"] == "scene_start" && l["name"] == "CliTourEnd") start = l["t"];
    // Without a matching line start keeps its 0, so this fails for a scene that never started as
    // well as for one that started at time 0.
    EXPECT_GT(start, 0.0);
}

TEST(CommandLine, ARefusedLoadEndsTheRunWithStatus2) {
    tqtest::Exit r = run("--headless " + scenes + " --scene CliTour --choose Restart");
    EXPECT_EQ(r.status, 2);
    // No --trace is given here: the JSON lines come from standard output, and the refusal must be
    // the last of them.
    auto l = lines(r.out);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back()["ev"], "log");
    EXPECT_EQ(l.back()["level"], "error");
    // A substring search, so the message may put a folder before the file name. The pointer leads
    // to the first component's "home" field.
    EXPECT_NE(l.back()["text"].get<std::string>().find("CliTourBroken.json /components/0/fields/home: expected text"),
              std::string::npos);
    EXPECT_EQ(l.back()["scene"], "CliTour") << "the current scene goes on until the end";
}

TEST(CommandLine, AnOptionsValueMayFollowAnEqualsSign) {
    std::string dir = tqtest::temp_dir("traces");
    tqtest::Exit spaced = run("--headless " + scenes + " --scene CliTour --fps 64 --choose Home --trace " + dir + "/spaced.jsonl");
    tqtest::Exit joined = run("--headless " + scenes + " --scene=CliTour --fps=64 --choose=Home --trace=" + dir + "/joined.jsonl");
    // The spaced run is the reference for the comparison, so the test stops here if it failed.
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_EQ(joined.status, 0) << joined.err;
    std::string trace = tqtest::read_file(dir + "/spaced.jsonl");
    // Makes sure the choice took effect; otherwise two traces that both lack the tap could still
    // compare equal. The search text has no spaces, so it relies on compact JSON.
    EXPECT_NE(trace.find("\"ev\":\"tap\""), std::string::npos);
    EXPECT_EQ(tqtest::read_file(dir + "/joined.jsonl"), trace);
}

TEST(CommandLine, HelpAndVersion) {
    tqtest::Exit help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    tqtest::Exit version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(version.out.rfind("tapquest ", 0), 0u);
    // One declaration of the options, so both executables list the same ones.
    tqtest::Exit core_help = tqtest::run_headless_binary({"--help"}, tqtest::temp_dir());
    EXPECT_EQ(core_help.status, 0);
    EXPECT_EQ(core_help.out.rfind("usage: tapquest-headless", 0), 0u) << core_help.out;
    // Compares from the heading to the end, since the usage lines above it name different
    // programs. If either text lacked the heading, substr would throw and fail the test.
    EXPECT_EQ(core_help.out.substr(core_help.out.find("Options:")), help.out.substr(help.out.find("Options:")));
}

// tapquest-headless is the same game as `tapquest --headless`: same trace,
// same output, same status, and it refuses what needs a window.
struct SameRun {
    // Serves as both the temporary folder's name and the test name's suffix, so it must be unique
    // and limited to characters GoogleTest accepts in names.
    const char* name;
    std::string args;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of SameRun;
// failures then show the command line instead of raw bytes.
void PrintTo(const SameRun& run, std::ostream* os) { *os << run.args; }

class HeadlessBinary : public ::testing::TestWithParam<SameRun> {};

TEST_P(HeadlessBinary, WritesWhatTheWindowBinaryWritesHeadless) {
    std::vector<std::string> argv;
    std::istringstream in(GetParam().args);
    for (std::string a; in >> a;) argv.push_back(a);
    std::string dir = tqtest::temp_dir(GetParam().name);
    // Only the trace file and the --headless switch differ between the two commands; the shared
    // arguments follow unchanged.
    std::vector<std::string> window_args{"--headless", "--trace", dir + "/window.jsonl"};
    std::vector<std::string> core_args{"--trace", dir + "/core.jsonl"};
    window_args.insert(window_args.end(), argv.begin(), argv.end());
    core_args.insert(core_args.end(), argv.begin(), argv.end());
    tqtest::Exit window = tqtest::run_tapquest(window_args, dir);
    tqtest::Exit core = tqtest::run_headless_binary(core_args, dir);
    EXPECT_EQ(core.status, window.status);
    EXPECT_EQ(core.out, window.out);
    EXPECT_EQ(core.err, window.err);
    std::string trace = tqtest::read_file(dir + "/core.jsonl");
    // Two empty traces would be equal too, so content is required first. This also holds for the
    // refused run.
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace, tqtest::read_file(dir + "/window.jsonl"));
}

// The last entry ends with a refused load, so a failing run's status and output are compared as
// well as successful ones.
INSTANTIATE_TEST_SUITE_P(
    Runs, HeadlessBinary,
    ::testing::Values(SameRun{"autoplay60", "--autoplay --fps 60"}, SameRun{"autoplay64", "--autoplay --fps 64"},
                      SameRun{"flaky", "--autoplay --fps 60 --ads flaky:0.5:7"},
                      SameRun{"refused", scenes + " --scene CliTour --choose Restart"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, TheHeadlessBinaryRefusesScreenshots) {
    std::string dir = tqtest::temp_dir();
    tqtest::Exit r = tqtest::run_headless_binary({"--screenshot", dir, "--at", "1"}, dir);
    EXPECT_EQ(r.status, 2);
    // The refusal must name the option on standard error, unlike a refused load, which is logged
    // as a JSON line on standard output.
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
}

}  // namespace
