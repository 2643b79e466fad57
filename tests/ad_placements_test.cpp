// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The interstitial and rewarded placements over the ad SDK: start-up order,
// load retries with growing delays, show requests, and handlers that die
// with their placement.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ads/ad_config.hpp"
#include "ads/ad_interstitial.hpp"
#include "ads/ad_rewarded.hpp"
#include "support/engine_fixture.hpp"
#include "support/headless.hpp"

namespace {

// An SDK the test drives by hand: it records calls and fires events when told.
class ScriptedSdk : public tq::AdSdk {
public:
    // Calls in the order they arrive. Shows are not added here but counted in `shows`, so a test
    // can tell a show from a load by looking at which of the two changed.
    std::vector<std::string> calls;
    // One entry for each interstitial load. The values mean something only once `engine` is set,
    // and the count is valid either way.
    std::vector<double> interstitial_loads;  // game times
    // Null until a test sets it, and load times are then recorded as 0. The retry test sets it
    // because it measures times; the other tests need the number of loads at most.
    tq::Engine* engine = nullptr;
    // A unit that was never set reads as not ready, because operator[] inserts false for a new
    // key.
    std::map<std::string, bool> ready;
    int shows = 0;

    void set_sdk_key(std::string_view) override { calls.push_back("set_sdk_key"); }
    void set_user_id(std::string_view u) override { calls.push_back("set_user_id:" + std::string(u)); }
    void initialize() override { calls.push_back("init"); }
    // The handler is dropped, so the placements never hear that the SDK is initialised. What these
    // tests expect must not depend on that event.
    void on_initialized(tq::HandlerOwner, tq::InitHandler) override { calls.push_back("on_initialized"); }
    void on_interstitial(tq::InterstitialEvent e, tq::HandlerOwner o, tq::AdHandler h) override {
        // The event goes in as its integer value, which lets a test compare the order of
        // registration as plain text.
        calls.push_back("on_interstitial:" + std::to_string(int(e)));
        // The owner is kept next to its handler, because it alone tells later whether the handler
        // may still run.
        inter.push_back({e, o, std::move(h)});
    }
    void on_rewarded(tq::RewardedEvent e, tq::HandlerOwner o, tq::AdHandler h) override {
        calls.push_back("on_rewarded:" + std::to_string(int(e)));
        rew.push_back({e, o, std::move(h)});
    }
    void on_rewarded_short(tq::ShortRewardedEvent, tq::HandlerOwner, tq::ShortAdHandler) override {}
    void load_interstitial(std::string_view u) override {
        calls.push_back("load_interstitial:" + std::string(u));
        interstitial_loads.push_back(engine ? engine->game_time() : 0);
    }
    bool is_interstitial_ready(std::string_view u) override { return ready[std::string(u)]; }
    void show_interstitial(std::string_view u) override {
        ++shows;
        // A show uses up the ad. Without this a second request would show again.
        ready[std::string(u)] = false;
    }
    void load_rewarded(std::string_view u) override { calls.push_back("load_rewarded:" + std::string(u)); }
    bool is_rewarded_ready(std::string_view u) override { return ready[std::string(u)]; }
    void show_rewarded(std::string_view u) override {
        ++shows;
        ready[std::string(u)] = false;
    }
    void create_banner(std::string_view, tq::BannerPosition) override {}
    void set_banner_color(std::string_view, std::uint32_t) override {}
    void show_banner(std::string_view) override {}
    void hide_banner(std::string_view) override {}
    void deliver_events() override {}
    std::size_t live_handler_count() const override {
        // Handlers of expired owners stay in the vectors and are left out of the count.
        // Initialisation and short rewarded handlers are not stored, so they are not counted
        // either.
        std::size_t n = 0;
        for (auto& h : inter) n += !h.owner.expired();
        for (auto& h : rew) n += !h.owner.expired();
        return n;
    }

