// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The engine's contract: hook and frame order, deferred loads, persistent
// objects, instance handles, taps, delayed calls and scene-file refusals.
#include <cmath>
#include <string>
#include <vector>

#include "engine/registry.hpp"
#include "support/engine_fixture.hpp"

namespace {

// Probe components write their hook calls into this shared log, and the tests drive an engine
// frame by frame through EngineFixture, then compare the log, the trace events or simple counters
// with what they expect. A test opens a scene with start, which runs the create hooks, then asks
// for taps, delayed calls or loads, whose effects show once frames run. The small component
// classes are registered by name, which is how lookups find them. The log is global, so a test
// clears it just before the stretch it measures.
std::vector<std::string> g_log;

// Records its hooks; buttons and delayed calls reach it by name.
class Probe : public tq::Component {
    TQ_COMPONENT(Probe);
    std::string next;
    tq::SceneObject* other = nullptr;
    // Counts calls for tests that care only whether a poke arrived; the log entry beside it serves
    // those that check order.
    int pokes = 0;

    void on_create() override { g_log.push_back("create:" + id()); }
    void on_start() override { g_log.push_back("start:" + id()); }
    void on_frame() override { g_log.push_back("frame:" + id()); }
    void on_destroy() override { g_log.push_back("destroy:" + id()); }
    void Poke() {
        ++pokes;
        g_log.push_back("poke:" + id());
    }
    // Only asks for the load. The scene is swapped after the frame, so this component is not
    // destroyed while its own method is still running.
    void Leave() { engine().load_scene(next); }
};

TQ_REGISTER_CLASS(Probe) {
    c.field("next", &Probe::next, tq::Need::optional);
    c.field("other", &Probe::other, tq::Need::optional);
    c.op("Poke", &Probe::Poke);
    c.op("Leave", &Probe::Leave);
    // A second name for the same method, so a call through the private name shows up in pokes like
    // any other.
    c.op("Secret", &Probe::Poke, tq::Access::private_op);
}

// Keeps its object across loads, as the curtain and the music do.
class Keeper : public tq::Component {
    TQ_COMPONENT(Keeper);
    // Goes on counting after a load only if this very component survived; a newly created one
    // would begin again at zero.
    int frames = 0;
    // Create hooks run while the scene opens, so the object is marked before the first frame and
    // the load that may follow it.
    void on_create() override { object().keep_across_loads(); }
    void on_frame() override { ++frames; }
};

// Nothing to bind, but the registration is still needed: without it a lookup of "Keeper" by name
// would find no class.
TQ_REGISTER_CLASS(Keeper) {}

// No frame hook of its own, and one inherited from Keeper.
class Quiet : public tq::Component {
    TQ_COMPONENT(Quiet);
    void on_start() override {}
};
TQ_REGISTER_CLASS(Quiet) {}
class Heir : public Keeper {
    TQ_COMPONENT(Heir);
};
TQ_REGISTER_CLASS(Heir) {}

// The engine calls on_frame only for classes that have one, their own or
// inherited.
TEST(FrameHooks, ClassesSayWhetherTheyHaveOne) {
    struct Case {
        const char* name;
        bool hook;
    };
    for (const Case& c : {Case{"Probe", true}, Case{"Keeper", true}, Case{"Heir", true}, Case{"Quiet", false}}) {
        const tq::ClassInfo* info = tq::ClassRegistry::global().find(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->frame_hook, c.hook) << c.name;
    }
}

// Returns the first component with this id, or null if there is none. The cast is unchecked, so
// the id must belong to a Probe. The pointer is good only until a load destroys that component;
// fetch it again after changing scenes.
Probe* probe(tq::Engine& e, const std::string& id) {
    for (auto& c : e.components())
        if (c->id() == id) return static_cast<Probe*>(c.get());
    return nullptr;
}

// A scripted SDK that only records when its events are delivered.
class RecordingSdk : public tq::AdSdk {
public:
    void set_sdk_key(std::string_view) override {}
    void set_user_id(std::string_view) override {}
    void initialize() override {}
    // Handlers are dropped, not stored, so no ad callback can run from here and live_handler_count
    // can answer 0.
    void on_initialized(tq::HandlerOwner, tq::InitHandler) override {}
    void on_interstitial(tq::InterstitialEvent, tq::HandlerOwner, tq::AdHandler) override {}
    void on_rewarded(tq::RewardedEvent, tq::HandlerOwner, tq::AdHandler) override {}
    void on_rewarded_short(tq::ShortRewardedEvent, tq::HandlerOwner, tq::ShortAdHandler) override {}
    void load_interstitial(std::string_view) override {}
    bool is_interstitial_ready(std::string_view) override { return false; }
    void show_interstitial(std::string_view) override {}
    void load_rewarded(std::string_view) override {}
    bool is_rewarded_ready(std::string_view) override { return false; }
    void show_rewarded(std::string_view) override {}
    void create_banner(std::string_view, tq::BannerPosition) override {}
    void set_banner_color(std::string_view, std::uint32_t) override {}
    void show_banner(std::string_view) override {}
    void hide_banner(std::string_view) override {}
    // Marks the point in the frame where the engine hands over ad events, which lets a test place
    // that step among the hooks.
    void deliver_events() override { g_log.push_back("ads"); }
    std::size_t live_handler_count() const override { return 0; }
};

struct EngineTest : ::testing::Test {
    // Entries from an earlier test would break the comparisons of the whole log. The fixture is
    // made later, inside the test body, so its create entries are kept.
    void SetUp() override { g_log.clear(); }
};

// Waits and delays become nanoseconds rounded half away from zero; nothing
// below zero (or not a number) and nothing past a billion seconds.
TEST(SecondsToNs, RoundsToTheNearestNanosecondWithinTheEdges) {
    struct Case {
        double seconds;
        std::int64_t ns;
    };
    // 2.5 ns must give 3, where rounding half to even would give 2. 1e12 seconds would be 1e21 ns,
    // beyond a signed 64-bit integer, so it is held at 1e9 seconds, which is 1e18 ns. NaN must
    // give 0 because converting it to an integer is undefined.
    for (const Case c : {Case{0.5e-9, 1}, Case{2.5e-9, 3}, Case{0.1, 100'000'000}, Case{0, 0}, Case{-1, 0},
                         Case{NAN, 0}, Case{1e12, 1'000'000'000'000'000'000}})
        EXPECT_EQ(tq::seconds_to_ns(c.seconds), c.ns) << c.seconds;
}

TEST_F(EngineTest, OneFrameRunsInputAdsStartFrameTimersInThatOrder) {
    // Declared before the fixture so that it is destroyed after it, since the fixture is given its
    // address.
    RecordingSdk sdk;
    tqtest::EngineFixture f(&sdk);
    f.start("EngineA");
    EXPECT_EQ(g_log, (std::vector<std::string>{"create:first", "create:second"}));
    Probe* first = probe(*f.engine, "first");
    first->invoke("Poke", 0.0);  // due at once: runs in step 5 of the next frame
    f.engine->tap_button(*f.engine->find_object("btn"));
    // Cleared after both requests: had the tap or the zero delay run Poke on the spot, its entry
    // would be lost here and the list below would be one short. The first poke expected below is
    // the tap, the last is the delayed call.
    g_log.clear();
    f.frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"poke:first", "ads", "start:first", "start:second", "frame:first",
                                               "frame:second", "poke:first"}));
    // A second frame shows that start hooks, the tap and the delayed call each happen once and do
    // not repeat.
    g_log.clear();
    f.frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ads", "frame:first", "frame:second"}));
}

