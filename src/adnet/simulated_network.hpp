// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The simulated ad network behind the ad SDK interface: a stand-in for a
// real mediation service, not part of the engine. Deterministic fill, no
// fill or seeded flaky loads, a load latency, and full-screen ads that cover
// the game for a while. It is not responsible for drawing ads; the front end
// reads `current_ad()` to draw the ad card and calls `close_current_ad()`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ad_sdk.hpp"
#include "services/result.hpp"

namespace tq {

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
