// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The simulated ad network: fill policies, latency on its real-time clock,
// full-screen ads that suspend the game, handler lifetimes and the trace.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adnet/simulated_network.hpp"
#include "services/trace.hpp"

namespace tq {
namespace {

using Json = nlohmann::ordered_json;

// An owner is nothing but a lifetime. The int is never read; a handler registered with this
// pointer stays live while some shared_ptr to it exists, so a test ends a handler by resetting the
// pointer or letting it go out of scope.
std::shared_ptr<const void> make_owner() { return std::make_shared<int>(0); }

// A network with a recording trace and a log of suspend calls.
class AdNetworkTest : public ::testing::Test {
protected:
    // delivered() and the trace tests read trace.recorded(), so recording has to be on before the
    // first network is made.
    void SetUp() override { trace.set_recording(true); }

    // Replaces the network of the previous call, and its registered handlers go with it. The trace
    // and the suspend log belong to the fixture and carry over, so a test that calls this in a
    // loop takes a fresh reference each time and clears `suspends` itself.
    SimulatedAdNetwork& make(SimulatedAdSettings s = {}) {
        net = std::make_unique<SimulatedAdNetwork>(s, &trace, [this](bool on) { suspends.push_back(on); });
        return *net;
    }
    // The same for a network that differs from the defaults in its fill policy alone. The check is
    // an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a reference.
    SimulatedAdNetwork& make(std::string_view policy) {
        SimulatedAdSettings s;
        auto p = parse_ad_fill_policy(policy);
        EXPECT_TRUE(p.ok()) << policy;
        s.fill = p.value();
        return make(s);
    }

    // Delivered events, as "event:unit", since the previous call.
    std::vector<std::string> delivered() {
        std::vector<std::string> out;
        // Starts at the first line not yet looked at, so an event is reported by one call of
        // delivered() and not by the next.
        for (std::size_t i = seen_; i < trace.recorded().size(); ++i) {
            const Json& line = trace.recorded()[i];
            // Calls into the network are traced as "ad" and other lines may be mixed in; this
            // keeps just the lines written when an event is delivered.
            if (line["ev"] != "ad_event") continue;
            std::string s = line["event"].get<std::string>();
            // An event without a unit, such as "initialized", is listed by its bare name.
            if (line.contains("unit")) s += ":" + line["unit"].get<std::string>();
            out.push_back(std::move(s));
        }
        seen_ = trace.recorded().size();
        return out;
    }

    // Advances and delivers: one frame of the engine.
    std::vector<std::string> step(double seconds) {
        // The clock moves first, so that events falling due within this step are handed out in the
        // same step. step(0.0) moves no time and delivers what is already waiting, which is how
        // the tests see the events of a call made just before.
        net->advance_real_time(seconds);
        net->deliver_events();
        return delivered();
    }