TEST_F(EngineTest, LoadTakesEffectAfterTheFrameAndTheLaterRequestWins) {
    tqtest::EngineFixture f;
    f.start("EngineA");
    f.frames(1);
    g_log.clear();
    f.engine->load_scene("EngineKeep");
    f.engine->load_scene("EngineB");
    // Neither request has touched the scene yet. The old scene still gets its full frame, then its
    // destroy hooks run before the new scene's create hooks.
    EXPECT_EQ(f.engine->scene_name(), "EngineA");
    f.frames(1);
    EXPECT_EQ(f.engine->scene_name(), "EngineB");
    EXPECT_EQ(g_log, (std::vector<std::string>{"frame:first", "frame:second", "destroy:first", "destroy:second",
                                               "create:third"}));
    // Both requests are traced, but only the winner starts: the two scene_start events are EngineA
    // and EngineB, with none for EngineKeep.
    auto requests = f.events("load_request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["name"], "EngineKeep");
    EXPECT_EQ(requests[1]["name"], "EngineB");
    auto starts = f.events("scene_start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1]["name"], "EngineB");
    // The new scene's start hooks wait for the next frame.
    g_log.clear();
    f.frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"start:third", "frame:third"}));
}

TEST_F(EngineTest, RefusedLoadKeepsTheCurrentSceneRunning) {
    tqtest::EngineFixture f;
    f.start("EngineA");
    f.engine->load_scene("NoSuchScene");
    f.frames(1);
    EXPECT_EQ(f.engine->scene_name(), "EngineA");
    ASSERT_TRUE(f.engine->load_error().has_value());
    EXPECT_EQ(*f.engine->load_error(), "no scene named NoSuchScene");
    // The start hooks already ran in the frame that refused the load, so only frame hooks remain.
    // A create or destroy entry here would mean the scene had been torn down or rebuilt.
    g_log.clear();
    f.frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"frame:first", "frame:second"}));
}

