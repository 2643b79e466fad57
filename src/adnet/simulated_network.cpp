// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The simulated ad network: seeded fill decisions, timers on the network's own
// real-time clock, a delivery queue drained once per frame, and handlers that
// are withdrawn as soon as their owner is gone.
#include "adnet/simulated_network.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "services/trace.hpp"

namespace tq {

// ---------------------------------------------------------------------------
// Fill policy text

namespace {

// Quotes the whole policy text in front of the reason, so "flaky:2:7" is refused as: ad fill
// policy "flaky:2:7": failure probability 2 is not between 0 and 1.
Error policy_error(std::string_view text, std::string_view what) {
    std::string msg = "ad fill policy \"";
    msg.append(text);
    msg.append("\": ");
    msg.append(what);
    return Error{std::move(msg)};
}

}  // namespace

// "fill" and "none" must match the whole text. For "flaky:0.25:7" the part after the prefix is
// split at its first colon into probability "0.25" and seed "7", and each must parse to its last
// character. The flaky fields are set only once both have passed.
Result<AdFillPolicy> parse_ad_fill_policy(std::string_view text) {
    AdFillPolicy policy;
    if (text == "fill") {
        policy.mode = AdFillPolicy::Mode::fill;
        return policy;
    }
    if (text == "none") {
        policy.mode = AdFillPolicy::Mode::none;
        return policy;
    }
    constexpr std::string_view flaky_prefix = "flaky:";
    // substr clamps its length, so a text shorter than the prefix compares unequal here instead of
    // throwing.
    if (text.substr(0, flaky_prefix.size()) != flaky_prefix) {
        return policy_error(text, "expected fill, none or flaky:P:SEED");
    }
    const std::string_view rest = text.substr(flaky_prefix.size());
    // Only the first colon splits. A further one stays in the seed, so "flaky:0.5:1:2" gives the
    // seed text "1:2", which is refused below.
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return policy_error(text, "expected flaky:P:SEED (missing seed)");
    }
    const std::string_view p_text = rest.substr(0, colon);
    const std::string_view seed_text = rest.substr(colon + 1);

    double p = 0.0;
    {
        const char* first = p_text.data();
        const char* last = p_text.data() + p_text.size();
        auto [ptr, ec] = std::from_chars(first, last, p, std::chars_format::general);
        // from_chars stops at the first character it can't use, so the ptr check is what refuses
        // "0.5x". It also accepts "inf" and "nan", which the isfinite check turns away.
        if (p_text.empty() || ec != std::errc() || ptr != last || !std::isfinite(p)) {
            return policy_error(text, "failure probability \"" + std::string(p_text) +
                                          "\" is not a number");
        }
        // Both ends are allowed: with 0 no load fails, and with 1 every load fails, because the
        // draw in load() stays below 1.
        if (p < 0.0 || p > 1.0) {
            return policy_error(text, "failure probability " + std::string(p_text) +
                                          " is not between 0 and 1");
        }
    }

    std::uint64_t seed = 0;
    {
        const char* first = seed_text.data();
        const char* last = seed_text.data() + seed_text.size();
        auto [ptr, ec] = std::from_chars(first, last, seed, 10);
        // For an unsigned type from_chars takes no minus sign and reports a value above 2^64 - 1
        // through ec, so neither wraps round to some other seed.
        if (seed_text.empty() || ec != std::errc() || ptr != last) {
            return policy_error(text, "seed \"" + std::string(seed_text) +
                                          "\" is not an unsigned 64-bit integer");
        }
    }

    policy.mode = AdFillPolicy::Mode::flaky;
    policy.fail_probability = p;
    policy.seed = seed;
    return policy;
}

// ---------------------------------------------------------------------------
// Simulated network

