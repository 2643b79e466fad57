// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The ad mediation SDK as the game sees it: keys, user identifier,
// initialisation, handlers for its events, load / ready / show of
// interstitial and rewarded ads by ad unit identifier, and a banner.
//
// Handlers are registered with an owner (a component's lifetime token): a
// handler whose owner is gone is withdrawn and never called. Events are
// queued and delivered by `deliver_events()`, which the engine calls on the
// main thread at the start of a frame (never while the game is suspended).
//
// The simulated network behind it lives in src/adnet/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/result.hpp"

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

}  // namespace tq
