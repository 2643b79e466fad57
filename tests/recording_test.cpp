// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Recordings: what the writer puts in a file reads back as the same session;
// a recorded session, fed with a front end's input between frames, replays
// headless into the very same trace; a replay that leaves its trace is
// stopped and reported; files that do not fit are refused whole.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo

#include "session/recording.hpp"
#include "session/session.hpp"
#include "support/binary.hpp"
#include "support/headless.hpp"

namespace {

using namespace tq;
using tqtest::read_file;
using tqtest::temp_dir;
using tqtest::write_file;

RecordedInput tap(float x, float y) {
    RecordedInput in{RecordedInput::Kind::tap};
    in.point = Vec2{x, y};
    return in;
}

TEST(RecordingFormat, WhatIsWrittenReadsBackAsTheSameSession) {
    std::string text;
    Recorder r([&](std::string_view line) {
        text += line;
        return true;
    });
    RecordingStart s;
    s.version = "9.9";
    s.front_end = "window";
    s.scene = "Menu";
    s.choose = {"Play"};
    s.back_at = {1.5};
    s.dev = true;
    s.prefs = {{"Group1", 3}, {"Muted", 1}};
    s.ads.fill = AdFillPolicy{AdFillPolicy::Mode::flaky, 0.25, 7};
    s.ads.load_latency = 0.5;
    ASSERT_TRUE(r.begin(s));
    ASSERT_TRUE(r.frame(16'666'667));
    r.add_input(tap(540.03f, 1210.5f));  // kept to 1/16 pixel
    r.add_input(RecordedInput{RecordedInput::Kind::back});
    RecordedInput mute{RecordedInput::Kind::mute};
    mute.on = true;
    r.add_input(mute);
    r.add_input(RecordedInput{RecordedInput::Kind::close_ad});
    r.add_input(RecordedInput{RecordedInput::Kind::background});
    r.add_input(RecordedInput{RecordedInput::Kind::foreground});
    RecordedInput size{RecordedInput::Kind::window_size};
    size.width = 540;
    size.height = 960;
    r.add_input(size);
    ASSERT_TRUE(r.frame(17'000'001));
    ASSERT_TRUE(r.end());

    Result<Recording> rec = parse_recording(text, "t.rec");
    ASSERT_TRUE(rec) << rec.error().message << "\n" << text;
    const Recording& g = rec.value();
    EXPECT_EQ(g.start.version, "9.9");
    EXPECT_EQ(g.start.front_end, "window");
    EXPECT_EQ(g.start.scene, "Menu");
    EXPECT_EQ(g.start.choose, s.choose);
    EXPECT_EQ(g.start.back_at, s.back_at);
    EXPECT_TRUE(g.start.dev);
    EXPECT_FALSE(g.start.seconds);
    EXPECT_EQ(g.start.prefs, s.prefs);
    EXPECT_EQ(g.start.ads.fill.mode, AdFillPolicy::Mode::flaky);
    EXPECT_EQ(g.start.ads.fill.seed, 7u);
    EXPECT_EQ(g.start.ads.fill.fail_probability, 0.25);
    EXPECT_EQ(g.start.ads.load_latency, 0.5);
    EXPECT_TRUE(g.ended);
    EXPECT_FALSE(g.cut_line);
    ASSERT_EQ(g.frames.size(), 2u);
    EXPECT_EQ(g.frames[0].dt_ns, 16'666'667);
    EXPECT_TRUE(g.frames[0].inputs.empty());
    EXPECT_EQ(g.frames[1].dt_ns, 17'000'001);
    ASSERT_EQ(g.frames[1].inputs.size(), 7u);
    EXPECT_EQ(g.frames[1].inputs[0].point.x, 540.0f);
    EXPECT_EQ(g.frames[1].inputs[0].point.y, 1210.5f);
    EXPECT_TRUE(g.frames[1].inputs[2].on);
    EXPECT_EQ(g.frames[1].inputs[6].width, 540);
    EXPECT_EQ(g.frames[1].inputs[6].height, 960);
    // The frame without input is a bare number: one short line per frame.
    EXPECT_NE(text.find("\n16666667\n"), std::string::npos) << text;
}

TEST(RecordingFormat, KeysAndPadsReadBackAsTheyWereWritten) {
    std::string text;
    Recorder r([&](std::string_view line) {
        text += line;
        return true;
    });
    RecordingStart s;
    s.front_end = "window";
    s.scene = "Menu";
    ASSERT_TRUE(r.begin(s));
    RecordedInput move{RecordedInput::Kind::focus};
    move.move = FocusMove::left;
    RecordedInput to{RecordedInput::Kind::focus_to};
    to.index = 3;
    RecordedInput choice{RecordedInput::Kind::choice};
    choice.index = 2;
    for (const RecordedInput& in : {move, to, RecordedInput{RecordedInput::Kind::press}, choice}) r.add_input(in);
    ASSERT_TRUE(r.frame(16'666'667));
    ASSERT_TRUE(r.end());
    EXPECT_NE(text.find("[16666667,[\"focus\",\"left\"],[\"focus\",3],[\"press\"],[\"choice\",2]]"), std::string::npos)
        << text;
    Result<Recording> rec = parse_recording(text, "t.rec");
    ASSERT_TRUE(rec) << rec.error().message;
    const auto& ins = rec.value().frames.at(0).inputs;
    ASSERT_EQ(ins.size(), 4u);
    EXPECT_EQ(ins[0].kind, RecordedInput::Kind::focus);
    EXPECT_EQ(ins[0].move, FocusMove::left);
    EXPECT_EQ(ins[1].kind, RecordedInput::Kind::focus_to);
    EXPECT_EQ(ins[1].index, 3);
    EXPECT_EQ(ins[2].kind, RecordedInput::Kind::press);
    EXPECT_EQ(ins[3].kind, RecordedInput::Kind::choice);
    EXPECT_EQ(ins[3].index, 2);
    EXPECT_EQ(describe_input(ins[0]), "focus \"left\"");
}

// The point a tap at the centre of the first shown, enabled button bound to
// `op` would use, found by asking the engine's own hit test.
// Where a tap reaches the button bound to `op`, on the screen the engine shows.
std::optional<Vec2> button_point(Engine& e, const std::string& op) {
    const tq::DesignRect& v = e.layout().visible;
    for (float y = std::ceil(v.y0) + 8; y < v.y1; y += 16)
        for (float x = std::ceil(v.x0) + 8; x < v.x1; x += 16)
            if (SceneObject* o = e.button_at(Vec2{x, y}); o && o->button->op == op) return Vec2{x, y};
    return std::nullopt;
}

// The lines of a trace up to and with frame `last`.
std::string trace_up_to(const std::string& trace, std::size_t last) {
    std::string out;
    for (std::size_t pos = 0; pos < trace.size();) {
        const std::size_t nl = trace.find('\n', pos);
        const std::string line = trace.substr(pos, nl + 1 - pos);
        if (nlohmann::json::parse(line)["frame"].get<std::size_t>() > last) break;
        out += line;
        pos = nl + 1;
    }
    return out;
}

struct Played {
    std::string recording, trace;
};

// The screen a session is played on: its size and safe-area insets.
struct Screen {
    const char* name;
    int w, h;
    tq::Insets insets;
};

// A session as a front end plays it: frames of uneven length, and between
// them taps on buttons, the back key, the mute switch and a resize.
Played play_with_live_input(const std::string& dir, const Screen& screen = {"540x960", 540, 960, {}}) {
    RunOptions o = tqtest::headless_options("Boot");
    o.record_trace = false;
    o.mode = RunOptions::Mode::window;  // window rules: no time limit
    o.prefs_path = dir + "/prefs.json";
    o.record_path = dir + "/live.rec";
    o.trace_path = dir + "/live.jsonl";
    o.game_version = "test";
    {
        Session s;
        EXPECT_TRUE(s.open(o, nullptr, false));
        std::vector<std::string> plan{"Home", "Level1", "Bomb"};
        std::size_t next = 0;
        std::int64_t frame = 0;
        bool backed = false;
        for (; frame < 3000; ++frame) {
            if (frame == 5) s.set_window_size(screen.w, screen.h, screen.insets);
            if (frame == 7) s.set_muted(true);
            // The player closes the full-screen ad as soon as it can be closed.
            if (const auto& ad = s.ads().current_ad(); ad && ad->shown_for > 2.2) s.close_ad();
            if (frame % 20 == 19 && next < plan.size() && !s.ads().current_ad()) {
                if (auto p = button_point(s.engine(), plan[next])) {
                    s.tap_at(*p);
                    ++next;
                }
            }
            if (next == plan.size() && !backed && frame % 50 == 0) {
                s.press_back();
                backed = true;
            }
            if (!s.frame(16'000'000 + (frame % 7) * 123'457)) break;
        }
        EXPECT_EQ(next, plan.size()) << "the buttons were not found";
    }
    return Played{read_file(o.record_path.value()), read_file(o.trace_path.value())};
}

void replays_byte_for_byte(const Screen& screen) {
    const std::string dir = temp_dir(std::to_string(screen.w) + "x" + std::to_string(screen.h));
    Played live = play_with_live_input(dir, screen);
    ASSERT_NE(live.trace.find("\"ev\":\"tap\""), std::string::npos);
    ASSERT_NE(live.trace.find("\"ev\":\"back\""), std::string::npos);
    ASSERT_NE(live.trace.find("\"ev\":\"tap\",\"obj\":\"btnBomb"), std::string::npos) << "the level's choice";
    ASSERT_NE(live.recording.find("[\"tap\","), std::string::npos);
    ASSERT_NE(live.recording.find("[\"close\"]"), std::string::npos);

    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/live.rec";
    r.trace_path = dir + "/replay.jsonl";
    r.record_path = dir + "/again.rec";  // recording a replay gives the same frames
    r.game_version = "test";
    ASSERT_EQ(run_headless(r), 0);
    EXPECT_EQ(read_file(dir + "/replay.jsonl"), live.trace);
    auto frames_of = [](const std::string& rec) { return rec.substr(rec.find('\n', rec.find('\n') + 1)); };
    EXPECT_EQ(frames_of(read_file(dir + "/again.rec")), frames_of(live.recording));

    // The player's preferences file is never touched by a replay, and the
    // store the replay starts from is the recorded one.
    Result<RecordingFile> rec = RecordingFile::open(dir + "/live.rec");
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec.value().summary().ended);
    if (screen.insets.top) {
        EXPECT_NE(live.recording.find("[\"size\",390,844,47,0,34,0]"), std::string::npos);
    }
    // On a screen much taller than the design, the level's choice is kept to
    // the bottom, further than its own height: the same recording told of a
    // 9:16 screen taps beside it.
    if (tq::Letterbox::fit(screen.w, screen.h, screen.insets).layout().bottom_shift > 200) {
        std::string moved = live.recording;
        const std::string size = "[\"size\"," + std::to_string(screen.w) + "," + std::to_string(screen.h);
        const std::size_t at = moved.find(size);
        ASSERT_NE(at, std::string::npos);
        moved.replace(at, moved.find(']', at) + 1 - at, "[\"size\",540,960]");
        write_file(dir + "/moved.rec", moved);
        r.replay_path = dir + "/moved.rec";
        r.record_path.reset();
        r.trace_path = dir + "/moved.jsonl";
        run_headless(r);
        EXPECT_NE(read_file(dir + "/moved.jsonl"), live.trace);
    }
}

TEST(Replay, ALiveSessionReplaysHeadlessIntoTheSameTraceByteForByte) {
    // Also on screens whose anchored buttons sit elsewhere: the Home tile of
    // a 9:21 phone is above the design screen, so the replay must place it
    // as the recorded screen did to tap it.
    for (const Screen& screen :
         {Screen{"540x960", 540, 960, {}}, Screen{"390x844 notched", 390, 844, {47, 0, 34, 0}},
          Screen{"1080x2520", 1080, 2520, {}}, Screen{"1024x768", 1024, 768, {}}}) {
        SCOPED_TRACE(screen.name);
        replays_byte_for_byte(screen);
    }
}

TEST(Replay, UntilStopsAtTheFrameAndExpectReportsTheFirstDifference) {
    const std::string dir = temp_dir();
    Played live = play_with_live_input(dir);
    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/live.rec";
    r.trace_path = dir + "/until.jsonl";
    r.until_frame = 200;
    ASSERT_EQ(run_headless(r), 0);
    const std::string until = read_file(dir + "/until.jsonl");
    EXPECT_EQ(trace_up_to(until, 1'000'000), trace_up_to(live.trace, 200));

    // The same trace with one line changed: the replay stops there.
    std::string changed = live.trace;
    const auto at = changed.find("\"ev\":\"tap\"");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 10, "\"ev\":\"pat\"");
    write_file(dir + "/changed.jsonl", changed);
    r.until_frame.reset();
    r.trace_path = dir + "/checked.jsonl";
    r.expect_path = dir + "/changed.jsonl";
    testing::internal::CaptureStderr();
    const int status = run_headless(r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    const std::string line_start = changed.substr(changed.rfind('\n', at) + 1);
    const std::string expected_line = line_start.substr(0, line_start.find('\n'));
    EXPECT_NE(err.find("differs from " + dir + "/changed.jsonl at frame "), std::string::npos) << err;
    EXPECT_NE(err.find("expected: " + expected_line), std::string::npos) << err;
    EXPECT_NE(err.find("replayed: " + expected_line.substr(0, expected_line.find("pat")) + "tap"), std::string::npos)
        << err;
    EXPECT_NE(err.find("last inputs: [frame "), std::string::npos) << err;
    EXPECT_NE(err.find(": tap "), std::string::npos) << err;
    // Stopped there: nothing after the differing line was run.
    const std::string checked = read_file(dir + "/checked.jsonl");
    EXPECT_LT(checked.size(), live.trace.size() / 2 + at);
    EXPECT_EQ(checked.back(), '\n');

    // Against its own trace, the replay passes.
    r.expect_path = dir + "/live.jsonl";
    EXPECT_EQ(run_headless(r), 0);
}

TEST(Replay, ALastLineCutShortReplaysUpToTheLastWholeFrame) {
    const std::string dir = temp_dir();
    Played live = play_with_live_input(dir);
    // Cut in the middle of a frame's line, as a killed writer leaves it.
    std::string text = live.recording;
    std::size_t cut = 0;
    for (int line = 0; line < 392; ++line) cut = text.find('\n', cut) + 1;  // frame 390 is whole
    text.resize(cut + 3);
    write_file(dir + "/cut.rec", text);
    Result<RecordingFile> rec = RecordingFile::open(dir + "/cut.rec");
    ASSERT_TRUE(rec) << rec.error().message;
    const std::size_t whole = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 2;
    EXPECT_EQ(rec.value().summary().frame_count, whole);
    ASSERT_TRUE(rec.value().summary().cut_line);
    EXPECT_EQ(*rec.value().summary().cut_line, whole + 3);

    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/cut.rec";
    r.trace_path = dir + "/cut.jsonl";
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_headless(r), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cut.rec line " + std::to_string(whole + 3) + " is cut short"), std::string::npos) << err;
    EXPECT_NE(err.find("replayed up to frame " + std::to_string(whole)), std::string::npos) << err;
    // Its trace is the live one up to that frame.
    const std::string replayed = read_file(dir + "/cut.jsonl");
    const std::string live_prefix = trace_up_to(live.trace, whole);
    ASSERT_LT(live_prefix.size(), live.trace.size());
    EXPECT_EQ(trace_up_to(replayed, 1'000'000), live_prefix);
}


// A file that does not fit is refused with one line naming the file, the
// line and the fault, exit status 2, and nothing run (no trace written).
struct BadFile {
    const char* name;
    std::string text;  // after the header and start lines unless `whole`
    std::size_t line;
    const char* fault;
    bool whole = false;
};

const std::string header = "{\"format\":\"tapquest-recording\",\"version\":1}\n";
std::string start_line(const std::string& scene = "Boot", const std::string& options = "{}") {
    return "{\"game\":\"tapquest\",\"version\":\"0.1.0\",\"front_end\":\"window\",\"scene\":\"" + scene +
           "\",\"options\":" + options + ",\"prefs\":{\"Muted\":1},\"ads\":{\"mode\":\"fill\"}}\n";
}

class BadRecording : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadRecording, IsRefusedWholeNamingFileLineAndFault) {
    const BadFile& c = GetParam();
    const std::string dir = temp_dir(c.name);
    write_file(dir + "/bad.rec", c.whole ? c.text : header + start_line() + c.text);
    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/bad.rec";
    r.trace_path = dir + "/trace.jsonl";
    testing::internal::CaptureStderr();
    const int status = run_headless(r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    // A fault of a value in the line names its JSON pointer there.
    const std::string want =
        "tapquest: " + dir + "/bad.rec line " + std::to_string(c.line) + (c.fault[0] == '/' ? " " : ": ") + c.fault;
    EXPECT_EQ(err.substr(0, want.size()), want) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/trace.jsonl")) << "something ran";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadRecording,
    ::testing::Values(
        BadFile{"OtherFormat", "{\"format\":\"movie\",\"version\":1}\n" + start_line(), 1,
                "not a Tapquest recording (format \"movie\")", true},
        BadFile{"OtherVersion", "{\"format\":\"tapquest-recording\",\"version\":2}\n" + start_line(), 1,
                "recording format version 2; this build reads version 1", true},
        BadFile{"ATrace", "{\"frame\":0,\"t\":0.0,\"scene\":\"Boot\",\"ev\":\"scene_start\"}\n", 1,
                "not a Tapquest recording (no format header)", true},
        BadFile{"Empty", "", 1, "empty file", true},
        BadFile{"CutHeader", header.substr(0, 20), 1, "cut short before the first frame", true},
        BadFile{"DamagedLine", "16666667\n[16666667,[\"tap\",5\n16666667\n", 4, "damaged line (not JSON)"},
        BadFile{"EmptyLine", "16666667\n\n16666667\n", 4, "empty line"},
        BadFile{"ZeroDuration", "16666667\n0\n", 4, "frame duration is not a positive whole number"},
        BadFile{"NegativeDuration", "-16666667\n", 3, "frame duration is not a positive whole number"},
        BadFile{"FractionalDuration", "[16666667.5,[\"back\"]]\n", 3, "/0: frame duration is not a positive whole number"},
        BadFile{"TextDuration", "[\"16666667\"]\n", 3, "/0: frame duration is not a positive whole number"},
        BadFile{"HugeDuration", "99999999999999\n", 3, "frame duration is not a positive whole number"},
        BadFile{"TapOffTheRight", "[1,[\"tap\",2160,5]]\n", 3,
                "/1: tap at 2160, 5 is outside the reach of any screen (x -1080 to 2160, y -1920 to 3840)"},
        BadFile{"TapAbove", "[1,[\"tap\",5,-1920.5]]\n", 3, "/1: tap at 5, -1920.5 is outside the reach of any screen"},
        BadFile{"UnknownInput", "[1,[\"jump\"]]\n", 3, "/1: unknown input \"jump\""},
        BadFile{"SizeWithSomeInsets", "[1,[\"size\",390,844,47]]\n", 3,
                "/1: input \"size\" takes a width and a height, and then perhaps the four safe-area insets"},
        BadFile{"NegativeInset", "[1,[\"size\",390,844,47,0,-1,0]]\n", 3,
                "/1: a safe-area inset is not a whole number from 0 to 100000"},
        BadFile{"FocusSideways", "[1,[\"focus\",\"sideways\"]]\n", 3,
                "/1: focus move is not next, previous, up, down, left or right"},
        BadFile{"FocusNegative", "[1,[\"focus\",-1]]\n", 3, "/1: focus is not a move or a whole number from 0 to 999"},
        BadFile{"ChoiceFive", "[1,[\"choice\",5]]\n", 3, "/1: choice is not a whole number from 1 to 4"},
        BadFile{"PressWithAValue", "[1,[\"press\",1]]\n", 3, "/1: input \"press\" takes 0 values"},
        BadFile{"UnknownOption", header + start_line("Boot", "{\"turbo\":true}"), 2, "/options/turbo: unknown key \"turbo\"", true},
        BadFile{"UnknownScene", header + start_line("NoSuchScene") + "1\n", 2, "unknown scene \"NoSuchScene\"", true},
        BadFile{"BadSceneName", header + start_line("../etc") + "1\n", 2, "/scene: bad scene name \"../etc\"", true},
        BadFile{"FrameAfterEnd", "1\n{\"end\":1}\n1\n", 5, "text after the end line"},
        BadFile{"WrongEndCount", "1\n{\"end\":2}\n", 4, "the end line counts 2 frames, the file holds 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(ReplayBinary, ARefusedRecordingRunsNothing) {
    // The same refusal through the executables' command line: one line, exit 2, no trace.
    const std::string dir = tqtest::temp_dir();
    tqtest::write_file(dir + "/bad.rec", header + start_line() + "16666667\n[1,[\"tap\",3000,5]]\n16666667\n");
    tqtest::Exit e = tqtest::run_headless_binary({"--replay", "bad.rec"}, dir);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.err, "tapquest: bad.rec line 4 /1: tap at 3000, 5 is outside the reach of any screen (x -1080 to 2160, y -1920 to 3840)\n");
    EXPECT_EQ(e.out, "");
}

}  // namespace

namespace {

using namespace tq;

TEST(Replay, ExpectFailsWhenTheRecordingEndsBeforeUntil) {
    // --until past the recording's end: the expected trace's lines after the
    // last replayed frame are missing, and the check says which came first.
    const std::string dir = tqtest::temp_dir();
    Played live = play_with_live_input(dir);
    std::string text = live.recording;
    std::size_t cut = 0;
    for (int line = 0; line < 202; ++line) cut = text.find('\n', cut) + 1;  // 200 whole frames, no end line
    text.resize(cut);
    tqtest::write_file(dir + "/short.rec", text);
    tqtest::write_file(dir + "/live.jsonl", live.trace);
    RunOptions r = tqtest::headless_options("Boot");
    r.record_trace = false;
    r.replay_path = dir + "/short.rec";
    r.trace_path = dir + "/short.jsonl";
    r.expect_path = dir + "/live.jsonl";
    r.until_frame = 1'000'000;
    testing::internal::CaptureStderr();
    const int status = run_headless(r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << err;
    const std::string replayed = trace_up_to(live.trace, 200);
    const std::size_t n = static_cast<std::size_t>(std::count(replayed.begin(), replayed.end(), '\n'));
    const std::string missing = live.trace.substr(replayed.size(), live.trace.find('\n', replayed.size()) - replayed.size());
    EXPECT_NE(err.find("trace line " + std::to_string(n + 1) + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("expected: " + missing + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("the replay ended after frame 200, before --until 1000000"), std::string::npos) << err;

    // Stopped at --until on purpose, the rest of the trace is not wanted.
    r.until_frame = 150;
    EXPECT_EQ(run_headless(r), 0);
}

// A recording that is not a file is refused at once, naming what it is:
// nothing waits for a FIFO's other end.
struct NotAFile {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class NotAFileRecording : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileRecording, IsRefusedWithoutWaiting) {
    const std::string dir = tqtest::temp_dir(GetParam().name);
    ASSERT_EQ(::mkfifo((dir + "/pipe.rec").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder.rec");
    tqtest::Exit e = tqtest::run_headless_binary(GetParam().args, dir);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.err, std::string("tapquest: ") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileRecording,
    ::testing::Values(
        NotAFile{"ReplayFifo", {"--replay", "pipe.rec"},
                 "--replay: pipe.rec is not a regular file (a FIFO, a device or a socket)"},
        NotAFile{"ReplayFolder", {"--replay", "folder.rec"}, "--replay: folder.rec is a folder, not a recording"},
        NotAFile{"RecordFifo", {"--autoplay", "--trace", "t.jsonl", "--record", "pipe.rec"},
                 "--record: pipe.rec is not a regular file (a FIFO, a device or a socket)"},
        NotAFile{"RecordFolder", {"--autoplay", "--trace", "t.jsonl", "--record", "folder.rec"},
                 "--record: folder.rec is a folder, not a file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayBinary, ARecordingCutByAFullDiskExitsTwoAndReplaysUpToTheCut) {
    // The disk fills after 48 KiB: the run stops there with 2, and what was
    // written replays up to its last whole frame.
    const std::string dir = tqtest::temp_dir();
    tqtest::Exit e = tqtest::run_headless_binary({"--autoplay", "--trace", "t.jsonl", "--record", "r.rec"}, dir,
                                                 rlim_t{48} << 10);
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("tapquest: --record: cannot write r.rec: File too large: it holds the first "),
              std::string::npos)
        << e.err;
    const std::string rec = tqtest::read_file(dir + "/r.rec");
    EXPECT_GT(rec.size(), std::size_t{40} << 10);
    EXPECT_LE(rec.size(), std::size_t{48} << 10);
    tqtest::Exit again = tqtest::run_headless_binary({"--replay", "r.rec", "--trace", "again.jsonl"}, dir);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("replayed"), std::string::npos) << again.err;
}

TEST(ReplayBinary, ALongRecordingIsReplayedWithinASmallMemory) {
    // 256 MiB of frames, now and then one with 10,000 inputs: read as a
    // stream, the replay holds a few lines at a time, whatever the file's
    // length. (The autoplay it starts with ends the run long before the
    // last frame, but every line is read and checked first.)
    const std::string dir = tqtest::temp_dir();
    const std::string path = dir + "/long.rec";
    {
        std::ofstream out(path, std::ios::binary);
        out << "{\"format\":\"tapquest-recording\",\"version\":1}\n"
               "{\"game\":\"tapquest\",\"front_end\":\"headless\",\"scene\":\"Boot\","
               "\"options\":{\"autoplay\":true,\"seconds\":600}}\n";
        std::string busy = "[16666667";
        for (int i = 0; i < 10'000; ++i) busy += ",[\"size\",540,960]";
        busy += "]\n";
        std::string quiet;
        for (int i = 0; i < 100'000; ++i) quiet += "16666667\n";
        std::size_t written = 0;
        std::size_t frames = 0;
        while (written < std::size_t{256} << 20) {
            out << busy << quiet;
            written += busy.size() + quiet.size();
            frames += 100'001;
        }
        out << "{\"end\":" << frames << "}\n";
    }
    // The sanitizer build keeps freed memory aside for a while (its
    // quarantine), which is none of the game's: measured without it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string keep = asan ? asan : "";
    ::setenv("ASAN_OPTIONS", (keep + (keep.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
    // Run under /usr/bin/time, whose own small image is what the game is
    // forked from: a child forked from this test process would count the
    // test's memory, resident before its exec, as its own.
    tqtest::Exit e = tqtest::run_binary("/usr/bin/time", {"-f", "%M", "-o", "rss.txt", TQ_HEADLESS_BINARY, "--replay",
                                                          "long.rec", "--trace", "t.jsonl"},
                                        dir);
    e.max_rss_kb = std::atol(tqtest::read_file(dir + "/rss.txt").c_str());
    if (asan) {
        ::setenv("ASAN_OPTIONS", keep.c_str(), 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
    const auto size = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_GE(size, std::uintmax_t{256} << 20);
    EXPECT_GT(e.max_rss_kb, 0) << "no memory measured";
    EXPECT_LT(e.max_rss_kb, 64 * 1024) << "max RSS " << e.max_rss_kb << " KiB for a " << (size >> 20) << " MiB recording";
    RecordProperty("max_rss_kb", std::to_string(e.max_rss_kb));
}

}  // namespace

namespace {

TEST(RecordingFileStream, AFileCutUnderTheReplayStopsItNamingTheLine) {
    // Checked whole when opened, then cut in place (by another program):
    // the frames are read again from the file, so the cut shows, and says where.
    const std::string dir = tqtest::temp_dir();
    std::string text = header + start_line();
    for (int i = 0; i < 100; ++i) text += "16666667\n";
    tqtest::write_file(dir + "/r.rec", text);
    tq::Result<tq::RecordingFile> rec = tq::RecordingFile::open(dir + "/r.rec");
    ASSERT_TRUE(rec) << rec.error().message;
    EXPECT_EQ(rec.value().summary().frame_count, 100u);
    std::filesystem::resize_file(dir + "/r.rec", text.size() - 50 * 9);
    tq::RecordedFrame f;
    std::size_t n = 0;
    while (rec.value().next(f)) ++n;
    EXPECT_EQ(n, 50u);
    EXPECT_EQ(rec.value().error(), dir + "/r.rec line 53: changed since the replay began (cut short)");
}

}  // namespace