namespace {

// Codes put in an event's error: the first goes with a failed load, the other two with a refused
// show.
constexpr int kErrorNoFill = 204;
constexpr int kErrorNotReady = -24;
constexpr int kErrorAdShowing = -23;
// What a finished rewarded ad pays in the simulation.
constexpr double kRewardedRevenue = 0.01;
// Timers this close past the clock count as due, so that a frame-by-frame
// walk of 1/60 s steps reaches a latency of exactly 1 s.
constexpr double kTimeSlack = 1e-9;

// These counts size the handler arrays and bound the indexes into them. They rest on the named
// enumerator being the last one: an event added after it would be refused by the range checks.
constexpr std::size_t kInterstitialEvents =
    static_cast<std::size_t>(InterstitialEvent::display_failed) + 1;
constexpr std::size_t kRewardedEvents = static_cast<std::size_t>(RewardedEvent::received_reward) + 1;
constexpr std::size_t kShortRewardedEvents = static_cast<std::size_t>(ShortRewardedEvent::hidden) + 1;

// Looked up by enumerator value, so the order must follow the enum. A list that is too short still
// compiles and leaves null pointers at its end.
constexpr std::array<const char*, kInterstitialEvents> kInterstitialNames = {
    "interstitial_loaded", "interstitial_load_failed", "interstitial_displayed",
    "interstitial_clicked", "interstitial_hidden", "interstitial_display_failed",
};
constexpr std::array<const char*, kRewardedEvents> kRewardedNames = {
    "rewarded_loaded",       "rewarded_load_failed", "rewarded_displayed",
    "rewarded_clicked",      "rewarded_revenue_paid", "rewarded_hidden",
    "rewarded_display_failed", "rewarded_received_reward",
};

// One registered handler. The owner is held weakly, so registering does not keep it alive; its
// expiry is what withdraws the handler.
template <class Fn>
struct Slot {
    HandlerOwner owner;
    Fn fn;
};

// Slots are shared so that a delivery can snapshot a list cheaply.
template <class Fn>
using SlotList = std::vector<std::shared_ptr<const Slot<Fn>>>;

// Keeps the order of the remaining slots. It may run while a delivery is in progress, because
// call_all walks a copy of the list and not the list itself.
template <class Fn>
void prune(SlotList<Fn>& list) {
    std::erase_if(list, [](const auto& s) { return s->owner.expired(); });
}

// Counts without removing, so that it works on a const network; expired slots may still sit in the
// list.
template <class Fn>
std::size_t count_live(const SlotList<Fn>& list) {
    std::size_t n = 0;
    for (const auto& s : list) n += s->owner.expired() ? 0 : 1;
    return n;
}

// Appends without looking for duplicates: a handler registered twice is called twice.
template <class Fn>
void add_slot(SlotList<Fn>& list, HandlerOwner owner, Fn fn) {
    // A handler without a live owner would never be called; keep nothing.
    if (owner.expired() || !fn) return;
    list.push_back(std::make_shared<const Slot<Fn>>(Slot<Fn>{std::move(owner), std::move(fn)}));
}

// Calls every handler of a snapshot whose owner is alive at the moment of its
// call; the owner stays locked for the duration of the call.
template <class Fn, class... Args>
void call_all(const SlotList<Fn>& snapshot, const Args&... args) {
    // Slots run in the order they were registered. The owner is locked per slot, so one destroyed
    // by an earlier handler in this loop is skipped.
    for (const auto& slot : snapshot) {
        if (auto alive = slot->owner.lock()) slot->fn(args...);
    }
}

enum class Channel { init, interstitial, rewarded };

// An event waiting for deliver_events(). It owns its strings, since the unit passed by the caller
// may be gone by then. The init channel uses neither which nor args, and twin is read for rewarded
// events only.
struct QueuedEvent {
    Channel channel = Channel::init;
    std::size_t which = 0;  // InterstitialEvent or RewardedEvent value
    AdEventArgs args;
    std::optional<ShortRewardedEvent> twin;  // short-form rewarded event fired alongside
};

// Orders the timer map. Since seq is unique, two timers due at the same time never collide as
// keys: two loads made at 2.0 s with a latency of 1 s are both due at 3.0 and fire in call order.
struct TimerKey {
    double due = 0.0;
    std::uint64_t seq = 0;  // call order, breaks ties between equal times
    bool operator<(const TimerKey& o) const {
        if (due != o.due) return due < o.due;
        return seq < o.seq;
    }
};

// What a timer does when due. The defaults describe a finished initialisation, and initialize()
// relies on that by passing an empty TimerAction. An ad_end timer acts on the current ad, whatever
// its kind and unit say.
struct TimerAction {
    enum class Type { load_done, init_done, ad_end } type = Type::init_done;
    AdKind kind = AdKind::interstitial;
    std::string unit;
    bool success = false;
};

// Turns NaN, infinity and negative values into 0. A NaN due time would break the ordering of the
// timer map, and an infinite one would never come due.
double sane_seconds(double s) { return std::isfinite(s) && s > 0.0 ? s : 0.0; }

}  // namespace

