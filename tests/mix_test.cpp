// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The mix a player hears: every sound of a whole autoplay over the music,
// rendered offline through the mixer's own gains from the generated clips,
// never clips; the game's loudest clips played at once over the music do not
// clip either; music drops under each full-screen ad and comes back after.
// The Ogg Vorbis clips the game plays, decoded by SDL_mixer as the window
// decodes them, last as long as their WAVs and sound as loud (EBU R 128
// loudness, libebur128), clip by clip and over the whole autoplay.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>
#include <ebur128.h>
#include <gtest/gtest.h>

#include "frontend/mixer.hpp"
#include "support/headless.hpp"

namespace {

constexpr int fps = 60;
constexpr int rate = tq::SdlMixer::frequency;

// The samples of a generated clip (mono, 16-bit PCM).
std::vector<std::int16_t> read_clip(const std::string& clip) {
    const std::string path = std::string(TQ_SOUND_DIR) + "/" + clip + ".wav";
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 44u) << path;
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::string(&bytes[at], 4) == "data") {
            samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    EXPECT_FALSE(samples.empty()) << path;
    return samples;
}

// What the game asks of the mixer, frame by frame.
struct Heard final : tq::AudioBackend {
    struct Sound {
        std::int64_t frame;
        std::string clip;
        float volume;
    };
    struct Music {
        std::int64_t from, to;  // frames; `to` is the end of the run while it plays
        std::string clip;
        bool loop;
        float volume;
    };
    std::int64_t frame = 0;
    std::vector<Sound> sounds;
    std::vector<Music> music;
    std::map<std::uint64_t, std::size_t> playing;  // owner -> music index
    std::vector<std::pair<std::int64_t, bool>> ducks;

    void play_one_shot(std::string_view clip, float, float volume) override {
        sounds.push_back({frame, std::string(clip), volume});
    }
    void start_music(std::uint64_t owner, std::string_view clip, bool loop, float volume) override {
        stop_music(owner);
        playing[owner] = music.size();
        music.push_back({frame, INT64_MAX, std::string(clip), loop, volume});
    }
    void stop_music(std::uint64_t owner) override {
        if (auto it = playing.find(owner); it != playing.end()) {
            music[it->second].to = frame;
            playing.erase(it);
        }
    }
    void set_ducked(bool on) override { ducks.emplace_back(frame, on); }
};

std::int64_t sample_of(std::int64_t frame) { return frame * rate / fps; }

using ClipReader = std::function<std::vector<std::int16_t>(const std::string&)>;

struct Mix {
    std::vector<double> samples;
    std::map<std::string, std::vector<std::int16_t>> clips;
    ClipReader read = read_clip;

    const std::vector<std::int16_t>& clip(const std::string& name) {
        auto it = clips.find(name);
        if (it == clips.end()) it = clips.emplace(name, read(name)).first;
        return it->second;
    }
    // Adds a clip from `at` on, at a channel volume (0..MIX_MAX_VOLUME).
    void add(const std::string& name, std::int64_t at, std::int64_t until, bool loop, int volume) {
        const auto& c = clip(name);
        if (c.empty()) return;
        until = std::min<std::int64_t>(until, static_cast<std::int64_t>(samples.size()));
        if (!loop) until = std::min<std::int64_t>(until, at + static_cast<std::int64_t>(c.size()));
        for (std::int64_t i = at; i < until; ++i)
            samples[static_cast<std::size_t>(i)] +=
                c[static_cast<std::size_t>((i - at) % static_cast<std::int64_t>(c.size()))] * volume /
                double(MIX_MAX_VOLUME);
    }
    std::size_t clipped() const {
        return static_cast<std::size_t>(
            std::count_if(samples.begin(), samples.end(), [](double v) { return v > 32767 || v < -32768; }));
    }
};

// Whether the music is ducked at a frame.
bool ducked_at(const Heard& h, std::int64_t frame) {
    bool on = false;
    for (auto& [f, d] : h.ducks)
        if (f <= frame) on = d;
    return on;
}