    Trace trace;
    std::vector<bool> suspends;
    std::unique_ptr<SimulatedAdNetwork> net;

private:
    // An index into trace.recorded(), moved to the end by each delivered() call. Clearing the
    // recording does not reset it, so a test that clears should count the recorded lines directly,
    // as the field test further down does.
    std::size_t seen_ = 0;
};

using Events = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Fill policy text

TEST(AdFillPolicyParse, AcceptsEachForm) {
    struct Case {
        const char* text;
        AdFillPolicy::Mode mode;
        double p;
        std::uint64_t seed;
    };
    // The rows reach both ends of each range: probabilities 0 and 1 are accepted, and the last
    // seed is 2^64 - 1, the greatest 64-bit value. "fill" and "none" leave probability and seed at
    // zero.
    const Case cases[] = {
        {"fill", AdFillPolicy::Mode::fill, 0.0, 0},
        {"none", AdFillPolicy::Mode::none, 0.0, 0},
        {"flaky:0.25:42", AdFillPolicy::Mode::flaky, 0.25, 42},
        {"flaky:0:0", AdFillPolicy::Mode::flaky, 0.0, 0},
        {"flaky:1:7", AdFillPolicy::Mode::flaky, 1.0, 7},
        {"flaky:1.0:18446744073709551615", AdFillPolicy::Mode::flaky, 1.0, 18446744073709551615ull},
    };
    for (const Case& c : cases) {
        auto r = parse_ad_fill_policy(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        EXPECT_EQ(r.value().mode, c.mode) << c.text;
        EXPECT_DOUBLE_EQ(r.value().fail_probability, c.p) << c.text;
        EXPECT_EQ(r.value().seed, c.seed) << c.text;
    }
}

TEST(AdFillPolicyParse, RejectsBadTextNamingTheProblem) {
    struct Case {
        const char* text;
        const char* says;
    };
    // The expected message depends on how far the text can be read. "flaky" without a colon gets
    // the general message, while "flaky:0.5" is recognised and lacks its seed. "nan" and "inf" are
    // refused although common number parsers take them. In "flaky:0.5:3:4" everything after the
    // second colon is the seed, so "3:4" is a bad integer. The last row is 2^64, one more than
    // fits.
    const Case cases[] = {
        {"", "expected fill, none or flaky:P:SEED"},
        {"Fill", "expected fill, none or flaky:P:SEED"},
        {"fill ", "expected fill, none or flaky:P:SEED"},
        {"random", "expected fill, none or flaky:P:SEED"},
        {"flaky", "expected fill, none or flaky:P:SEED"},
        {"flaky:0.5", "missing seed"},
        {"flaky::3", "is not a number"},
        {"flaky:half:3", "is not a number"},
        {"flaky:nan:3", "is not a number"},
        {"flaky:inf:3", "is not a number"},
        {"flaky:0.5x:3", "is not a number"},
        {"flaky:1.5:3", "not between 0 and 1"},
        {"flaky:-0.1:3", "not between 0 and 1"},
        {"flaky:0.5:", "is not an unsigned 64-bit integer"},
        {"flaky:0.5:-3", "is not an unsigned 64-bit integer"},
        {"flaky:0.5:12x", "is not an unsigned 64-bit integer"},
        {"flaky:0.5:3:4", "is not an unsigned 64-bit integer"},
        {"flaky:0.5:18446744073709551616", "is not an unsigned 64-bit integer"},
    };
    for (const Case& c : cases) {
        auto r = parse_ad_fill_policy(c.text);
        ASSERT_FALSE(r.ok()) << '"' << c.text << "\" was accepted";
        const std::string& msg = r.error().message;
        EXPECT_NE(msg.find(c.says), std::string::npos) << c.text << " -> " << msg;
        // The whole text is looked for with its quotation marks, so quoting just the bad part
        // would not pass. For the empty text this means a pair of quotes with nothing between
        // them.
        EXPECT_NE(msg.find('"' + std::string(c.text) + '"'), std::string::npos)
            << "message should quote the text: " << msg;
    }
}

// ---------------------------------------------------------------------------
// Fill sequences

TEST_F(AdNetworkTest, FillLoadsEveryRequestAndMakesItReady) {
    // Three loads asked for in the same instant share one latency, so their events come out in
    // call order. One second is enough for the default load latency.
    auto& n = make("fill");
    n.load_interstitial("int1");
    n.load_rewarded("rew1");
    n.load_rewarded("rew2");
    EXPECT_EQ(step(1.0), (Events{"interstitial_loaded:int1", "rewarded_loaded:rew1", "rewarded_loaded:rew2"}));
    EXPECT_TRUE(n.is_interstitial_ready("int1"));
    EXPECT_TRUE(n.is_rewarded_ready("rew1"));
    EXPECT_TRUE(n.is_rewarded_ready("rew2"));
    EXPECT_FALSE(n.is_rewarded_ready("int1")) << "readiness is per kind";
    EXPECT_FALSE(n.is_interstitial_ready("other"));
}

// Two loads of the same unit are not joined: each gives its own failure event. The handler listens
// to interstitial failures alone, so it collects two errors out of the three events, and the
// rewarded failure shows up just in the trace.
TEST_F(AdNetworkTest, NoneFailsEveryRequestWithAnError) {
    auto& n = make("none");
    auto owner = make_owner();
    std::vector<AdErrorInfo> errors;
    n.on_interstitial(InterstitialEvent::load_failed, owner,
                      [&](const AdEventArgs& a) { errors.push_back(a.error); });
    n.load_interstitial("int1");
    n.load_interstitial("int1");
    n.load_rewarded("rew1");
    EXPECT_EQ(step(1.0), (Events{"interstitial_load_failed:int1", "interstitial_load_failed:int1",
                                 "rewarded_load_failed:rew1"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].code, 0);
    EXPECT_FALSE(errors[0].message.empty());
    EXPECT_FALSE(n.is_interstitial_ready("int1"));
    EXPECT_FALSE(n.is_rewarded_ready("rew1"));
}

// Outcome of each of `loads` loads, in call order: true for loaded.
std::vector<bool> flaky_outcomes(std::string_view policy, int loads, bool alternate_kinds,
                                 bool one_load_per_frame) {
    SimulatedAdSettings s;
    // The policies passed in are literals of the tests below and have to parse, since the value is
    // taken without a check.
    s.fill = parse_ad_fill_policy(policy).value();
    SimulatedAdNetwork n(s, nullptr, nullptr);
    auto owner = make_owner();
    std::vector<bool> out;
    // Both outcomes of both kinds write to the same vector, so its order is the order of delivery.
    // `e` is captured by value because the loop variable is gone by the time the handler runs,
    // while `out` outlives the network's last delivery.
    for (auto e : {InterstitialEvent::loaded, InterstitialEvent::load_failed}) {
        n.on_interstitial(e, owner, [&out, e](const AdEventArgs&) { out.push_back(e == InterstitialEvent::loaded); });
    }
    for (auto e : {RewardedEvent::loaded, RewardedEvent::load_failed}) {
        n.on_rewarded(e, owner, [&out, e](const AdEventArgs&) { out.push_back(e == RewardedEvent::loaded); });
    }
    for (int i = 0; i < loads; ++i) {
        // With alternate_kinds the odd calls are rewarded loads: i, r, i, r and so on. The kind
        // changes but the number of loads does not.
        if (alternate_kinds && i % 2 == 1) {
            n.load_rewarded("r");
        } else {
            n.load_interstitial("i");
        }
        // Spreads the requests over frames of 0.1 seconds. Loads then overlap, as a new one starts
        // before the earlier ones are due, but with equal latencies they still finish in call
        // order.
        if (one_load_per_frame) {
            n.advance_real_time(0.1);
            n.deliver_events();
        }
    }
    // Lets the loads still waiting finish, so that the result holds one entry per load in either
    // timing.
    n.advance_real_time(2.0);
    n.deliver_events();
    return out;
}

// The first run is the reference and the others change one thing at a time: nothing, the kinds,
// the timing, then the seed. A network that kept one random sequence per kind, or drew at delivery
// in some other order, would break one of the equalities.
TEST(AdNetworkFlaky, OutcomesAreReproducibleFromTheSeed) {
    const auto a = flaky_outcomes("flaky:0.5:1234", 64, false, false);
    ASSERT_EQ(a.size(), 64u) << "every load gives exactly one event";
    EXPECT_EQ(flaky_outcomes("flaky:0.5:1234", 64, false, false), a);
    // One draw per load in call order, whatever the kind or timing.
    EXPECT_EQ(flaky_outcomes("flaky:0.5:1234", 64, true, false), a);
    EXPECT_EQ(flaky_outcomes("flaky:0.5:1234", 64, false, true), a);
    EXPECT_NE(flaky_outcomes("flaky:0.5:1235", 64, false, false), a) << "the seed matters";
}

TEST(AdNetworkFlaky, FailureRateFollowsTheProbability) {
    struct Case {
        const char* policy;
        // Both bounds are inclusive and count loaded ads, whereas the policy gives the probability
        // of failure.
        int min_loaded, max_loaded;  // of 400
    };
    // Probability 0 must load all 400 and probability 1 none. At 0.25 about 300 loads succeed and
    // the window is 60 either side; at 0.9 about 40 succeed and it is 30 either side. The standard
    // deviations are near 8.7 and 6, so the windows are wide enough for an ordinary random
    // sequence. The fixed seed makes each run give the same count.
    const Case cases[] = {
        {"flaky:0:9", 400, 400},
        {"flaky:1:9", 0, 0},
        {"flaky:0.25:9", 240, 360},
        {"flaky:0.9:9", 10, 70},
    };
    for (const Case& c : cases) {
        const auto out = flaky_outcomes(c.policy, 400, true, false);
        ASSERT_EQ(out.size(), 400u) << c.policy;
        int loaded = 0;
        for (bool b : out) loaded += b ? 1 : 0;
        EXPECT_GE(loaded, c.min_loaded) << c.policy;
        EXPECT_LE(loaded, c.max_loaded) << c.policy;
    }
}

// ---------------------------------------------------------------------------
// Latency and ordering on the network's clock

TEST_F(AdNetworkTest, EventsWaitForTheirLatency) {
    // Each row runs against a new network whose load and init latencies are both set to the row's
    // value, so one body serves all three calls.
    struct Case {
        const char* what;
        double latency;
        std::function<void(SimulatedAdNetwork&)> call;
        const char* event;
    };
    const Case cases[] = {
        {"interstitial load", 1.5, [](SimulatedAdNetwork& n) { n.load_interstitial("u"); }, "interstitial_loaded:u"},
        {"rewarded load", 0.75, [](SimulatedAdNetwork& n) { n.load_rewarded("u"); }, "rewarded_loaded:u"},
        {"initialise", 0.25, [](SimulatedAdNetwork& n) { n.initialize(); }, "initialized"},
    };
    for (const Case& c : cases) {
        SimulatedAdSettings s;
        s.load_latency = c.latency;
        s.init_latency = c.latency;
        auto& n = make(s);
        // The trace outlives the network, so this moves past whatever earlier rows recorded.
        delivered();
        c.call(n);
        // For a latency of 1.5 the steps end at 1.49, 1.51 and 11.51 seconds: just before the
        // event is due, just after, and long after to catch a repeat.
        EXPECT_EQ(step(c.latency - 0.01), Events{}) << c.what << ": too early";
        EXPECT_EQ(step(0.02), Events{c.event}) << c.what;
        EXPECT_EQ(step(10.0), Events{}) << c.what << ": only once";
    }
}

TEST_F(AdNetworkTest, FrameStepsReachTheLatencyExactly) {
    // Sums of these steps land a hair either side of 1.0 in floating point.
    struct Case {
        // step times frames is meant to be one second, the load latency set below.
        double step;
        int frames;
    };
    const Case cases[] = {{1.0 / 60.0, 60}, {0.1, 10}, {1.0 / 30.0, 30}, {1.0 / 120.0, 120}};
    for (const Case& c : cases) {
        SimulatedAdSettings s;
        s.load_latency = 1.0;
        auto& n = make(s);
        delivered();
        n.load_interstitial("u");
        // Runs one frame fewer than the row says; the last step stands after the loop and must
        // deliver. Ten additions of 0.1 give 0.9999999999999999 in double precision, so a plain
        // comparison with 1.0 would deliver one frame late. The network's clock has to allow for
        // that without letting an event out a frame early.
        for (int frame = 1; frame < c.frames; ++frame) {
            ASSERT_EQ(step(c.step), Events{}) << c.step << " frame " << frame;
            ASSERT_FALSE(n.is_interstitial_ready("u"));
        }
        EXPECT_EQ(step(c.step), Events{"interstitial_loaded:u"}) << c.step;
    }
}

// Splits the two halves of step(). Advancing the clock finishes the load and queues its event, and
// delivering runs the handler and empties the queue, so the second deliver_events has nothing to
// hand out. Code that asks for readiness can therefore see an ad before its loaded handler has
// run.
TEST_F(AdNetworkTest, EventsAreQueuedUntilDelivered) {
    auto& n = make();
    auto owner = make_owner();
    int calls = 0;
    n.on_interstitial(InterstitialEvent::loaded, owner, [&](const AdEventArgs&) { ++calls; });
    n.load_interstitial("u");
    n.advance_real_time(5.0);
    EXPECT_TRUE(n.is_interstitial_ready("u")) << "the load is done on the network's clock";
    EXPECT_EQ(calls, 0) << "handlers run only from deliver_events";
    n.deliver_events();
    EXPECT_EQ(calls, 1);
    n.deliver_events();
    EXPECT_EQ(calls, 1);
}

// Events are sorted by the time they fall due, and those due together keep call order, as "a" and
// "b" do. When the clock reaches 1.0, the initialisation and both of these are already due, before
// "d" is even requested. The final step brings "c" and "d" due, and a single delivery hands out
// all five in order.
TEST_F(AdNetworkTest, DeliveryFollowsDueTimeThenCallOrder) {
    SimulatedAdSettings s;
    s.load_latency = 1.0;
    s.init_latency = 0.25;
    auto& n = make(s);
    n.load_interstitial("a");  // due 1.0
    n.load_rewarded("b");      // due 1.0
    n.advance_real_time(0.5);
    n.initialize();            // due 0.75: called later, due earlier
    n.load_interstitial("c");  // due 1.5
    n.advance_real_time(0.5);
    n.load_interstitial("d");  // due 2.0
    EXPECT_EQ(step(5.0), (Events{"initialized", "interstitial_loaded:a", "rewarded_loaded:b",
                                 "interstitial_loaded:c", "interstitial_loaded:d"}));
}

// ---------------------------------------------------------------------------
// Full-screen ads

struct KindCase {
    // Lets the full-screen tests run one body for both kinds of ad.
    AdKind kind;
    // The prefix of the event names in the trace, joined with "_displayed:u" or
    // "_display_failed:u" by the tests.
    const char* name;
    // What the end of an ad delivers, in order, whether it ran its full time or was closed early.
    Events on_end;
};

// For a rewarded ad the payment and the reward come before the hidden event, so a game that
// resumes on "hidden" already has the reward. Unit "u" is written into these lists, so tests that
// compare with on_end have to show that unit.
const KindCase kKinds[] = {
    {AdKind::interstitial, "interstitial", {"interstitial_hidden:u"}},
    {AdKind::rewarded, "rewarded", {"rewarded_revenue_paid:u", "rewarded_received_reward:u", "rewarded_hidden:u"}},
};

// These three helpers pick the interstitial or the rewarded method by kind, so that a looped test
// needs no branches of its own.
void load(SimulatedAdNetwork& n, AdKind k, std::string_view unit) {
    k == AdKind::interstitial ? n.load_interstitial(unit) : n.load_rewarded(unit);
}
void show(SimulatedAdNetwork& n, AdKind k, std::string_view unit) {
    k == AdKind::interstitial ? n.show_interstitial(unit) : n.show_rewarded(unit);
}
bool ready(SimulatedAdNetwork& n, AdKind k, std::string_view unit) {
    return k == AdKind::interstitial ? n.is_interstitial_ready(unit) : n.is_rewarded_ready(unit);
}

// Follows one ad through its whole life: loaded, shown, still up, ended by its own time, and then
// shown again without a new load.
TEST_F(AdNetworkTest, ShowConsumesTheAdAndSuspendsForItsDuration) {
    for (const KindCase& k : kKinds) {
        SimulatedAdSettings s;
        s.ad_duration = 3.0;
        auto& n = make(s);
        // Entries from the previous kind would otherwise stand in front of this one's.
        suspends.clear();
        load(n, k.kind, "u");
        step(1.0);
        ASSERT_TRUE(ready(n, k.kind, "u")) << k.name;

        // Showing takes effect inside the call: the ad is used up, the game suspended and
        // current_ad() filled in before any time passes. Just the displayed event waits for the
        // next delivery, which is why step(0.0) brings it.
        show(n, k.kind, "u");
        EXPECT_FALSE(ready(n, k.kind, "u")) << k.name << ": showing consumes the ad";
        EXPECT_EQ(suspends, std::vector<bool>{true}) << k.name;
        ASSERT_TRUE(n.current_ad().has_value()) << k.name;
        EXPECT_EQ(n.current_ad()->kind, k.kind);
        EXPECT_EQ(n.current_ad()->unit, "u");
        EXPECT_DOUBLE_EQ(n.current_ad()->duration, 3.0);
        EXPECT_EQ(step(0.0), Events{std::string(k.name) + "_displayed:u"}) << k.name;

        // At 2.5 of 3.0 seconds the ad is still up; the next step of 0.5 reaches exactly 3.0 and
        // ends it.
        EXPECT_EQ(step(2.5), Events{}) << k.name;
        ASSERT_TRUE(n.current_ad().has_value()) << k.name;
        EXPECT_NEAR(n.current_ad()->shown_for, 2.5, 1e-9);
        EXPECT_EQ(suspends, std::vector<bool>{true}) << k.name << ": still covered";

        // The end of the ad gives three results at once: the events of on_end, an empty
        // current_ad() and a second suspend call with false.
        EXPECT_EQ(step(0.5), k.on_end) << k.name;
        EXPECT_FALSE(n.current_ad().has_value()) << k.name;
        EXPECT_EQ(suspends, (std::vector<bool>{true, false})) << k.name;

        // The failed show must not touch the suspend log, or the game would be halted with no ad
        // to end the halt.
        show(n, k.kind, "u");
        EXPECT_EQ(step(0.0), Events{std::string(k.name) + "_display_failed:u"}) << k.name << ": consumed";
        EXPECT_EQ(suspends, (std::vector<bool>{true, false})) << k.name;
    }
}

// Closing by hand must give the same events as running out, and give them once.
TEST_F(AdNetworkTest, ClosingEarlyGivesControlBackOnce) {
    for (const KindCase& k : kKinds) {
        auto& n = make();
        suspends.clear();
        load(n, k.kind, "u");
        step(1.0);
        show(n, k.kind, "u");
        step(0.5);
        // The suspend callback runs with false inside the call, while the ending events wait for
        // the next delivery.
        n.close_current_ad();
        EXPECT_FALSE(n.current_ad().has_value()) << k.name;
        EXPECT_EQ(suspends, (std::vector<bool>{true, false})) << k.name;
        EXPECT_EQ(step(0.0), k.on_end) << k.name;
        // The ad's own end time passes without a second ending.
        EXPECT_EQ(step(10.0), Events{}) << k.name;
        // With no ad up, closing does nothing: no event and no further suspend call.
        n.close_current_ad();
        EXPECT_EQ(step(0.0), Events{}) << k.name;
        EXPECT_EQ(suspends, (std::vector<bool>{true, false})) << k.name;
    }
}

// On the network's clock "first" starts at 1.0 and would end at 4.0, but is closed at 1.5.
// "second" starts there and ends at 4.5. The step of 2.9 stops at 4.4, when the old end time has
// passed and the new one has not; the last 0.1 reaches 4.5.
TEST_F(AdNetworkTest, AdClosedEarlyDoesNotCutTheNextAdShort) {
    SimulatedAdSettings s;
    s.ad_duration = 3.0;
    auto& n = make(s);
    n.load_interstitial("first");
    n.load_interstitial("second");
    step(1.0);
    n.show_interstitial("first");
    step(0.5);
    n.close_current_ad();
    n.show_interstitial("second");
    step(2.9);  // past the first ad's own end time
    ASSERT_TRUE(n.current_ad().has_value());
    EXPECT_EQ(n.current_ad()->unit, "second");
    // The closed ad adds its false before the second ad adds its true, so the game is told of both
    // changes in order.
    EXPECT_EQ(suspends, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(step(0.1), Events{"interstitial_hidden:second"});
    EXPECT_FALSE(n.current_ad().has_value());
}

// Three ways to have no ad ready, each tried with both kinds. In all of them the show must report
// a failure event with an error and leave the game running.
TEST_F(AdNetworkTest, ShowWithoutReadyAdFailsWithoutSuspending) {
    struct Case {
        const char* what;
        const char* policy;
        bool load_first;
        // Seconds between the load and the show. The pending row needs this to be shorter than the
        // default load latency, and the failed row needs it to be longer.
        double wait;
    };
    const Case cases[] = {
        {"never loaded", "fill", false, 0.0},
        {"load still pending", "fill", true, 0.5},
        {"load failed", "none", true, 1.0},
    };
    for (const KindCase& k : kKinds) {
        for (const Case& c : cases) {
            auto& n = make(c.policy);
            suspends.clear();
            auto owner = make_owner();
            std::vector<AdEventArgs> failures;
            // One recorder serves the display_failed events of both kinds, so the count of one
            // below also shows that the other kind stayed silent.
            auto record = [&](const AdEventArgs& a) { failures.push_back(a); };
            n.on_interstitial(InterstitialEvent::display_failed, owner, record);
            n.on_rewarded(RewardedEvent::display_failed, owner, record);
            if (c.load_first) load(n, k.kind, "u");
            step(c.wait);
            delivered();
            show(n, k.kind, "u");
            EXPECT_TRUE(suspends.empty()) << k.name << ", " << c.what;
            EXPECT_FALSE(n.current_ad().has_value()) << k.name << ", " << c.what;
            EXPECT_EQ(step(0.0), Events{std::string(k.name) + "_display_failed:u"}) << k.name << ", " << c.what;
            ASSERT_EQ(failures.size(), 1u) << k.name << ", " << c.what;
            EXPECT_EQ(failures[0].ad_unit_id, "u");
            EXPECT_NE(failures[0].error.code, 0);
            EXPECT_FALSE(failures[0].error.message.empty());
        }
    }
}

// One full-screen ad at a time: the second show fails, though its ad is ready. There is a single
// suspend call, and after the first ad is closed the refused one is shown without loading it
// again.
TEST_F(AdNetworkTest, ShowWhileAnotherAdIsUpFailsAndKeepsTheSecondAd) {
    auto& n = make();
    n.load_interstitial("i");
    n.load_rewarded("r");
    step(1.0);
    n.show_interstitial("i");
    n.show_rewarded("r");
    EXPECT_EQ(step(0.0), (Events{"interstitial_displayed:i", "rewarded_display_failed:r"}));
    EXPECT_EQ(suspends, std::vector<bool>{true});
    EXPECT_EQ(n.current_ad()->unit, "i");
    EXPECT_TRUE(n.is_rewarded_ready("r")) << "a refused show does not use up the ad";
    n.close_current_ad();
    n.show_rewarded("r");
    EXPECT_EQ(n.current_ad()->unit, "r");
}

// The short form passes the unit's name alone and exists for loaded, displayed and hidden; payment
// and reward arrive through the full form. Both forms write to one log, which shows how they
// interleave.
TEST_F(AdNetworkTest, RewardedAdPaysCoinsAndFiresShortFormEvents) {
    auto& n = make();
    auto owner = make_owner();
    std::vector<std::string> log;
    n.on_rewarded(RewardedEvent::received_reward, owner, [&](const AdEventArgs& a) {
        log.push_back("reward " + a.ad_unit_id + " " + a.reward.label + " " + std::to_string(a.reward.amount));
    });
    n.on_rewarded(RewardedEvent::revenue_paid, owner, [&](const AdEventArgs& a) {
        log.push_back("paid " + a.info.ad_unit_id);
    });
    for (auto [e, name] : {std::pair{ShortRewardedEvent::loaded, "loaded"},
                           std::pair{ShortRewardedEvent::displayed, "displayed"},
                           std::pair{ShortRewardedEvent::hidden, "hidden"}}) {
        // The name is copied into a string held by the handler, since the loop's own variable is
        // gone when the event arrives.
        n.on_rewarded_short(e, owner, [&log, name = std::string(name)](const std::string& unit) {
            log.push_back("short " + name + " " + unit);
        });
    }
    n.load_rewarded("r1");
    n.load_rewarded("r2");
    // An interstitial placed among the rewarded loads must leave no line in the log.
    n.load_interstitial("i");
    n.load_rewarded("r3");
    step(1.0);
    // The second of three loaded units is shown, so a network that reported the first or the
    // latest one would be noticed.
    n.show_rewarded("r2");
    // Long enough for the default ad duration to run out, so this single step delivers everything
    // from displayed to hidden.
    step(5.0);
    EXPECT_EQ(log, (std::vector<std::string>{"short loaded r1", "short loaded r2", "short loaded r3",
                                             "short displayed r2", "paid r2", "reward r2 coins 1",
                                             "short hidden r2"}));
}

// The failure is still delivered and traced as a full-form event; the short loaded handler must
// not take it for a load.
TEST_F(AdNetworkTest, FailedRewardedLoadHasNoShortFormEvent) {
    auto& n = make("none");
    auto owner = make_owner();
    int short_loaded = 0;
    n.on_rewarded_short(ShortRewardedEvent::loaded, owner, [&](const std::string&) { ++short_loaded; });
    n.load_rewarded("r");
    EXPECT_EQ(step(1.0), Events{"rewarded_load_failed:r"});
    EXPECT_EQ(short_loaded, 0);
}

// ---------------------------------------------------------------------------
// Handlers and their owners

TEST_F(AdNetworkTest, HandlersRunInRegistrationOrder) {
    auto& n = make();
    auto a = make_owner(), b = make_owner(), c = make_owner();
    std::string order;
    n.on_interstitial(InterstitialEvent::loaded, b, [&](const AdEventArgs&) { order += "b1 "; });
    n.on_interstitial(InterstitialEvent::loaded, a, [&](const AdEventArgs&) { order += "a "; });
    n.on_interstitial(InterstitialEvent::hidden, c, [&](const AdEventArgs&) { order += "x "; });
    n.on_interstitial(InterstitialEvent::loaded, c, [&](const AdEventArgs&) { order += "c "; });
    n.on_interstitial(InterstitialEvent::loaded, b, [&](const AdEventArgs&) { order += "b2 "; });
    n.load_interstitial("u");
    step(1.0);
    EXPECT_EQ(order, "b1 a c b2 ");
}

// An owner is checked when the event is delivered, not when it is queued. Here the events are
// already waiting when `gone` is released, and its handlers are skipped all the same.
TEST_F(AdNetworkTest, HandlerOfExpiredOwnerIsNeverCalledAndNoLongerCounted) {
    auto& n = make();
    auto keep = make_owner();
    auto gone = make_owner();
    std::vector<std::string> calls;
    n.on_initialized(gone, [&](const SdkConfiguration&) { calls.push_back("gone init"); });
    n.on_interstitial(InterstitialEvent::loaded, gone, [&](const AdEventArgs&) { calls.push_back("gone int"); });
    n.on_rewarded(RewardedEvent::loaded, gone, [&](const AdEventArgs&) { calls.push_back("gone rew"); });
    n.on_rewarded_short(ShortRewardedEvent::loaded, gone, [&](const std::string&) { calls.push_back("gone short"); });
    n.on_interstitial(InterstitialEvent::loaded, keep, [&](const AdEventArgs&) { calls.push_back("keep"); });
    // Four handlers belong to `gone`, one of each registration type, and one belongs to `keep`.
    // Releasing `gone` takes the count from 5 to 1 before any delivery.
    EXPECT_EQ(n.live_handler_count(), 5u);

    n.initialize();
    n.load_interstitial("i");
    n.load_rewarded("r");
    n.advance_real_time(1.0);  // events are queued now
    gone.reset();
    EXPECT_EQ(n.live_handler_count(), 1u);
    n.deliver_events();
    EXPECT_EQ(calls, std::vector<std::string>{"keep"});
    EXPECT_EQ(n.live_handler_count(), 1u);

    // A handler registered with an owner that is already gone is never called.
    std::weak_ptr<const void> dead;
    n.on_interstitial(InterstitialEvent::loaded, dead, [&](const AdEventArgs&) { calls.push_back("dead"); });
    EXPECT_EQ(n.live_handler_count(), 1u);
    n.load_interstitial("i");
    step(1.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"keep", "keep"}));
}

// The owner is checked before each handler, not once per event: the first handler releases
// `second`, and the next handler in the same round is already skipped. Its hidden handler stays
// silent later too, which leaves one live handler out of three.
TEST_F(AdNetworkTest, OwnerExpiringDuringDeliveryStopsItsLaterHandlers) {
    auto& n = make();
    auto first = make_owner();
    auto second = make_owner();
    std::vector<std::string> calls;
    n.on_interstitial(InterstitialEvent::loaded, first, [&](const AdEventArgs&) {
        calls.push_back("first");
        second.reset();  // e.g. the scene holding `second` closes
    });
    n.on_interstitial(InterstitialEvent::loaded, second, [&](const AdEventArgs&) { calls.push_back("second"); });
    n.on_interstitial(InterstitialEvent::hidden, second, [&](const AdEventArgs&) { calls.push_back("second hidden"); });
    n.load_interstitial("u");
    step(1.0);
    n.show_interstitial("u");
    n.close_current_ad();
    step(0.0);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(n.live_handler_count(), 1u);
}

// The handler drops the last reference to its own owner while it runs. The network has to hold the
// owner for the length of the call, or data the handler still uses would be destroyed under it.
TEST_F(AdNetworkTest, OwnerReleasingItselfInsideItsHandlerIsSafe) {
    auto& n = make();
    auto data = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
    std::weak_ptr<std::vector<int>> weak = data;
    // Shares ownership of the same vector as `data`, so `weak` tells whether the network or the
    // token still keeps it alive.
    std::shared_ptr<const void> token = data;
    data.reset();  // the token is the only reference left
    int sum = 0;
    n.on_interstitial(InterstitialEvent::loaded, token, [&](const AdEventArgs&) {
        token.reset();  // the component drops itself while handling the event
        auto v = weak.lock();
        // Inside a lambda this ASSERT leaves the lambda, not the test; the sum below would then
        // stay 0 and fail as well.
        ASSERT_TRUE(v) << "the owner stays alive until its handler returns";
        for (int x : *v) sum += x;
    });
    n.load_interstitial("u");
    // The second load gives a second event after the owner has gone. The sum is 1 + 2 + 3 = 6 from
    // the first call and would be 12 if the handler ran again.
    n.load_interstitial("u");
    step(1.0);
    EXPECT_EQ(sum, 6) << "called once, then withdrawn";
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(n.live_handler_count(), 0u);
}

// The set of handlers for an event is fixed when its delivery starts. "inner" is registered while
// "a" is being delivered, so it misses "a"; for "b" it runs last, being the latest registered,
// even though "b" is part of the same deliver_events call.
TEST_F(AdNetworkTest, HandlerRegisteredDuringDeliveryWaitsForTheNextEvent) {
    auto& n = make();
    auto owner = make_owner();
    std::vector<std::string> calls;
    n.on_interstitial(InterstitialEvent::loaded, owner, [&](const AdEventArgs& a) {
        calls.push_back("outer " + a.ad_unit_id);
        // Registers for unit "a" alone, otherwise "b" would add another inner handler.
        if (a.ad_unit_id == "a") {
            n.on_interstitial(InterstitialEvent::loaded, owner, [&](const AdEventArgs& b) {
                calls.push_back("inner " + b.ad_unit_id);
            });
        }
    });
    n.on_interstitial(InterstitialEvent::loaded, owner, [&](const AdEventArgs& a) {
        calls.push_back("later " + a.ad_unit_id);
    });
    n.load_interstitial("a");
    n.load_interstitial("b");
    step(1.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer a", "later a", "outer b", "later b", "inner b"}));
}

// A delivery hands out the events queued before it began and leaves new ones for the next.
// Otherwise a handler that repeats its failed call would keep a single frame busy.
TEST_F(AdNetworkTest, EventsQueuedByHandlersWaitForTheNextDelivery) {
    auto& n = make();
    auto owner = make_owner();
    int failures = 0;
    // A careless retry: every failed show asks again straight away.
    n.on_interstitial(InterstitialEvent::display_failed, owner, [&](const AdEventArgs&) {
        // The limit ends the test even if events were handed out at once: the first step would
        // then list ten failures instead of one.
        if (++failures < 10) n.show_interstitial("u");
    });
    n.show_interstitial("u");
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_EQ(step(0.0), Events{"interstitial_display_failed:u"}) << "frame " << frame;
        EXPECT_EQ(failures, frame);
    }
}

// Handlers of closed scenes must not pile up in the network, even through long stretches in which
// no event is delivered.
TEST_F(AdNetworkTest, HandlersComingAndGoingStayBounded) {
    auto& n = make();
    auto app = make_owner();
    int app_calls = 0;
    n.on_interstitial(InterstitialEvent::loaded, app, [&](const AdEventArgs&) { ++app_calls; });
    int scene_calls = 0;
    for (int i = 0; i < 500; ++i) {
        // Released at the end of each pass, which withdraws the three handlers registered with it.
        auto scene = make_owner();
        n.on_interstitial(InterstitialEvent::loaded, scene, [&](const AdEventArgs&) { ++scene_calls; });
        n.on_rewarded(RewardedEvent::hidden, scene, [&](const AdEventArgs&) { ++scene_calls; });
        n.on_rewarded_short(ShortRewardedEvent::loaded, scene, [&](const std::string&) { ++scene_calls; });
        // True for i = 0, 50 and so on up to 450, ten loads in all. Each calls the app's handler
        // and the current scene's interstitial handler, which gives the two counts of 10 at the
        // end.
        if (i % 50 == 0) {
            n.load_interstitial("u");
            step(1.0);
        }
        // The app's handler plus three of the current scene make 4, the most that may be live at
        // this point.
        ASSERT_LE(n.live_handler_count(), 4u);
    }
    EXPECT_EQ(n.live_handler_count(), 1u);
    EXPECT_EQ(app_calls, 10);
    EXPECT_EQ(scene_calls, 10);
}

// Two calls made before initialisation is done share one event, but a call after it is done brings
// a fresh one. Handlers of a later scene can therefore rely on being told, and handlers still live
// hear it again: two calls each, four in all.
TEST_F(AdNetworkTest, InitialiseCallsWhileInitialisingJoinOneEventForEveryLiveHandler) {
    auto& n = make();
    auto a = make_owner(), b = make_owner();
    std::vector<std::string> calls;
    n.on_initialized(a, [&](const SdkConfiguration& c) { calls.push_back("a " + c.country_code); });
    n.on_initialized(b, [&](const SdkConfiguration&) { calls.push_back("b"); });
    EXPECT_FALSE(n.initialized());
    n.initialize();
    n.initialize();  // every placement of a scene initialises in the same frame
    EXPECT_EQ(step(1.0), (Events{"initialized"}));
    EXPECT_TRUE(n.initialized());
    // "ZZ" is the country code the simulated network reports.
    EXPECT_EQ(calls, (std::vector<std::string>{"a ZZ", "b"}));
    n.initialize();  // a later scene's placements initialise again
    EXPECT_EQ(step(1.0), (Events{"initialized"}));
    EXPECT_EQ(calls.size(), 4u);
}

// Takes one path through initialising, loading, showing, ending and banners with neither a trace
// nor a suspend callback, so each use of them along that path has to cope with null.
TEST(AdNetworkNoTrace, WorksWithoutTraceOrSuspendCallback) {
    SimulatedAdNetwork n({}, nullptr, nullptr);
    auto owner = make_owner();
    int hidden = 0;
    n.on_rewarded(RewardedEvent::hidden, owner, [&](const AdEventArgs&) { ++hidden; });
    n.set_sdk_key("k");
    n.initialize();
    n.load_rewarded("r");
    n.advance_real_time(1.0);
    n.deliver_events();
    n.show_rewarded("r");
    // Ten seconds cover the default ad duration, so the hidden event comes with the next delivery.
    n.advance_real_time(10.0);
    n.deliver_events();
    n.create_banner("b", BannerPosition::top_center);
    n.show_banner("b");
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(n.initialized());
}

// ---------------------------------------------------------------------------
// Banners

TEST_F(AdNetworkTest, BannersKeepPositionColourAndVisibility) {
    auto& n = make();
    n.create_banner("top", BannerPosition::top_center);
    n.create_banner("low", BannerPosition::bottom_center);
    n.set_banner_color("top", 0x102030ffu);
    n.show_banner("top");
    n.show_banner("low");
    n.hide_banner("low");
    // Calls for a unit that was never created must not create it: the list below still has two
    // entries.
    n.show_banner("nobody");
    n.hide_banner("nobody");
    n.set_banner_color("nobody", 0xffffffffu);
    n.create_banner("top", BannerPosition::top_center);  // again: still one banner
    // Banners are listed in order of creation. Creating "top" a second time keeps its place and
    // also its colour and visible state, which the checks on the first entry show.
    const auto& bs = n.banners();
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[0].unit, "top");
    EXPECT_EQ(bs[0].position, BannerPosition::top_center);
    EXPECT_EQ(bs[0].rgba, 0x102030ffu);
    EXPECT_TRUE(bs[0].visible);
    EXPECT_EQ(bs[1].unit, "low");
    EXPECT_EQ(bs[1].position, BannerPosition::bottom_center);
    EXPECT_FALSE(bs[1].visible);

    std::vector<std::string> unknown;
    for (const Json& line : trace.recorded()) {
        // The default in value() covers lines that carry no unit. Calls for the unknown unit
        // change no banner but are traced like the others.
        if (line["ev"] == "ad" && line.value("unit", "") == "nobody") unknown.push_back(line["call"].get<std::string>());
    }
    EXPECT_EQ(unknown, (std::vector<std::string>{"show_banner", "hide_banner", "banner_color"}));
}

// ---------------------------------------------------------------------------
// Trace

// The fields a line carries beyond the trace's own frame / t / scene / ev.
Json own_fields(const Json& line) {
    // Leaves just the fields a call adds itself, so they can be compared whole. Both sides are
    // ordered_json, where the order of keys counts in a comparison, so an expected object has to
    // list its fields in the order they are traced.
    Json out = Json::object();
    for (auto& [k, v] : line.items()) {
        if (k != "frame" && k != "t" && k != "scene" && k != "ev") out[k] = v;
    }
    return out;
}

TEST_F(AdNetworkTest, EverySdkCallIsTracedWithItsFields) {
    auto& n = make();
    struct Case {
        std::function<void()> call;
        Json fields;
    };
    // The rows share one network and build on each other, so their order matters. The rewarded ad
    // is not ready at first; the row that advances one second finds it ready. That row still adds
    // a single line, because finished loads are queued and traced when delivered, and nothing here
    // delivers.
    const Case cases[] = {
        {[&] { n.set_sdk_key("abcdef"); }, {{"call", "set_sdk_key"}, {"length", 6}}},
        {[&] { n.set_user_id("player-7"); }, {{"call", "set_user_id"}, {"user_id", "player-7"}}},
        {[&] { n.initialize(); }, {{"call", "init"}}},
        {[&] { n.load_interstitial("i"); }, {{"call", "load_interstitial"}, {"unit", "i"}}},
        {[&] { n.load_rewarded("r"); }, {{"call", "load_rewarded"}, {"unit", "r"}}},
        {[&] { (void)n.is_interstitial_ready("i"); }, {{"call", "interstitial_ready"}, {"unit", "i"}, {"ready", false}}},
        {[&] { (void)n.is_rewarded_ready("r"); }, {{"call", "rewarded_ready"}, {"unit", "r"}, {"ready", false}}},
        {[&] { n.advance_real_time(1.0); (void)n.is_rewarded_ready("r"); },
         {{"call", "rewarded_ready"}, {"unit", "r"}, {"ready", true}}},
        {[&] { n.show_interstitial("i"); }, {{"call", "show_interstitial"}, {"unit", "i"}}},
        {[&] { n.show_rewarded("r"); }, {{"call", "show_rewarded"}, {"unit", "r"}}},
        {[&] { n.create_banner("b", BannerPosition::top_center); }, {{"call", "create_banner"}, {"unit", "b"}}},
        {[&] { n.set_banner_color("b", 1); }, {{"call", "banner_color"}, {"unit", "b"}}},
        {[&] { n.show_banner("b"); }, {{"call", "show_banner"}, {"unit", "b"}}},
        {[&] { n.hide_banner("b"); }, {{"call", "hide_banner"}, {"unit", "b"}}},
    };
    for (const Case& c : cases) {
        // Emptied before each call, so exactly one line has to come from it. A call that traced
        // twice, or not at all, stops the test.
        trace.clear_recorded();
        c.call();
        ASSERT_EQ(trace.recorded().size(), 1u) << c.fields.dump();
        EXPECT_EQ(trace.recorded()[0]["ev"], "ad");
        EXPECT_EQ(own_fields(trace.recorded()[0]), c.fields);
    }
}

// Runs a whole session with a recognisable key and searches both outputs of the trace, the
// recorded lines and the file, for parts of it. The length is the one thing about the key that may
// be written.
TEST_F(AdNetworkTest, SdkKeyNeverReachesTheTrace) {
    const std::string key = "Zq8-SECRET-sdk-key-5d41402abc4b2a76b9719d911017c592";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Sends the same lines to a file besides the recording, as the two are checked separately.
    trace.set_file(file, false);
    auto& n = make();
    auto owner = make_owner();
    n.on_initialized(owner, [](const SdkConfiguration&) {});
    n.set_sdk_key(key);
    n.set_user_id("player-1");
    n.initialize();
    n.load_rewarded("r");
    step(1.0);
    n.show_rewarded("r");
    step(5.0);
    // A second, shorter key replaces the first, so the reported length becomes 10. Being a prefix
    // of the first key, it is caught by the same search below.
    n.set_sdk_key(key.substr(0, 10));

    EXPECT_EQ(n.sdk_key_length(), 10u);
    // Makes sure there is something to search: the loop below would pass on an empty recording.
    ASSERT_GT(trace.recorded().size(), 5u);
    for (const Json& line : trace.recorded()) {
        const std::string text = line.dump();
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        // The start of the key is searched for as well, so a shortened copy of it would also be
        // found.
        EXPECT_EQ(text.find(key.substr(0, 10)), std::string::npos) << text;
    }
    std::string written;
    // The stream was last written to, and C requires a reposition or flush before reading from it;
    // this also goes back to the first line.
    std::rewind(file);
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, file)) > 0;) written.append(buf, got);
    // The trace lets go of the file before it is closed, as the fixture's trace lives on after
    // this test body.
    trace.set_file(nullptr, false);
    std::fclose(file);
    EXPECT_NE(written.find("set_sdk_key"), std::string::npos);
    // The full length of the first key must appear in the file, which shows that the call was
    // traced and not simply left out.
    EXPECT_NE(written.find("\"length\":" + std::to_string(key.size())), std::string::npos);
    EXPECT_EQ(written.find("SECRET"), std::string::npos);
}