// All state of the network. Calls such as load() add timers; advance() moves the clock and fires
// those due, which changes state and queues events; deliver_events() later hands the events to the
// handlers. Handlers therefore never run inside load(), show() or advance().
struct SimulatedAdNetwork::Impl {
    SimulatedAdSettings settings;
    // Not owned, and may be null, so every use checks it first.
    Trace* trace = nullptr;
    // Told true when a full-screen ad starts and false when it ends; may be empty.
    std::function<void(bool)> suspend;
    // Drawn from once per load, in flaky mode only. Interstitial and rewarded loads share it, so
    // for one seed the outcomes depend on the order of all loads.
    std::mt19937_64 rng;

    // Seconds on the network's own clock. Only advance() moves it, and never backwards.
    double now = 0.0;
    std::uint64_t next_seq = 0;
    std::map<TimerKey, TimerAction> timers;
    std::deque<QueuedEvent> queue;

    SlotList<InitHandler> init_handlers;
    std::array<SlotList<AdHandler>, kInterstitialEvents> interstitial_handlers;
    std::array<SlotList<AdHandler>, kRewardedEvents> rewarded_handlers;
    std::array<SlotList<ShortAdHandler>, kShortRewardedEvents> short_handlers;

    // Units with a loaded, not yet shown ad.
    std::map<std::string, bool, std::less<>> interstitial_ready;
    // A shown ad leaves its entry in place with the value false. The transparent comparison lets
    // is_ready() search with a string_view without building a string.
    std::map<std::string, bool, std::less<>> rewarded_ready;

    // The one full-screen ad on screen, of either kind. It is set and cleared together with
    // current_end, the key of the timer that will end it.
    std::optional<ShownAd> current;
    double current_shown_at = 0.0;
    std::optional<TimerKey> current_end;

    // In order of creation, at most one per unit.
    std::vector<BannerState> banners;
    bool initialized = false;
    // Set from an initialise call until its initialised event is queued:
    // further calls in that time join it instead of raising another event.
    bool init_in_flight = false;
    std::size_t key_length = 0;
    SdkConfiguration config;

    void trace_call(const char* call) {
        if (trace) trace->emit("ad", {{"call", call}});
    }
    void trace_call(const char* call, std::string_view unit) {
        if (trace) trace->emit("ad", {{"call", call}, {"unit", unit}});
    }

    // A delay of 0 does not fire at once: the timer waits for the next call of advance(), or for a
    // later turn of its loop if one is running.
    void add_timer(double delay, TimerAction action) {
        timers.emplace(TimerKey{now + delay, next_seq++}, std::move(action));
    }

    // Runs at every registration and after every delivery that had events, so lists do not keep
    // growing with handlers of owners long gone.
    void prune_all() {
        prune(init_handlers);
        for (auto& l : interstitial_handlers) prune(l);
        for (auto& l : rewarded_handlers) prune(l);
        for (auto& l : short_handlers) prune(l);
    }

    static AdEventArgs args_for(std::string_view unit) {
        AdEventArgs a;
        a.ad_unit_id.assign(unit);
        a.info.ad_unit_id.assign(unit);
        return a;
    }

    void queue_interstitial(InterstitialEvent e, AdEventArgs args) {
        queue.push_back({Channel::interstitial, static_cast<std::size_t>(e), std::move(args), {}});
    }
    void queue_rewarded(RewardedEvent e, AdEventArgs args,
                        std::optional<ShortRewardedEvent> twin = std::nullopt) {
        queue.push_back({Channel::rewarded, static_cast<std::size_t>(e), std::move(args), twin});
    }
    // Lets show() and fire() name the event for both kinds in one call. Only the one matching kind
    // is queued, and the twin is dropped for interstitials.
    void queue_event(AdKind kind, InterstitialEvent ie, RewardedEvent re, AdEventArgs args,
                     std::optional<ShortRewardedEvent> twin = std::nullopt) {
        if (kind == AdKind::interstitial) {
            queue_interstitial(ie, std::move(args));
        } else {
            queue_rewarded(re, std::move(args), twin);
        }
    }