Heard autoplay() {
    tq::RunOptions o = tqtest::headless_options("Boot", fps);
    o.autoplay = true;
    tq::Session s;
    Heard heard;
    EXPECT_TRUE(s.open(o, &heard, false));
    const std::int64_t dt = (1'000'000'000 + fps - 1) / fps;
    while (s.frame(dt)) ++heard.frame;
    return heard;
}

// Every sound of the run over its music, as the mixer's gains set them.
Mix mix_of(const Heard& h, ClipReader read = read_clip) {
    Mix mix;
    mix.read = std::move(read);
    mix.samples.assign(static_cast<std::size_t>(sample_of(h.frame) + 5 * rate), 0.0);
    // The music's level follows the full-screen ads frame by frame.
    std::vector<bool> ducked(static_cast<std::size_t>(h.frame + 5 * fps) + 1, false);
    for (std::size_t f = 0; f < ducked.size(); ++f) ducked[f] = ducked_at(h, static_cast<std::int64_t>(f));
    for (const auto& m : h.music) {
        const auto& c = mix.clip(m.clip);
        const auto end = std::min<std::int64_t>(sample_of(std::min<std::int64_t>(m.to, h.frame + 5 * fps)),
                                                static_cast<std::int64_t>(mix.samples.size()));
        for (std::int64_t i = sample_of(m.from); i < end; ++i) {
            const auto k = static_cast<std::size_t>(i - sample_of(m.from));
            if (!m.loop && k >= c.size()) break;
            const float gain = ducked[static_cast<std::size_t>(i * fps / rate)] ? tq::MixGains::ducked_music
                                                                                  : tq::MixGains::music;
            mix.samples[static_cast<std::size_t>(i)] +=
                c[k % c.size()] * tq::channel_volume(m.volume, gain) / double(MIX_MAX_VOLUME);
        }
    }
    for (const auto& s : h.sounds)
        mix.add(s.clip, sample_of(s.frame), INT64_MAX, false, tq::channel_volume(s.volume, tq::MixGains::effects));
    return mix;
}

TEST(Mix, AWholeAutoplayOverTheMusicNeverClips) {
    Heard h = autoplay();
    ASSERT_GT(h.sounds.size(), 40u);
    ASSERT_EQ(h.music.size(), 1u) << "one music plays through the whole game";
    const Mix mix = mix_of(h);
    EXPECT_EQ(mix.clipped(), 0u) << "samples past full scale in " << h.frame / fps << " s of play";
}

TEST(Mix, TheLoudestClipsAtOnceOverTheMusicDoNotClip) {
    Heard h = autoplay();
    // As many sounds at once as the game ever starts within a second.
    std::size_t at_once = 1;
    for (std::size_t i = 0; i < h.sounds.size(); ++i) {
        std::size_t n = 0;
        for (std::size_t j = i; j < h.sounds.size() && h.sounds[j].frame - h.sounds[i].frame < fps; ++j) ++n;
        at_once = std::max(at_once, n);
    }
    Mix mix;
    std::vector<std::pair<int, std::string>> by_peak;
    for (const auto& s : h.sounds) {
        const auto& c = mix.clip(s.clip);
        int peak = 0;
        for (auto v : c) peak = std::max(peak, std::abs(int(v)));
        by_peak.emplace_back(peak, s.clip);
    }
    std::sort(by_peak.rbegin(), by_peak.rend());
    by_peak.erase(std::unique(by_peak.begin(), by_peak.end()), by_peak.end());
    const auto& music = mix.clip(h.music.at(0).clip);
    mix.samples.assign(music.size(), 0.0);
    mix.add(h.music[0].clip, 0, INT64_MAX, true, tq::channel_volume(h.music[0].volume, tq::MixGains::music));
    // Start the loudest clips together at the music's loudest moment.
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < mix.samples.size(); ++i)
        if (std::abs(mix.samples[i]) > std::abs(mix.samples[loudest])) loudest = i;
    mix.samples.resize(mix.samples.size() + 4 * rate, 0.0);
    for (std::size_t k = 0; k < at_once && k < by_peak.size(); ++k)
        mix.add(by_peak[k].second, static_cast<std::int64_t>(loudest), INT64_MAX, false,
                tq::channel_volume(1.0f, tq::MixGains::effects));
    EXPECT_EQ(mix.clipped(), 0u) << at_once << " loudest clips at once, from " << by_peak.front().second;
}

