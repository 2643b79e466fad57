// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Timed sequences: step 0 inside the start call, waits that land on the first
// frame at or after their time, interleaving, and death with the owner.
#include <string>
#include <vector>

#include "engine/registry.hpp"
#include "support/engine_fixture.hpp"

namespace {

using tq::Sequence;
using tq::wait;

struct Step {
    std::string name;
    std::int64_t at_ns;
};
std::vector<Step> g_steps;
int g_frames_destroyed = 0;

// Counts coroutine frames that were destroyed (by the end or by the owner's death).
struct FrameGuard {
    ~FrameGuard() { ++g_frames_destroyed; }
};

class Sequencer : public tq::Component {
    TQ_COMPONENT(Sequencer);

    void note(const std::string& s) { g_steps.push_back({s, engine().game_time_ns()}); }

    Sequence Waits(std::string tag, std::vector<double> waits) {
        FrameGuard guard;
        for (std::size_t i = 0; i < waits.size(); ++i) {
            note(tag + std::to_string(i));
            co_await wait(waits[i]);
        }
        note(tag + "end");
    }
    void Go() { start_sequence(Waits("s", {0.5, 1.0})); }
};

TQ_REGISTER_CLASS(Sequencer) { c.op("Go", &Sequencer::Go); }

struct SequenceTest : ::testing::Test {
    void SetUp() override {
        g_steps.clear();
        g_frames_destroyed = 0;
    }
    Sequencer* seq(tqtest::EngineFixture& f) { return static_cast<Sequencer*>(f.engine->find_component("Sequencer")); }
};

TEST_F(SequenceTest, StepZeroRunsInsideTheStartCall) {
    tqtest::EngineFixture f;
    f.start("EngineSequencer");
    f.frames(3);
    seq(f)->Go();
    ASSERT_EQ(g_steps.size(), 1u);
    EXPECT_EQ(g_steps[0].name, "s0");
}

TEST_F(SequenceTest, WaitsLandOnTheFirstFrameAtOrAfterTheirTime) {
    // At 64 fps a frame is exactly 1/64 s: 0.5 s is 32 frames on the dot.
    struct Row {
        int fps;
        std::int64_t step1, step2;  // expected ns from step 0
    };
    for (Row r : {Row{64, 500'000'000, 1'500'000'000}, Row{60, 30 * 16'666'667LL, 90 * 16'666'667LL},
                  Row{7, 4 * 142'857'143LL, 11 * 142'857'143LL}}) {
        g_steps.clear();
        tqtest::EngineFixture f;
        f.start("EngineSequencer");
        f.frames(1, r.fps);
        seq(f)->Go();
        f.frames(2 * r.fps, r.fps);
        ASSERT_EQ(g_steps.size(), 3u) << r.fps;
        EXPECT_EQ(g_steps[1].at_ns - g_steps[0].at_ns, r.step1) << r.fps << " fps";
        EXPECT_EQ(g_steps[2].at_ns - g_steps[0].at_ns, r.step2) << r.fps << " fps";
    }
}

TEST_F(SequenceTest, SeveralSequencesInterleaveEachAtItsOwnTimes) {
    tqtest::EngineFixture f;
    f.start("EngineSequencer");
    f.frames(1, 64);
    seq(f)->start_sequence(seq(f)->Waits("a", {0.25, 0.25, 0.25}));
    seq(f)->start_sequence(seq(f)->Waits("b", {0.5, 0.25}));
    f.frames(64, 64);
    std::vector<std::string> order;
    for (auto& s : g_steps) order.push_back(s.name);
    // Equal due times run in the order they were scheduled.
    EXPECT_EQ(order, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "bend", "aend"}));
    EXPECT_EQ(g_frames_destroyed, 2);
}

TEST_F(SequenceTest, DestroyingTheOwnerStopsTheSequenceForGood) {
    tqtest::EngineFixture f;
    f.start("EngineSequencer");
    f.frames(1);
    seq(f)->Go();
    f.seconds(0.6);
    ASSERT_EQ(g_steps.size(), 2u);
    f.engine->load_scene("EngineB");
    f.frames(1);
    EXPECT_EQ(g_frames_destroyed, 1) << "the coroutine frame goes with its owner";
    f.seconds(3);
    EXPECT_EQ(g_steps.size(), 2u);
    EXPECT_EQ(f.engine->pending_timers(), 0u);
}

TEST_F(SequenceTest, ASequenceCannotBeRewound) {
    tqtest::EngineFixture f;
    f.start("EngineSequencer");
    Sequence s = seq(f)->Waits("r", {1});
    tq::Status st = s.rewind();
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.message().find("not supported"), std::string::npos);
    EXPECT_TRUE(g_steps.empty()) << "made, not run";
}

}  // namespace