    auto& ready_map(AdKind kind) {
        return kind == AdKind::interstitial ? interstitial_ready : rewarded_ready;
    }

    // Uses find rather than operator[], so asking about an unknown unit answers false without
    // adding an entry.
    bool is_ready(AdKind kind, std::string_view unit) {
        auto& m = ready_map(kind);
        auto it = m.find(unit);
        return it != m.end() && it->second;
    }

    // The outcome is settled now and only reported after the latency, so random draws follow call
    // order and not completion order. Two loads of one unit raise two events, but readiness is a
    // single flag: if both finish before a show, that show uses up both.
    void load(AdKind kind, std::string_view unit) {
        trace_call(kind == AdKind::interstitial ? "load_interstitial" : "load_rewarded", unit);
        bool success = true;
        switch (settings.fill.mode) {
            case AdFillPolicy::Mode::fill: success = true; break;
            case AdFillPolicy::Mode::none: success = false; break;
            case AdFillPolicy::Mode::flaky: {
                // 53 random bits in [0, 1): the same on every standard library.
                const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
                // The comparison is strict: with a probability of 0.25 a draw of 0.2 fails and one
                // of exactly 0.25 fills.
                success = !(u < settings.fill.fail_probability);
                break;
            }
        }
        TimerAction a;
        a.type = TimerAction::Type::load_done;
        a.kind = kind;
        a.unit.assign(unit);
        a.success = success;
        add_timer(settings.load_latency, std::move(a));
    }

    // Takes effect at once, without a timer, but its events still wait in the queue. A refused
    // show queues display_failed and leaves the ready flag as it was, so a loaded ad can be shown
    // later.
    void show(AdKind kind, std::string_view unit) {
        trace_call(kind == AdKind::interstitial ? "show_interstitial" : "show_rewarded", unit);
        AdEventArgs args = args_for(unit);
        if (current || !is_ready(kind, unit)) {
            // An ad already showing is the reason given even when the requested unit is not ready
            // either.
            if (current) {
                args.error = {kErrorAdShowing, "another full-screen ad is showing"};
            } else {
                args.error = {kErrorNotReady, "no ad is ready for unit " + std::string(unit)};
            }
            queue_event(kind, InterstitialEvent::display_failed, RewardedEvent::display_failed,
                        std::move(args));
            return;
        }
        // is_ready() has just found this entry, so find cannot miss. Clearing it uses the ad up; a
        // load that finishes while the ad is showing sets it again for the next one.
        ready_map(kind).find(unit)->second = false;
        queue_event(kind, InterstitialEvent::displayed, RewardedEvent::displayed, std::move(args),
                    ShortRewardedEvent::displayed);

        current = ShownAd{kind, std::string(unit), 0.0, settings.ad_duration};
        current_shown_at = now;
        // Built by hand instead of through add_timer(), because the key must be kept to cancel the
        // timer if the ad is closed early.
        const TimerKey end{now + settings.ad_duration, next_seq++};
        timers.emplace(end, TimerAction{TimerAction::Type::ad_end, kind, std::string(unit), true});
        current_end = end;
        // Called last, so a callback that asks for the current ad already finds it.
        if (suspend) suspend(true);
    }