    // Calls every live handler of `e`, as the SDK does when it delivers an event.
    int fire(tq::InterstitialEvent e, const std::string& unit = "0000000000000000") {
        int called = 0;
        for (auto& h : inter) {
            // Locking keeps the owner alive while its handler runs. For an expired owner it gives
            // null, and the handler is skipped.
            auto alive = h.owner.lock();
            if (h.event == e && alive) {
                h.handler(tq::AdEventArgs{unit, {}, {}, {}});
                ++called;
            }
        }
        return called;
    }

private:
    struct I {
        tq::InterstitialEvent event;
        tq::HandlerOwner owner;
        tq::AdHandler handler;
    };
    struct R {
        tq::RewardedEvent event;
        tq::HandlerOwner owner;
        tq::AdHandler handler;
    };
    std::vector<I> inter;
    std::vector<R> rew;
};

struct AdPlacements : ::testing::Test {
    void SetUp() override {
        // Runs before each test, so every test sees the shipped ad settings, even if something
        // replaced the current ones.
        auto cfg = load_ad_config(std::string(TQ_SOURCE_DIR) + "/assets/config/ads.json");
        ASSERT_TRUE(cfg.ok()) << cfg.error().message;
        AdConfig::set_current(cfg.value());
    }
};

TEST_F(AdPlacements, StartHookRegistersHandlersThenSetsUpAndLoads) {
    // The fixture gets a pointer to the SDK, so the SDK is declared first: locals die in reverse
    // order, and it must outlive the engine.
    ScriptedSdk sdk;
    tqtest::EngineFixture f(&sdk);
    f.start("AdsOnly");
    EXPECT_TRUE(sdk.calls.empty()) << "nothing before the start hook";
    EXPECT_TRUE(AdInterstitial::instance.live()) << "registered in the creation hook";
    f.frames(1);
    const std::string unit = AdConfig::current().interstitial_unit;
    // Six handler registrations, three set-up calls and the first load make ten. Registration has
    // to come before init and the load, or an early event would find no handler.
    std::vector<std::string> first(sdk.calls.begin(), sdk.calls.begin() + 10);
    EXPECT_EQ(first, (std::vector<std::string>{"on_interstitial:0", "on_interstitial:1", "on_interstitial:2",
                                               "on_interstitial:3", "on_interstitial:4", "on_interstitial:5",
                                               "set_sdk_key", "set_user_id:USER_ID", "init",
                                               "load_interstitial:" + unit}));
}

TEST_F(AdPlacements, FailedLoadsRetryAfterGrowingDelaysAndASuccessResetsThem) {
    ScriptedSdk sdk;
    tqtest::EngineFixture f(&sdk);
    sdk.engine = f.engine.get();
    f.start("AdsOnly");
    // The delays below are compared as whole seconds, so frames must land on them. A step that did
    // not divide two seconds evenly would put the load on a later frame.
    f.frames(1, 64);
    ASSERT_EQ(sdk.interstitial_loads.size(), 1u);
    std::vector<double> delays;
    for (int failure = 0; failure < 8; ++failure) {
        // Count and time are both taken before the failure is fired; the loop then runs frames
        // until the count changes, which marks the retry.
        std::size_t loads = sdk.interstitial_loads.size();
        double failed_at = f.engine->game_time();
        EXPECT_EQ(sdk.fire(tq::InterstitialEvent::load_failed), 1);
        while (sdk.interstitial_loads.size() == loads) f.frames(1, 64);
        // Rounded to a microsecond, because the list below is compared with exact equality.
        delays.push_back(std::round((sdk.interstitial_loads.back() - failed_at) * 1e6) / 1e6);
    }
    // The delay is 2 to the power of the number of failures in a row, with the power held at 6:
    // the third failure waits 8 s, the sixth 64 s, and the seventh and eighth 64 s too.
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 16, 32, 64, 64, 64}));
    auto* placement = AdInterstitial::instance.get();
    EXPECT_EQ(placement->retryAttempt, 8) << "the counter keeps counting past the cap";
    // A loaded ad sets the counter to 0, so the failure after it counts as the first and waits 2 s
    // instead of 64.
    sdk.fire(tq::InterstitialEvent::loaded);
    EXPECT_EQ(placement->retryAttempt, 0);
    std::size_t loads = sdk.interstitial_loads.size();
    double failed_at = f.engine->game_time();
    sdk.fire(tq::InterstitialEvent::load_failed);
    while (sdk.interstitial_loads.size() == loads) f.frames(1, 64);
    EXPECT_NEAR(sdk.interstitial_loads.back() - failed_at, 2, 1e-6);
}

