// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Sound: which channel a new one-shot takes (the oldest voice gives way when
// all are busy, a new sound is never dropped), how a pan becomes channel
// levels, and the mixer on the dummy audio driver and with no device at all.
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "frontend/mixer.hpp"

namespace {

using tq::VoiceAllocator;

// Channels set here are busy; everything else is free.
struct Busy {
    std::set<int> channels;
    bool operator()(int c) const { return channels.count(c) != 0; }
};

TEST(VoiceAllocation, FreeChannelsAreTakenFirstLowestFirst) {
    VoiceAllocator v(4);
    Busy busy;
    EXPECT_EQ(v.take(busy), 0);
    busy.channels = {0, 1};
    EXPECT_EQ(v.take(busy), 2);
    busy.channels = {0, 2, 3};
    EXPECT_EQ(v.take(busy), 1);
}

TEST(VoiceAllocation, WhenAllAreBusyTheOldestVoiceGivesWay) {
    const struct {
        const char* what;
        std::vector<std::pair<std::set<int>, int>> steps;  // busy channels -> channel taken
    } table[] = {
        {"round the channels in start order",
         {{{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{0, 1, 2}, 0}, {{0, 1, 2}, 1}, {{0, 1, 2}, 2}, {{0, 1, 2}, 0}}},
        {"a channel restarted while free counts as newest",
         {{{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{0, 2}, 1}, {{0, 1, 2}, 0}, {{0, 1, 2}, 2}, {{0, 1, 2}, 1}}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        VoiceAllocator v(3);
        for (const auto& [busy, expect] : row.steps) EXPECT_EQ(v.take(Busy{busy}), expect);
    }
}

TEST(VoiceAllocation, ABurstOnFullChannelsAlwaysGetsAChannel) {
    VoiceAllocator v(32);
    const auto all = [](int) { return true; };
    std::vector<int> first;
    for (int i = 0; i < 32; ++i) first.push_back(v.take(all));
    // Every channel once, then the same order again: each new sound takes the oldest.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 32u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(v.take(all), first[static_cast<std::size_t>(i % 32)]);
}

TEST(Panning, ThePanFadesTheFarSide) {
    const struct {
        float pan;
        int left, right;
    } table[] = {
        {-1, 255, 0}, {-0.5f, 255, 128}, {0, 255, 255}, {0.5f, 128, 255}, {1, 0, 255}, {3, 0, 255}, {-7, 255, 0},
    };
    for (const auto& row : table) {
        tq::PanLevels p = tq::pan_levels(row.pan);
        EXPECT_EQ(p.left, row.left) << row.pan;
        EXPECT_EQ(p.right, row.right) << row.pan;
    }
    tq::PanLevels nan = tq::pan_levels(std::nanf(""));
    EXPECT_EQ(nan.left, 255);
    EXPECT_EQ(nan.right, 255);
}

// Sets SDL_AUDIODRIVER for one test and puts it back.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        ::setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        if (old_) {
            ::setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
        } else {
            ::unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(Mixer, WithoutADeviceTheGamePlaysSilentAfterOneWarning) {
    AudioDriver driver("no-such-driver");
    std::vector<std::string> warnings;
    tq::SdlMixer m(TQ_SOUND_DIR, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_FALSE(m.open());
    EXPECT_FALSE(m.open()) << "asked again, it does not retry or warn again";
    m.play_one_shot("buttonClick", 0, 1);
    m.play_one_shot("no_such_clip", 0, 1);
    m.start_music(7, "music", true, 1);
    EXPECT_EQ(m.music_playing(), 1u);
    m.stop_music(7);
    EXPECT_EQ(m.music_playing(), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no audio device"), std::string::npos) << warnings[0];
}

TEST(Mixer, PlaysOnTheDummyDriverAndWarnsOnceForAMissingClip) {
    AudioDriver driver("dummy");
    std::vector<std::string> warnings;
    tq::SdlMixer m(TQ_SOUND_DIR, [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(m.open()) << (warnings.empty() ? "" : warnings[0]);

    m.play_one_shot("buttonClick", -0.5f, 1);
    EXPECT_GE(Mix_Playing(-1), 1);
    // More sounds than channels: every one of them starts.
    for (int i = 0; i < tq::SdlMixer::one_shot_voices + 5; ++i) m.play_one_shot("explosion", 0, 0.5f);
    int busy = 0;
    for (int c = 0; c < tq::SdlMixer::one_shot_voices; ++c) busy += Mix_Playing(c) ? 1 : 0;
    EXPECT_EQ(busy, tq::SdlMixer::one_shot_voices);

    // Music on its own channel, past the one-shots, in the music group; it stops with its owner.
    m.start_music(1, "music", true, 0.8f);
    m.start_music(2, "music", true, 0.8f);
    EXPECT_EQ(Mix_GroupCount(tq::SdlMixer::music_group), 2);
    EXPECT_EQ(Mix_Playing(tq::SdlMixer::one_shot_voices), 1);
    EXPECT_EQ(Mix_Playing(tq::SdlMixer::one_shot_voices + 1), 1);
    m.stop_music(1);
    EXPECT_EQ(Mix_Playing(tq::SdlMixer::one_shot_voices), 0);
    EXPECT_EQ(Mix_GroupCount(tq::SdlMixer::music_group), 1);
    m.stop_music(2);

    m.play_one_shot("no_such_clip", 0, 1);
    m.play_one_shot("no_such_clip", 0, 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(std::string(TQ_SOUND_DIR) + "/no_such_clip.ogg"), std::string::npos) << warnings[0];
}

}  // namespace