    // Reached both from the ad's timer and from close_current_ad(), so closing an ad early queues
    // the same events as letting it run out.
    void end_current_ad() {
        if (!current) return;
        // Moved out before the reset because the events below still need its kind and unit.
        const ShownAd ad = std::move(*current);
        current.reset();
        // Without this, closing early would leave a timer that ends the wrong ad: with a duration
        // of 5 s, an ad shown at 10 and closed at 12 leaves one due at 15, which would cut an ad
        // shown at 13 to 2 s. When the timer itself led here, it is already out of the map and
        // nothing is erased.
        if (current_end) timers.erase(*current_end);
        current_end.reset();
        if (ad.kind == AdKind::rewarded) {
            AdEventArgs paid = args_for(ad.unit);
            paid.info.revenue = kRewardedRevenue;
            queue_rewarded(RewardedEvent::revenue_paid, std::move(paid));
            AdEventArgs reward = args_for(ad.unit);
            reward.reward = {"coins", 1};
            queue_rewarded(RewardedEvent::received_reward, std::move(reward));
            // Queued last, so handlers of hidden run after the revenue and the reward have been
            // delivered.
            queue_rewarded(RewardedEvent::hidden, args_for(ad.unit), ShortRewardedEvent::hidden);
        } else {
            queue_interstitial(InterstitialEvent::hidden, args_for(ad.unit));
        }
        if (suspend) suspend(false);
    }

    // Applies a due timer: state changes immediately and the matching event is queued, so polling
    // can see the change before any handler hears of it.
    void fire(const TimerAction& a) {
        switch (a.type) {
            case TimerAction::Type::init_done:
                initialized = true;
                init_in_flight = false;
                queue.push_back({Channel::init, 0, {}, {}});
                break;
            case TimerAction::Type::load_done: {
                AdEventArgs args = args_for(a.unit);
                if (a.success) {
                    ready_map(a.kind)[a.unit] = true;
                    queue_event(a.kind, InterstitialEvent::loaded, RewardedEvent::loaded,
                                std::move(args), ShortRewardedEvent::loaded);
                } else {
                    args.error = {kErrorNoFill, "no fill"};
                    // The ready flag is left alone, so an ad loaded earlier for the same unit
                    // stays available.
                    queue_event(a.kind, InterstitialEvent::load_failed, RewardedEvent::load_failed,
                                std::move(args));
                }
                break;
            }
            case TimerAction::Type::ad_end:
                end_current_ad();
                break;
        }
    }

    void update_shown_for() {
        // Capped at the duration, because the clock can stand slightly past the ad's end.
        if (current) current->shown_for = std::min(current->duration, now - current_shown_at);
    }

    void advance(double seconds) {
        // Infinity would make every timer due, and NaN or a negative step would spoil the clock.
        // Zero is accepted and still fires timers that are due now.
        if (!std::isfinite(seconds) || seconds < 0.0) return;
        const double target = now + seconds;
        // One timer at a time: firing one may add others (a callback may load
        // or show), and those are taken in their own turn.
        while (!timers.empty() && timers.begin()->first.due <= target + kTimeSlack) {
            // Taken out of the map before firing, since firing can itself add or erase timers; the
            // node keeps the action alive meanwhile.
            auto node = timers.extract(timers.begin());
            // The clock stops at each timer's due time, so a timer added while firing counts from
            // that moment and not from the end of the step. In a step from 0 to 3 s, a 1 s load
            // started when a timer fires at 1 s still finishes at 2 s.
            now = std::max(now, node.key().due);
            update_shown_for();
            fire(node.mapped());
        }
        // A timer taken within the slack may have put the clock just past the target; max keeps it
        // there rather than stepping back.
        now = std::max(now, target);
        update_shown_for();
    }

    // Writes the trace entry before calling handlers, so whatever they trace themselves comes
    // after the event that caused it.
    void deliver(const QueuedEvent& ev) {
        switch (ev.channel) {
            case Channel::init: {
                if (trace) trace->emit("ad_event", {{"event", "initialized"}});
                // A handler may register others, which prunes and appends to this very list;
                // walking a copy keeps the loop valid. Handlers added meanwhile first hear the
                // next event.
                const SlotList<InitHandler> snapshot = init_handlers;
                const SdkConfiguration cfg = config;
                call_all(snapshot, cfg);
                prune(init_handlers);
                break;
            }
            case Channel::interstitial: {
                if (ev.which >= kInterstitialEvents) return;
                if (trace) {
                    trace->emit("ad_event", {{"event", kInterstitialNames[ev.which]},
                                             {"unit", ev.args.ad_unit_id}});
                }
                const SlotList<AdHandler> snapshot = interstitial_handlers[ev.which];
                call_all(snapshot, ev.args);
                prune(interstitial_handlers[ev.which]);
                break;
            }
            case Channel::rewarded: {
                if (ev.which >= kRewardedEvents) return;
                if (trace) {
                    trace->emit("ad_event", {{"event", kRewardedNames[ev.which]},
                                             {"unit", ev.args.ad_unit_id}});
                }
                const SlotList<AdHandler> snapshot = rewarded_handlers[ev.which];
                call_all(snapshot, ev.args);
                prune(rewarded_handlers[ev.which]);
                if (ev.twin) {
                    const auto t = static_cast<std::size_t>(*ev.twin);
                    // Copied after the full handlers have run, so a short handler that one of them
                    // registers still gets this event.
                    const SlotList<ShortAdHandler> short_snapshot = short_handlers[t];
                    call_all(short_snapshot, ev.args.ad_unit_id);
                    prune(short_handlers[t]);
                }
                break;
            }
        }
    }

