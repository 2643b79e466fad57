// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// A full-screen ad placement, interstitial or rewarded: sets the SDK up,
// keeps one ad loaded for its ad unit (failed loads are retried after 2, 4,
// 8 ... 64 s), and shows it when a level asks and it is ready. No reward is
// granted for watching a rewarded one. The two kinds differ only in what
// their Kind names: the SDK's events and calls for that kind, the ad unit
// and the operation that loads (delayed calls name it). The hooks are
// compiled once, for both kinds, in full_screen_ad.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ads/ad_config.hpp"
#include "engine/registry.hpp"
#include "services/ad_sdk.hpp"

template <class Kind>
class FullScreenAd : public tq::Component {
public:
    std::string adUnitId = Kind::unit(AdConfig::current());
    std::int32_t retryAttempt = 0;

    void on_start() override;

protected:
    void load();
    void show();

    // The fields and operations every placement registers.
    template <class T>
    static void describe_placement(tq::ClassBuilder<T>& c, const char* show_op, void (T::*show_fn)(),
                                   void (T::*load_fn)()) {
        c.internal("adUnitId", tq::FieldKind::text);
        c.internal("retryAttempt", tq::FieldKind::integer);
        c.op(show_op, show_fn);
        c.op(Kind::load_op, load_fn, tq::Access::private_op);
    }
};
