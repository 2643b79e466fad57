// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "ads/ad_banner.hpp"

#include "ads/ad_config.hpp"
#include "engine/engine.hpp"

// Makes a hidden banner once the SDK is ready, then shows or hides it on request. on_start hooks
// the initialised event and starts the SDK; the event leads to OnSdkInitialized, which creates the
// banner. All calls name the ad unit copied from the settings at construction, so the settings
// must be in force before the component is made.
TQ_REGISTER_CLASS(AdBanner) {
    c.internal("bannerAdUnitId", tq::FieldKind::text);
    c.op("ShowBanner", &AdBanner::ShowBanner);
    c.op("HideBanner", &AdBanner::HideBanner);
}

AdBanner::AdBanner() : bannerAdUnitId(AdConfig::current().banner_unit) {}

void AdBanner::on_create() { instance.register_if_none(*this); }

void AdBanner::on_start() {
    tq::AdSdk* sdk = engine().ads();
    if (!sdk) return;
    // Registered before initialize() so the handler is in place when the event comes. The lambda
    // holds a bare this, so lifetime() is passed as its owner.
    sdk->on_initialized(lifetime(), [this](const tq::SdkConfiguration& c) { OnSdkInitialized(c); });
    sdk->set_sdk_key(AdConfig::current().sdk_key);
    sdk->set_user_id(AdConfig::current().user_id);
    sdk->initialize();
}

void AdBanner::OnSdkInitialized(const tq::SdkConfiguration&) {
    tq::AdSdk* sdk = engine().ads();
    sdk->create_banner(bannerAdUnitId, tq::BannerPosition::top_center);
    sdk->set_banner_color(bannerAdUnitId, 0x000000ffu);  // opaque black
    sdk->hide_banner(bannerAdUnitId);
}

void AdBanner::ShowBanner() {
    if (tq::AdSdk* sdk = engine().ads()) sdk->show_banner(bannerAdUnitId);
}

void AdBanner::HideBanner() {
    if (tq::AdSdk* sdk = engine().ads()) sdk->hide_banner(bannerAdUnitId);
}