    // The pointer is good only until another banner is added, which may move the vector's
    // elements.
    BannerState* find_banner(std::string_view unit) {
        for (auto& b : banners) {
            if (b.unit == unit) return &b;
        }
        return nullptr;
    }
};

SimulatedAdNetwork::SimulatedAdNetwork(SimulatedAdSettings settings, Trace* trace,
                                       std::function<void(bool)> suspend)
    : impl_(std::make_unique<Impl>()) {
    settings.load_latency = sane_seconds(settings.load_latency);
    settings.ad_duration = sane_seconds(settings.ad_duration);
    settings.init_latency = sane_seconds(settings.init_latency);
    // The seed is read before settings is moved from on the next line.
    impl_->rng.seed(settings.fill.seed);
    impl_->settings = std::move(settings);
    impl_->trace = trace;
    impl_->suspend = std::move(suspend);
}

// Defined here, where Impl is a complete type and can be deleted. Events still queued are dropped
// without calling handlers.
SimulatedAdNetwork::~SimulatedAdNetwork() = default;

void SimulatedAdNetwork::set_sdk_key(std::string_view key) {
    // Only the length is kept: the key must not reach traces or logs.
    impl_->key_length = key.size();
    if (impl_->trace) impl_->trace->emit("ad", {{"call", "set_sdk_key"}, {"length", key.size()}});
}

void SimulatedAdNetwork::set_user_id(std::string_view user_id) {
    if (impl_->trace) impl_->trace->emit("ad", {{"call", "set_user_id"}, {"user_id", user_id}});
}

// Each call is traced, even one that joins an initialisation under way. A call made after that has
// finished starts another and raises a second event.
void SimulatedAdNetwork::initialize() {
    impl_->trace_call("init");
    if (impl_->init_in_flight) return;
    impl_->init_in_flight = true;
    impl_->add_timer(impl_->settings.init_latency, TimerAction{});
}

// Past events are not replayed: a handler registered after the initialised event was delivered
// waits for another one.
void SimulatedAdNetwork::on_initialized(HandlerOwner owner, InitHandler h) {
    impl_->prune_all();
    add_slot(impl_->init_handlers, std::move(owner), std::move(h));
}

void SimulatedAdNetwork::on_interstitial(InterstitialEvent e, HandlerOwner owner, AdHandler h) {
    impl_->prune_all();
    const auto i = static_cast<std::size_t>(e);
    // A value outside the enum is ignored, and its handler is not kept.
    if (i < kInterstitialEvents) add_slot(impl_->interstitial_handlers[i], std::move(owner), std::move(h));
}

void SimulatedAdNetwork::on_rewarded(RewardedEvent e, HandlerOwner owner, AdHandler h) {
    impl_->prune_all();
    const auto i = static_cast<std::size_t>(e);
    if (i < kRewardedEvents) add_slot(impl_->rewarded_handlers[i], std::move(owner), std::move(h));
}

void SimulatedAdNetwork::on_rewarded_short(ShortRewardedEvent e, HandlerOwner owner,
                                           ShortAdHandler h) {
    impl_->prune_all();
    const auto i = static_cast<std::size_t>(e);
    if (i < kShortRewardedEvents) add_slot(impl_->short_handlers[i], std::move(owner), std::move(h));
}

void SimulatedAdNetwork::load_interstitial(std::string_view unit) {
    impl_->load(AdKind::interstitial, unit);
}