// Each handler notes the newest trace line as it starts. That line has to be its own event, so the
// event is written before the first handler runs and no other line comes between handlers.
TEST_F(AdNetworkTest, EachEventIsTracedOnceRightBeforeItsHandlers) {
    auto& n = make();
    auto owner = make_owner();
    std::vector<std::string> seen;  // the last trace line as each handler starts
    auto last_event = [&] {
        // recorded() must not be empty here; it holds at least the line of the event being
        // delivered.
        const Json& line = trace.recorded().back();
        return line["ev"].get<std::string>() + " " + line.value("event", "");
    };
    n.on_rewarded(RewardedEvent::loaded, owner, [&](const AdEventArgs&) { seen.push_back(last_event()); });
    n.on_rewarded(RewardedEvent::loaded, owner, [&](const AdEventArgs&) { seen.push_back(last_event()); });
    n.on_rewarded_short(ShortRewardedEvent::loaded, owner, [&](const std::string&) { seen.push_back(last_event()); });
    n.on_initialized(owner, [&](const SdkConfiguration&) { seen.push_back(last_event()); });
    n.initialize();
    n.load_rewarded("r");
    // Three handlers hear of the rewarded load, two in the full form and one in the short, yet the
    // trace has one line for it. That gives two events here and four entries in `seen`.
    EXPECT_EQ(step(1.0), (Events{"initialized", "rewarded_loaded:r"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"ad_event initialized", "ad_event rewarded_loaded",
                                              "ad_event rewarded_loaded", "ad_event rewarded_loaded"}));
    for (const Json& line : trace.recorded()) {
        if (line["ev"] == "ad_event" && line["event"] == "initialized") {
            EXPECT_FALSE(line.contains("unit"));
        }
    }
}

}  // namespace
}  // namespace tq
