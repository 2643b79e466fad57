// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The banner and the ad start-up component of the menu.
#include "ads/ad_banner.hpp"
#include "ads/ad_config.hpp"
#include "ads/ad_init.hpp"
#include "support/headless.hpp"

namespace {

struct MenuSession {
    tq::Session s;
    explicit MenuSession(tq::AdFillPolicy::Mode mode = tq::AdFillPolicy::Mode::fill) {
        tq::RunOptions o = tqtest::headless_options("Menu", 60);
        o.ads.fill.mode = mode;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(s.open(o, nullptr, false).ok());
    }
    void seconds(double t) {
        // Steps of one sixtieth of a second in nanoseconds. Adding 0.5 rounds to the nearest
        // frame, so a product just under a whole number does not lose one: 1.0 / 60 gives exactly
        // one frame.
        for (int i = 0; i < int(t * 60 + 0.5); ++i) s.frame(16'666'667);
    }
    // Texts of the log lines of one level, in the order they were recorded.
    std::vector<std::string> logs(const std::string& level) {
        std::vector<std::string> out;
        for (auto& l : s.trace().recorded())
            if (l["ev"] == "log" && l["level"] == level) out.push_back(l["text"]);
        return out;
    }
};

TEST(AdStartup, BannerAskedForBeforeTheSdkIsReadyEndsHidden) {
    MenuSession m;
    m.seconds(1.0 / 60);  // start hooks have run; the SDK is still initialising
    AdBanner::instance.get()->ShowBanner();
    EXPECT_TRUE(m.s.ads().banners().empty()) << "no banner before the SDK is initialised";
    // Enough time for the SDK to finish initialising. The banner is created then, but the earlier
    // request is not remembered, so it starts hidden and needs a new ShowBanner.
    m.seconds(1);
    const auto& banners = m.s.ads().banners();
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_FALSE(banners[0].visible);
    EXPECT_EQ(banners[0].rgba, 0x000000ffu);
    EXPECT_EQ(banners[0].position, tq::BannerPosition::top_center);
    AdBanner::instance.get()->ShowBanner();
    EXPECT_TRUE(m.s.ads().banners()[0].visible);
    AdBanner::instance.get()->HideBanner();
    EXPECT_FALSE(m.s.ads().banners()[0].visible);
}

TEST(AdStartup, AdInitLogsTheRewardedAdsOfEveryPlacement) {
    MenuSession m;
    m.seconds(2);
    auto info = m.logs("info");
    const AdConfig& cfg = AdConfig::current();
    // The two units differ, so two separate lines must be found. The listener is therefore told of
    // loads that another placement asked for.
    EXPECT_NE(std::find(info.begin(), info.end(), "Rewarded ad loaded: " + cfg.init_rewarded_unit), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "Rewarded ad loaded: " + cfg.rewarded_unit), info.end())
        << "AdRewarded's ad is logged too";
}

TEST(AdStartup, ShowRewardedWithNothingReadyWarnsAndLoads) {
    MenuSession m(tq::AdFillPolicy::Mode::none);
    m.seconds(2);
    std::size_t loads_before = 0;
    // Each comparison adds 0 or 1. Loads of all units are counted, which is fine here because no
    // frame runs between the two counts and only the request can add one.
    for (auto& l : m.s.trace().recorded()) loads_before += l["ev"] == "ad" && l["call"] == "load_rewarded";
    AdInit::instance.get()->ShowRewardedAd();
    auto warnings = m.logs("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Rewarded ad is not ready. Make sure to load it before showing.");
    std::size_t loads_after = 0;
    for (auto& l : m.s.trace().recorded()) loads_after += l["ev"] == "ad" && l["call"] == "load_rewarded";
    EXPECT_EQ(loads_after, loads_before + 1);
}

TEST(AdStartup, ShownRewardedAdStartsNoLoadAndTheNextRequestWarns) {
    MenuSession m;
    m.seconds(2);
    // Counts loads of AdInit's own unit, so AdRewarded's loads do not blur the result. The unit is
    // read last, once the line is known to be a rewarded load.
    auto loads = [&] {
        std::size_t n = 0;
        for (auto& l : m.s.trace().recorded())
            n += l["ev"] == "ad" && l["call"] == "load_rewarded" && l["unit"] == AdConfig::current().init_rewarded_unit;
        return n;
    };
    std::size_t before = loads();
    AdInit::instance.get()->ShowRewardedAd();
    EXPECT_EQ(loads(), before);
    EXPECT_TRUE(m.s.engine().suspended()) << "the ad covers the game";
    // The first show used up the only ad, and no frame has run since. This request finds nothing
    // ready, so it warns and starts the load that the show did not.
    AdInit::instance.get()->ShowRewardedAd();
    EXPECT_EQ(m.logs("warning").size(), 1u);
    EXPECT_EQ(loads(), before + 1);
}

TEST(AdStartup, TwoInterstitialRequestsWithOneAdShowOnceAndLoadTwice) {
    MenuSession m;
    m.seconds(2);
    // Unlike the rewarded ad, an interstitial is loaded again after either outcome: the first
    // request shows and loads, the second warns and loads.
    AdInit::instance.get()->ShowInterstitialAd();
    AdInit::instance.get()->ShowInterstitialAd();
    auto warnings = m.logs("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Interstitial ad is not ready. Make sure to load it before showing.");
    std::size_t shows = 0, loads = 0;
    for (auto& l : m.s.trace().recorded()) {
        // Lines without a unit are passed over before the unit is read, and other placements'
        // interstitials are left out.
        if (l["ev"] != "ad" || !l.contains("unit") || l["unit"] != AdConfig::current().init_interstitial_unit) continue;
        shows += l["call"] == "show_interstitial";
        loads += l["call"] == "load_interstitial";
    }
    EXPECT_EQ(shows, 1u);
    EXPECT_EQ(loads, 3u) << "one at start, one after each request";
}

}  // namespace