bool SimulatedAdNetwork::is_interstitial_ready(std::string_view unit) {
    const bool ready = impl_->is_ready(AdKind::interstitial, unit);
    if (impl_->trace) {
        impl_->trace->emit("ad", {{"call", "interstitial_ready"}, {"unit", unit}, {"ready", ready}});
    }
    return ready;
}

void SimulatedAdNetwork::show_interstitial(std::string_view unit) {
    impl_->show(AdKind::interstitial, unit);
}

void SimulatedAdNetwork::load_rewarded(std::string_view unit) {
    impl_->load(AdKind::rewarded, unit);
}

bool SimulatedAdNetwork::is_rewarded_ready(std::string_view unit) {
    const bool ready = impl_->is_ready(AdKind::rewarded, unit);
    if (impl_->trace) {
        impl_->trace->emit("ad", {{"call", "rewarded_ready"}, {"unit", unit}, {"ready", ready}});
    }
    return ready;
}

void SimulatedAdNetwork::show_rewarded(std::string_view unit) {
    impl_->show(AdKind::rewarded, unit);
}

// Creating a unit that exists only moves it; its colour and visibility stay.
void SimulatedAdNetwork::create_banner(std::string_view unit, BannerPosition pos) {
    impl_->trace_call("create_banner", unit);
    if (BannerState* b = impl_->find_banner(unit)) {
        b->position = pos;
        return;
    }
    BannerState b;
    b.unit.assign(unit);
    b.position = pos;
    impl_->banners.push_back(std::move(b));
}

// Like showing and hiding, this is traced for an unknown unit but changes nothing, so
// create_banner() must come first.
void SimulatedAdNetwork::set_banner_color(std::string_view unit, std::uint32_t rgba) {
    impl_->trace_call("banner_color", unit);
    if (BannerState* b = impl_->find_banner(unit)) b->rgba = rgba;
}

void SimulatedAdNetwork::show_banner(std::string_view unit) {
    impl_->trace_call("show_banner", unit);
    if (BannerState* b = impl_->find_banner(unit)) b->visible = true;
}

void SimulatedAdNetwork::hide_banner(std::string_view unit) {
    impl_->trace_call("hide_banner", unit);
    if (BannerState* b = impl_->find_banner(unit)) b->visible = false;
}

void SimulatedAdNetwork::deliver_events() {
    // Called every frame; most frames have nothing to deliver, and building
    // a deque would allocate.
    if (impl_->queue.empty()) return;
    // Events queued by handlers during this delivery wait for the next frame.
    std::deque<QueuedEvent> batch;
    // Leaves the member queue empty for handlers to add to, while the loop walks a deque that
    // nothing else touches.
    batch.swap(impl_->queue);
    for (const QueuedEvent& ev : batch) impl_->deliver(ev);
    // Clears every list, not just those delivered to, since a handler may have destroyed owners
    // registered elsewhere.
    impl_->prune_all();
}

std::size_t SimulatedAdNetwork::live_handler_count() const {
    std::size_t n = count_live(impl_->init_handlers);
    for (const auto& l : impl_->interstitial_handlers) n += count_live(l);
    for (const auto& l : impl_->rewarded_handlers) n += count_live(l);
    for (const auto& l : impl_->short_handlers) n += count_live(l);
    return n;
}

void SimulatedAdNetwork::advance_real_time(double seconds) { impl_->advance(seconds); }

// A reference to live state: it empties when the ad ends, so copy what must outlast that.
const std::optional<SimulatedAdNetwork::ShownAd>& SimulatedAdNetwork::current_ad() const {
    return impl_->current;
}

// Does nothing when no ad is showing.
void SimulatedAdNetwork::close_current_ad() { impl_->end_current_ad(); }

const std::vector<SimulatedAdNetwork::BannerState>& SimulatedAdNetwork::banners() const {
    return impl_->banners;
}

// Turns true when the timer fires, which is before the initialised handlers run, and stays true.
bool SimulatedAdNetwork::initialized() const { return impl_->initialized; }

std::size_t SimulatedAdNetwork::sdk_key_length() const { return impl_->key_length; }

}  // namespace tq
