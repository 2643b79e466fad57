// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The mix a player hears: every sound of a whole autoplay over the music,
// rendered offline in stereo through each front end's mixer rule (the
// window's SDL_mixer volumes and panning over its Ogg clips, the page's
// WebAudio gains over the clips it synthesises) and measured with libebur128
// (EBU R 128): as loud as a phone plays (-16 LUFS), under -1 dBTP, never
// clipping, no level far from the session; the game's loudest clips played at
// once over the music do not clip either; music drops under each full-screen
// ad and comes back after. The Ogg Vorbis clips, decoded by SDL_mixer as the
// window decodes them, last as long as their WAVs and sound as loud, clip by
// clip and over the whole autoplay.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>
#include <ebur128.h>
#include <gtest/gtest.h>

#include "support/headless.hpp"
#include "support/session_mix.hpp"

namespace {

using tqmix::fps;
using tqmix::FrontEnd;
using tqmix::MixerDecoder;
using tqmix::rate;

const tqmix::Autoplay& autoplay() {
    static const tqmix::Autoplay run = tqmix::autoplay(tqtest::headless_options("Boot", fps));
    return run;
}

std::string clip_path(const std::string& clip, const char* ext) { return std::string(TQ_SOUND_DIR) + "/" + clip + ext; }

std::vector<std::int16_t> wav_clip(const std::string& clip) {
    auto samples = tqmix::read_wav(clip_path(clip, ".wav"));
    EXPECT_FALSE(samples.empty()) << clip;
    return samples;
}


// Integrated loudness (EBU R 128) of one clip in LUFS. The samples are
// followed by 400 ms of silence, so that a clip shorter than one measuring
// block is measured (the gate leaves the silent blocks out).
double clip_loudness(const std::vector<std::int16_t>& samples) {
    ebur128_state* st = ebur128_init(1, rate, EBUR128_MODE_I);
    std::vector<double> padded(samples.begin(), samples.end());
    padded.resize(padded.size() + rate * 2 / 5, 0.0);
    for (double& v : padded) v /= 32768.0;
    ebur128_add_frames_double(st, padded.data(), padded.size());
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// The session as each front end plays it: the window over its Ogg clips as
// SDL_mixer decodes them, the page over the samples it synthesises from the
// recipes (the WAVs hold the same samples).
TEST(Mix, TheSessionPlaysAtAPhonesLoudnessInEachFrontEnd) {
    MixerDecoder mixer;
    ASSERT_TRUE(mixer.open()) << Mix_GetError();
    const auto& run = autoplay();
    ASSERT_GT(run.heard.sounds.size(), 40u);
    ASSERT_EQ(run.heard.music.size(), 1u) << "one music plays through the whole game";
    const struct {
        FrontEnd front_end;
        const char* name;
        tqmix::ClipReader read;
    } ends[] = {
        {FrontEnd::window, "window", [&](const std::string& c) { return mixer.read(clip_path(c, ".ogg")); }},
        {FrontEnd::page, "page", wav_clip},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        const tqmix::Stereo mix = tqmix::render(run.heard, end.front_end, end.read);
        const tqmix::Loudness whole = tqmix::measure(mix);
        EXPECT_EQ(mix.clipped(), 0u) << "samples past full scale in " << run.heard.frame / fps << " s of play";
        EXPECT_NEAR(whole.integrated, -16.0, 1.5) << "LUFS, integrated over the session";
        EXPECT_LE(whole.true_peak, -1.0) << "dBTP";
        const auto levels = tqmix::level_loudness(run, mix);
        ASSERT_GE(levels.size(), 15u);
        double quietest = HUGE_VAL, loudest = -HUGE_VAL;
        for (const auto& [level, lufs] : levels) {
            EXPECT_NEAR(lufs, whole.integrated, 6.0) << level << " against the session";
            quietest = std::min(quietest, lufs - whole.integrated);
            loudest = std::max(loudest, lufs - whole.integrated);
        }
        // The figures, for the record.
        std::cout << end.name << ": " << whole.integrated << " LUFS integrated, range " << whole.range
                  << " LU, true peak " << whole.true_peak << " dBTP; levels from " << quietest << " to " << loudest
                  << " LU of the session\n";
    }
}

TEST(Mix, TheLoudestClipsAtOnceOverTheMusicDoNotClip) {
    const auto& h = autoplay().heard;
    // As many sounds at once as the game ever starts within a second.
    std::size_t at_once = 1;
    for (std::size_t i = 0; i < h.sounds.size(); ++i) {
        std::size_t n = 0;
        for (std::size_t j = i; j < h.sounds.size() && h.sounds[j].frame - h.sounds[i].frame < fps; ++j) ++n;
        at_once = std::max(at_once, n);
    }
    tqmix::Mix mix(wav_clip);
    std::vector<std::pair<int, std::string>> by_peak;
    for (const auto& s : h.sounds) {
        int peak = 0;
        for (auto v : mix.clip(s.clip)) peak = std::max(peak, std::abs(int(v)));
        by_peak.emplace_back(peak, s.clip);
    }
    std::sort(by_peak.rbegin(), by_peak.rend());
    by_peak.erase(std::unique(by_peak.begin(), by_peak.end()), by_peak.end());
    const auto& m = h.music.at(0);
    tqmix::Stereo out;
    out.resize(mix.clip(m.clip).size());
    const auto music = tqmix::levels(FrontEnd::window, m.volume, tq::MixGains::music, 0);
    mix.add(out, m.clip, 0, INT64_MAX, true, [&](std::int64_t) { return music; });
    // Start the loudest clips together, in the middle, at the music's loudest moment.
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::abs(out.left[i]) > std::abs(out.left[loudest])) loudest = i;
    out.resize(out.size() + 4 * rate);
    const auto effect = tqmix::levels(FrontEnd::window, 1.0f, tq::MixGains::effects, 0);
    for (std::size_t k = 0; k < at_once && k < by_peak.size(); ++k)
        mix.add(out, by_peak[k].second, static_cast<std::int64_t>(loudest), INT64_MAX, false,
                [&](std::int64_t) { return effect; });
    EXPECT_EQ(out.clipped(), 0u) << at_once << " loudest clips at once, from " << by_peak.front().second;
}

TEST(Mix, MusicDropsUnderEachFullScreenAdAndComesBack) {
    const auto& h = autoplay().heard;
    ASSERT_FALSE(h.ducks.empty()) << "the autoplay shows full-screen ads";
    for (std::size_t i = 0; i < h.ducks.size(); ++i) EXPECT_EQ(h.ducks[i].second, i % 2 == 0) << "frame " << h.ducks[i].first;
    EXPECT_FALSE(h.ducks.back().second) << "the music is back once the last ad is gone";
    EXPECT_LT(tq::channel_volume(1, tq::MixGains::ducked_music) * 3, tq::channel_volume(1, tq::MixGains::music))
        << "at least 10 dB under an ad";
}

TEST(Mix, TheOggClipsLastAsLongAndSoundAsLoudAsTheirWavs) {
    MixerDecoder mixer;
    ASSERT_TRUE(mixer.open()) << Mix_GetError();
    const auto& h = autoplay().heard;
    std::set<std::string> clips;
    for (const auto& s : h.sounds) clips.insert(s.clip);
    for (const auto& m : h.music) clips.insert(m.clip);
    ASSERT_GT(clips.size(), 20u);
    const auto wav = [&](const std::string& c) { return mixer.read(clip_path(c, ".wav")); };
    const auto ogg = [&](const std::string& c) { return mixer.read(clip_path(c, ".ogg")); };

    double worst = 0;
    std::string worst_clip;
    for (const std::string& clip : clips) {
        const auto w = wav(clip), o = ogg(clip);
        EXPECT_EQ(o.size(), w.size()) << clip << ": the Ogg clip's length in samples";
        const double dl = std::abs(clip_loudness(o) - clip_loudness(w));
        EXPECT_LE(dl, 0.5) << clip << ": " << clip_loudness(w) << " LUFS as WAV, " << clip_loudness(o) << " as Ogg";
        if (dl >= worst) worst = dl, worst_clip = clip;
    }
    const double whole_wav = tqmix::measure(tqmix::render(h, FrontEnd::window, wav)).integrated;
    const double whole_ogg = tqmix::measure(tqmix::render(h, FrontEnd::window, ogg)).integrated;
    EXPECT_LE(std::abs(whole_ogg - whole_wav), 0.5) << whole_wav << " LUFS from the WAVs, " << whole_ogg << " from the Oggs";
    // The figures, for the record.
    std::cout << "mix loudness over the autoplay: " << whole_wav << " LUFS from the WAV clips, " << whole_ogg
              << " LUFS from the Ogg clips; the clip furthest apart: " << worst_clip << ", " << worst << " LU\n";
}

}  // namespace