TEST_F(EngineTest, PersistentObjectsSurviveEveryLaterLoadOnce) {
    tqtest::EngineFixture f;
    f.start("EngineKeep");
    f.engine->load_scene("EngineB");
    f.frames(1);
    f.engine->load_scene("EngineA");
    f.frames(1);
    EXPECT_EQ(f.engine->scene_name(), "EngineA");
    ASSERT_NE(f.engine->find_object("keeper"), nullptr);
    // The child has no Keeper of its own to be checked here; it must come along with the parent
    // that was kept.
    ASSERT_NE(f.engine->find_object("keeperChild"), nullptr);
    EXPECT_EQ(f.engine->find_object("plain"), nullptr);
    auto* keeper = static_cast<Keeper*>(f.engine->find_component("Keeper"));
    ASSERT_NE(keeper, nullptr);
    // One frame ran in EngineKeep before the first load and one in EngineB before the second,
    // which makes 2. EngineA has been loaded but has not run a frame yet.
    EXPECT_EQ(keeper->frames, 2);
    EXPECT_EQ(f.events("music").size(), 1u) << "music must not restart on a load";
    EXPECT_EQ(f.engine->music_objects(), 1u);
}

TEST_F(EngineTest, TapsReachOnlyShownEnabledButtons) {
    tqtest::EngineFixture f;
    f.start("EngineA");
    Probe* first = probe(*f.engine, "first");
    f.engine->tap_at({540, 960});  // over "btn"
    f.frames(1);
    EXPECT_EQ(first->pokes, 1);
    f.engine->tap_at({540, 300});  // over the disabled button
    f.frames(1);
    EXPECT_EQ(first->pokes, 1);
    f.engine->find_object("panel")->set_active(false);
    f.engine->tap_at({540, 960});
    // Names the button directly instead of a point on the screen, so the hidden parent must stop
    // this route as well.
    f.engine->tap_button(*f.engine->find_object("btn"));
    f.frames(1);
    EXPECT_EQ(first->pokes, 1) << "a hidden parent hides its buttons";
    f.engine->find_object("panel")->set_active(true);
    f.engine->set_suspended(true);
    f.engine->tap_at({540, 960});
    f.frames(1);
    // A frame after the suspension ends shows that the tap was dropped, not held back and
    // delivered late.
    f.engine->set_suspended(false);
    f.frames(1);
    EXPECT_EQ(first->pokes, 1) << "no taps while an ad covers the game";
    // Taps that were ignored leave no trace event; only the first one counts.
    EXPECT_EQ(f.events("tap").size(), 1u);
}

TEST_F(EngineTest, SuspendStopsGameTimeHooksAndCalls) {
    tqtest::EngineFixture f;
    f.start("EngineA");
    f.frames(1);
    Probe* first = probe(*f.engine, "first");
    // Due after 0.05 s of game time. More than 0.5 s of real time passes while suspended without
    // firing it, then three running frames are enough, so delays follow the game clock.
    first->invoke("Poke", 0.05);
    double t = f.engine->game_time();
    f.engine->set_suspended(true);
    g_log.clear();
    f.frames(30);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(f.engine->game_time(), t);
    EXPECT_EQ(f.engine->delta_time(), 0.0f);
    EXPECT_GT(f.engine->real_time(), 0.5);
    f.engine->set_suspended(false);
    f.frames(3);
    EXPECT_EQ(first->pokes, 1);
}