TEST_F(AdPlacements, LeavingTheSceneDropsThePendingRetryAndTheHandlers) {
    ScriptedSdk sdk;
    tqtest::EngineFixture f(&sdk);
    f.start("AdsOnly");
    f.frames(1);
    EXPECT_EQ(sdk.live_handler_count(), 14u);
    sdk.fire(tq::InterstitialEvent::load_failed);
    // The one timer is the retry that the failure has just scheduled.
    EXPECT_EQ(f.engine->pending_timers(), 1u);
    // The change of scene is carried out by the next frame. If the timer outlived the placement,
    // it would call into a destroyed object.
    f.engine->load_scene("EngineB");
    f.frames(1);
    EXPECT_EQ(f.engine->pending_timers(), 0u);
    EXPECT_EQ(sdk.live_handler_count(), 0u);
    EXPECT_EQ(sdk.fire(tq::InterstitialEvent::load_failed), 0) << "no handler of a destroyed placement runs";
    EXPECT_FALSE(AdInterstitial::instance.live());
}

TEST_F(AdPlacements, ShowRequestsShowOnlyAReadyAdAndStartNoLoad) {
    ScriptedSdk sdk;
    tqtest::EngineFixture f(&sdk);
    f.start("AdsOnly");
    f.frames(1);
    const std::string unit = AdConfig::current().interstitial_unit;
    // The scripted SDK records loads but not shows in `calls`, so an unchanged size proves that
    // the request started no load.
    std::size_t calls = sdk.calls.size();
    AdInterstitial::instance.get()->ShowInterstitial();
    EXPECT_EQ(sdk.shows, 0);
    EXPECT_EQ(sdk.calls.size(), calls) << "nothing is loaded by a request";
    sdk.ready[unit] = true;
    AdInterstitial::instance.get()->ShowInterstitial();
    AdInterstitial::instance.get()->ShowInterstitial();
    EXPECT_EQ(sdk.shows, 1) << "two requests, one ad";
}

TEST_F(AdPlacements, ASecondPlacementIsNotRegisteredButStillLoadsAndListens) {
    ScriptedSdk sdk;
    tqtest::EngineFixture f(&sdk);
    f.start("AdsTwice");
    f.frames(1);
    AdInterstitial* registered = AdInterstitial::instance.get();
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->id(), "one");
    // The placement that is not registered still runs its start hook, hence two inits and two
    // loads.
    EXPECT_EQ(std::count(sdk.calls.begin(), sdk.calls.end(), "init"), 2);
    EXPECT_EQ(sdk.interstitial_loads.size(), 2u);
    EXPECT_EQ(sdk.fire(tq::InterstitialEvent::load_failed), 2) << "both react to every event of their kind";
}

TEST(AdRetry, LevelOneWithNoFillReloadsOnTheDocumentedSchedule) {
    // Loads at 0, then each failure 1 s after its load and the delay after that.
    tq::RunOptions o = tqtest::headless_options("Level1", 60);
    // No load is ever filled, so the delay grows without being reset.
    o.ads.fill.mode = tq::AdFillPolicy::Mode::none;
    o.ads.load_latency = 1;
    // Long enough for the load at 197 s and too short for the next one, due at 197 + 1 + 64 = 262
    // s.
    o.seconds = 205;
    tqtest::RunResult res = tqtest::run(o);
    for (const char* call : {"load_interstitial", "load_rewarded"}) {
        std::vector<double> at;
        for (auto& l : res.find({{"ev", "ad"}, {"call", call}})) at.push_back(l["t"].get<double>());
        // Each time is the one before, plus 1 s of latency, plus the delay: 0 + 1 + 2 = 3, 3 + 1 +
        // 4 = 8, 8 + 1 + 8 = 17, and at the cap 132 + 1 + 64 = 197.
        const std::vector<double> want{0, 3, 8, 17, 34, 67, 132, 197};
        ASSERT_EQ(at.size(), want.size()) << call;
        const double start = at[0];
        // Latency and delays end on frame boundaries, so times may drift a little; three frames at
        // 60 a second are allowed, measured from the first load.
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(at[i] - start, want[i], 3.0 / 60) << call << " " << i;
    }
}

}  // namespace
