// The ad mediation SDK as the game sees it: keys, user identifier,
// initialisation, handlers for its events, load / ready / show of
// interstitial and rewarded ads by ad unit identifier, and a banner.
//
// Handlers are registered with an owner (a component's lifetime token): a
// handler whose owner is gone is withdrawn and never called. Events are
// queued and delivered by `deliver_events()`, which the engine calls on the
// main thread at the start of a frame (never while the game is suspended).
//
// `SimulatedAdNetwork` stands in for a real network: deterministic fill, no
// fill or seeded flaky loads, a load latency, and full-screen ads that cover
// the game for a while. It is not responsible for drawing ads; the frontend
// reads `current_ad()` to draw the ad card and calls `close_current_ad()`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace tq {

class Trace;

struct AdInfo {
    std::string ad_unit_id;
    std::string network_name = "Simulated";
    double revenue = 0.0;
};

struct AdErrorInfo {
    int code = 0;
    std::string message;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

struct SdkConfiguration {
    std::string country_code = "ZZ";
    bool test_mode = true;
};

enum class AdKind { interstitial, rewarded };

enum class InterstitialEvent { loaded, load_failed, displayed, clicked, hidden, display_failed };
enum class RewardedEvent {
    loaded, load_failed, displayed, clicked, revenue_paid, hidden, display_failed, received_reward
};
// Rewarded events whose handlers receive only the ad unit identifier.
enum class ShortRewardedEvent { loaded, displayed, clicked, hidden };

// Everything an event can carry; each handler reads what its event has.
struct AdEventArgs {
    std::string ad_unit_id;
    AdInfo info;
    AdErrorInfo error;
    AdReward reward;
};

using AdHandler = std::function<void(const AdEventArgs&)>;
using ShortAdHandler = std::function<void(const std::string& ad_unit_id)>;
using InitHandler = std::function<void(const SdkConfiguration&)>;
// Lifetime of the handler's owner; an expired token withdraws the handler.
using HandlerOwner = std::weak_ptr<const void>;

enum class BannerPosition { top_center, bottom_center };

class AdSdk {
public:
    virtual ~AdSdk() = default;

    virtual void set_sdk_key(std::string_view key) = 0;
    virtual void set_user_id(std::string_view user_id) = 0;
    virtual void initialize() = 0;

    virtual void on_initialized(HandlerOwner owner, InitHandler h) = 0;
    virtual void on_interstitial(InterstitialEvent e, HandlerOwner owner, AdHandler h) = 0;
    virtual void on_rewarded(RewardedEvent e, HandlerOwner owner, AdHandler h) = 0;
    virtual void on_rewarded_short(ShortRewardedEvent e, HandlerOwner owner, ShortAdHandler h) = 0;

    virtual void load_interstitial(std::string_view unit) = 0;
    virtual bool is_interstitial_ready(std::string_view unit) = 0;
    virtual void show_interstitial(std::string_view unit) = 0;
    virtual void load_rewarded(std::string_view unit) = 0;
    virtual bool is_rewarded_ready(std::string_view unit) = 0;
    virtual void show_rewarded(std::string_view unit) = 0;

    virtual void create_banner(std::string_view unit, BannerPosition pos) = 0;
    virtual void set_banner_color(std::string_view unit, std::uint32_t rgba) = 0;
    virtual void show_banner(std::string_view unit) = 0;
    virtual void hide_banner(std::string_view unit) = 0;

    // Main thread, start of a frame: calls the handlers of queued events.
    virtual void deliver_events() = 0;
    // Handlers whose owners are still alive (for soak checks).
    virtual std::size_t live_handler_count() const = 0;
};

// How the simulated network fills load requests.
struct AdFillPolicy {
    enum class Mode { fill, none, flaky } mode = Mode::fill;
    double fail_probability = 0.0;  // flaky only
    std::uint64_t seed = 0;         // flaky only
};

// Parses "fill", "none" or "flaky:P:SEED" (0 <= P <= 1).
Result<AdFillPolicy> parse_ad_fill_policy(std::string_view text);

struct SimulatedAdSettings {
    AdFillPolicy fill;
    double load_latency = 1.0;   // real seconds from a load to its loaded / failed event
    double ad_duration = 3.0;    // real seconds a shown full-screen ad stays up
    double init_latency = 0.25;  // real seconds from initialise to the initialised event
};

class SimulatedAdNetwork final : public AdSdk {
public:
    // `suspend` is called with true when a full-screen ad starts covering the
    // game and false when it is gone. `trace` may be null.
    SimulatedAdNetwork(SimulatedAdSettings settings, Trace* trace,
                       std::function<void(bool)> suspend);
    ~SimulatedAdNetwork() override;

    void set_sdk_key(std::string_view key) override;
    void set_user_id(std::string_view user_id) override;
    void initialize() override;
    void on_initialized(HandlerOwner owner, InitHandler h) override;
    void on_interstitial(InterstitialEvent e, HandlerOwner owner, AdHandler h) override;
    void on_rewarded(RewardedEvent e, HandlerOwner owner, AdHandler h) override;
    void on_rewarded_short(ShortRewardedEvent e, HandlerOwner owner, ShortAdHandler h) override;
    void load_interstitial(std::string_view unit) override;
    bool is_interstitial_ready(std::string_view unit) override;
    void show_interstitial(std::string_view unit) override;
    void load_rewarded(std::string_view unit) override;
    bool is_rewarded_ready(std::string_view unit) override;
    void show_rewarded(std::string_view unit) override;
    void create_banner(std::string_view unit, BannerPosition pos) override;
    void set_banner_color(std::string_view unit, std::uint32_t rgba) override;
    void show_banner(std::string_view unit) override;
    void hide_banner(std::string_view unit) override;
    void deliver_events() override;
    std::size_t live_handler_count() const override;

    // Advances the network's own clock (real time, which goes on while the
    // game is suspended): completes loads, ends shown ads, queues events.
    void advance_real_time(double seconds);

    // The full-screen ad covering the game, if any (the frontend draws it).
    struct ShownAd {
        AdKind kind;
        std::string unit;
        double shown_for = 0.0;  // real seconds so far
        double duration = 0.0;
    };
    const std::optional<ShownAd>& current_ad() const;
    // The player closes the ad (early or at its end): hidden events follow
    // and the game gets control back.
    void close_current_ad();

    struct BannerState {
        std::string unit;
        BannerPosition position = BannerPosition::top_center;
        std::uint32_t rgba = 0;
        bool visible = false;
    };
    const std::vector<BannerState>& banners() const;
    bool initialized() const;
    // Length of the most recent SDK key (the key itself is never kept in traces).
    std::size_t sdk_key_length() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tq