TEST_F(EngineTest, DelayedCallsByNameAreDroppedWithTheirComponent) {
    tqtest::EngineFixture f;
    f.start("EngineA");
    Probe* first = probe(*f.engine, "first");
    first->invoke("Secret", 1.0);  // private operations can be called by name
    first->invoke("Nope", 1.0);
    // The unknown name is refused at the call itself, before any frame runs.
    ASSERT_EQ(f.log_texts("error").size(), 1u);
    EXPECT_EQ(f.log_texts("error")[0], "Probe: no operation named \"Nope\" to call later");
    f.seconds(1.0);
    EXPECT_EQ(first->pokes, 1);
    first->invoke("Poke", 2.0);
    // Exactly one: the finished Secret call is gone and the refused one never left a timer.
    EXPECT_EQ(f.engine->pending_timers(), 1u);
    f.engine->load_scene("EngineB");
    f.frames(1);
    EXPECT_EQ(f.engine->pending_timers(), 0u);
}

// Instance handles: empty until set, empty again once the component is gone.
struct Service : tq::Component {
    TQ_COMPONENT(Service);
    // Static, so it outlives every engine and test in the program. A test that needs it empty has
    // to clear it first.
    static inline tq::Instance<Service> instance{"Service"};
    int calls = 0;
    // Registers in the start hook, so after a load the handle stays empty until the new scene's
    // first frame.
    void on_start() override { instance.register_if_none(*this); }
    void Ping() { ++calls; }
};
TQ_REGISTER_CLASS(Service) {}

TEST_F(EngineTest, InstanceHandleIsEmptyWhenUnsetOrDestroyedAndTheNextSceneRegisters) {
    tqtest::EngineFixture f;
    Service::instance.clear();
    Service::instance.call(&Service::Ping, "Ping");
    ASSERT_EQ(f.log_texts("warning").size(), 1u);
    EXPECT_EQ(f.log_texts("warning")[0], "no live Service is registered; Ping did nothing");

    f.start("EngineService");
    f.frames(1);
    Service* first = Service::instance.get();
    ASSERT_NE(first, nullptr);
    Service::instance.call(&Service::Ping, "Ping");
    EXPECT_EQ(first->calls, 1);
    f.engine->load_scene("EngineService");
    // This frame ends with the swap: the old service is destroyed and the new one created but not
    // started, so a call made now only warns. From here on first points at a destroyed component
    // and must not be read.
    f.frames(1);
    EXPECT_FALSE(Service::instance.live()) << "the old scene's service is gone";
    Service::instance.call(&Service::Ping, "Ping");
    EXPECT_EQ(f.log_texts("warning").size(), 2u);
    f.frames(1);
    ASSERT_TRUE(Service::instance.live());
    EXPECT_NE(Service::instance.get(), nullptr);
}

TEST_F(EngineTest, TraceReportsOnlyRealChanges) {
    tqtest::EngineFixture f;
    f.start("EngineA");
    tq::SceneObject* box = f.engine->find_object("box");
    box->set_active(true);  // already shown
    box->set_active(false);
    box->set_active(false);
    box->animator()->set_bool("grow", true);
    box->animator()->set_bool("grow", true);
    // This button begins disabled, so disabling it changes nothing and only the enabling below is
    // traced. No frame runs in this test: the events are recorded as the setters are called.
    f.engine->find_object("disabledBtn")->button->set_enabled(false);
    f.engine->find_object("disabledBtn")->button->set_enabled(true);
    EXPECT_EQ(f.events("hide").size(), 1u);
    EXPECT_EQ(f.events("show").size(), 0u);
    EXPECT_EQ(f.events("param").size(), 1u);
    ASSERT_EQ(f.events("button").size(), 1u);
    EXPECT_EQ(f.events("button")[0]["enabled"], true);
}

}  // namespace