TEST(Mix, MusicDropsUnderEachFullScreenAdAndComesBack) {
    Heard h = autoplay();
    ASSERT_FALSE(h.ducks.empty()) << "the autoplay shows full-screen ads";
    for (std::size_t i = 0; i < h.ducks.size(); ++i) EXPECT_EQ(h.ducks[i].second, i % 2 == 0) << "frame " << h.ducks[i].first;
    EXPECT_FALSE(h.ducks.back().second) << "the music is back once the last ad is gone";
    EXPECT_LT(tq::channel_volume(1, tq::MixGains::ducked_music) * 3, tq::channel_volume(1, tq::MixGains::music))
        << "at least 10 dB under an ad";
}

// The clips as the window's mixer hears them: loaded by SDL_mixer (the dummy
// driver, the window's output format), the left of its two equal channels.
class MixerDecoder {
public:
    MixerDecoder() {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        if (old) old_driver_ = old;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        open_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
                Mix_OpenAudio(tq::SdlMixer::frequency, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    }
    ~MixerDecoder() {
        if (open_) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (old_driver_.empty()) unsetenv("SDL_AUDIODRIVER"); else setenv("SDL_AUDIODRIVER", old_driver_.c_str(), 1);
    }
    MixerDecoder(const MixerDecoder&) = delete;
    MixerDecoder& operator=(const MixerDecoder&) = delete;
    bool open() const { return open_; }

    std::vector<std::int16_t> read(const std::string& clip, const char* ext) const {
        const std::string path = std::string(TQ_SOUND_DIR) + "/" + clip + ext;
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        EXPECT_NE(c, nullptr) << path << ": " << Mix_GetError();
        if (!c) return {};
        std::vector<std::int16_t> both(c->alen / 2), left(both.size() / 2);
        std::memcpy(both.data(), c->abuf, both.size() * 2);
        Mix_FreeChunk(c);
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = both[2 * i];
        return left;
    }

private:
    bool open_ = false;
    std::string old_driver_;
};

// Integrated loudness (EBU R 128) in LUFS. The samples are followed by 400 ms
// of silence, so that a clip shorter than one measuring block is measured
// (the gate leaves the silent blocks out).
double loudness(const std::vector<double>& samples) {
    ebur128_state* st = ebur128_init(1, rate, EBUR128_MODE_I);
    std::vector<double> padded(samples);
    padded.resize(padded.size() + rate * 2 / 5, 0.0);
    for (double& v : padded) v /= 32768.0;
    ebur128_add_frames_double(st, padded.data(), padded.size());
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

double loudness(const std::vector<std::int16_t>& samples) {
    return loudness(std::vector<double>(samples.begin(), samples.end()));
}

TEST(Mix, TheOggClipsLastAsLongAndSoundAsLoudAsTheirWavs) {
    MixerDecoder mixer;
    ASSERT_TRUE(mixer.open()) << Mix_GetError();
    const Heard h = autoplay();
    std::set<std::string> clips;
    for (const auto& s : h.sounds) clips.insert(s.clip);
    for (const auto& m : h.music) clips.insert(m.clip);
    ASSERT_GT(clips.size(), 20u);
    const auto wav = [&](const std::string& c) { return mixer.read(c, ".wav"); };
    const auto ogg = [&](const std::string& c) { return mixer.read(c, ".ogg"); };

    double worst = 0;
    std::string worst_clip;
    for (const std::string& clip : clips) {
        const auto w = wav(clip), o = ogg(clip);
        EXPECT_EQ(o.size(), w.size()) << clip << ": the Ogg clip's length in samples";
        const double dl = std::abs(loudness(o) - loudness(w));
        EXPECT_LE(dl, 0.5) << clip << ": " << loudness(w) << " LUFS as WAV, " << loudness(o) << " as Ogg";
        if (dl >= worst) worst = dl, worst_clip = clip;
    }
    const double whole_wav = loudness(mix_of(h, wav).samples), whole_ogg = loudness(mix_of(h, ogg).samples);
    EXPECT_LE(std::abs(whole_ogg - whole_wav), 0.5) << whole_wav << " LUFS from the WAVs, " << whole_ogg << " from the Oggs";
    // The figures, for the record.
    std::cout << "mix loudness over the autoplay: " << whole_wav << " LUFS from the WAV clips, " << whole_ogg
              << " LUFS from the Ogg clips; the clip furthest apart: " << worst_clip << ", " << worst << " LU\n";
}

}  // namespace
