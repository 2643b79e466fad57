// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The mix a player hears over a whole autoplay, rendered offline: what the
// game asks of the audio backend frame by frame, played back through each
// front end's mixer rule (the window's SDL_mixer channel volumes and panning,
// the page's WebAudio gains), in stereo at the mixer's rate, and measured by
// libebur128 (EBU R 128). Used by tests/mix_test.cpp and bench/mix_render.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>
#include <ebur128.h>
#include <nlohmann/json.hpp>

#include "frontend/mixer.hpp"
#include "session/session.hpp"

namespace tqmix {

constexpr int fps = 60;
constexpr int rate = tq::SdlMixer::frequency;

inline std::int64_t sample_of(std::int64_t frame) { return frame * rate / fps; }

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

    // The samples of a clip file, or none when SDL_mixer cannot read it.
    std::vector<std::int16_t> read(const std::string& path) const {
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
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

// What the game asks of the mixer, frame by frame.
struct Heard final : tq::AudioBackend {
    struct Sound {
        std::int64_t frame;
        std::string clip;
        float pan, volume;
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

    void play_one_shot(std::string_view clip, float pan, float volume) override {
        sounds.push_back({frame, std::string(clip), pan, volume});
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

    bool ducked_at(std::int64_t f) const {
        bool on = false;
        for (auto& [at, d] : ducks)
            if (at <= f) on = d;
        return on;
    }
};

// One scene's stretch of the run, in frames.
struct Span {
    std::string scene;
    std::int64_t from, to;
};

struct Autoplay {
    Heard heard;
    std::vector<Span> scenes;  // in order, from each scene_start to the next
};

// The whole game, Boot to End, as `--autoplay` plays it.
inline Autoplay autoplay(tq::RunOptions o) {
    o.autoplay = true;
    o.record_trace = true;
    tq::Session s;
    Autoplay run;
    if (!s.open(o, &run.heard, false)) return run;
    const std::int64_t dt = (1'000'000'000 + fps - 1) / fps;
    while (s.frame(dt)) ++run.heard.frame;
    for (const auto& line : s.trace().recorded()) {
        if (line.value("ev", "") != "scene_start") continue;
        const std::int64_t at = line["frame"].get<std::int64_t>();
        if (!run.scenes.empty()) run.scenes.back().to = at;
        run.scenes.push_back({line["name"].get<std::string>(), at, run.heard.frame});
    }
    return run;
}

// The samples of a clip (mono, 16-bit) by name.
using ClipReader = std::function<std::vector<std::int16_t>(const std::string&)>;

// A generated clip as sfxgen wrote it (<dir>/<clip>.wav): the samples the page
// synthesises from the same recipe.
inline std::vector<std::int16_t> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    return samples;
}

// How a front end turns a clip's volume, its bus gain and its pan into the
// level of each output channel.
enum class FrontEnd { window, page };

struct Levels {
    double left, right;
};

inline Levels levels(FrontEnd fe, float volume, float bus_gain, float pan) {
    if (fe == FrontEnd::window) {
        // SDL_mixer: Mix_Volume's channel volume, then Mix_SetPanning's levels.
        const double v = tq::channel_volume(volume, bus_gain) / double(MIX_MAX_VOLUME);
        const tq::PanLevels p = tq::pan_levels(pan);
        return {v * p.left / 255.0, v * p.right / 255.0};
    }
    // web/page.js: one GainNode per side, volume x bus gain x the pan's side.
    if (!std::isfinite(volume)) volume = 0;
    if (!std::isfinite(pan)) pan = 0;
    pan = std::clamp(pan, -1.0f, 1.0f);
    const double v = std::clamp(volume, 0.0f, 1.0f) * bus_gain;
    return {v * std::min(1.0f, 1.0f - pan), v * std::min(1.0f, 1.0f + pan)};
}

// Stereo samples, full scale = 32768.
struct Stereo {
    std::vector<double> left, right;
    std::size_t size() const { return left.size(); }
    void resize(std::size_t n) { left.resize(n, 0.0), right.resize(n, 0.0); }

    // Samples past full scale on either side.
    std::size_t clipped() const {
        const auto over = [](double v) { return v > 32767 || v < -32768; };
        return static_cast<std::size_t>(std::count_if(left.begin(), left.end(), over) +
                                        std::count_if(right.begin(), right.end(), over));
    }
};

class Mix {
public:
    explicit Mix(ClipReader read) : read_(std::move(read)) {}

    const std::vector<std::int16_t>& clip(const std::string& name) {
        auto it = clips_.find(name);
        if (it == clips_.end()) it = clips_.emplace(name, read_(name)).first;
        return it->second;
    }
    // Adds a clip from sample `at` to `until` (a looping clip wraps round).
    // `gain(i)` gives its channel levels at sample i.
    template <typename Gain>
    void add(Stereo& out, const std::string& name, std::int64_t at, std::int64_t until, bool loop, Gain gain) {
        const auto& c = clip(name);
        if (c.empty()) return;
        const auto n = static_cast<std::int64_t>(c.size());
        until = std::min<std::int64_t>(until, static_cast<std::int64_t>(out.size()));
        if (!loop) until = std::min<std::int64_t>(until, at + n);
        for (std::int64_t i = at; i < until; ++i) {
            const double v = c[static_cast<std::size_t>((i - at) % n)];
            const Levels l = gain(i);
            out.left[static_cast<std::size_t>(i)] += v * l.left;
            out.right[static_cast<std::size_t>(i)] += v * l.right;
        }
    }

private:
    ClipReader read_;
    std::map<std::string, std::vector<std::int16_t>> clips_;
};

// Every sound of the run over its music, through a front end's gains; the
// music's level follows the full-screen ads frame by frame. Five seconds
// after the last frame let the last sounds ring out.
inline Stereo render(const Heard& h, FrontEnd fe, const ClipReader& read) {
    Mix mix(read);
    Stereo out;
    out.resize(static_cast<std::size_t>(sample_of(h.frame + 5 * fps)));
    std::vector<bool> ducked(static_cast<std::size_t>(h.frame + 5 * fps) + 1, false);
    for (std::size_t f = 0; f < ducked.size(); ++f) ducked[f] = h.ducked_at(static_cast<std::int64_t>(f));
    for (const auto& m : h.music) {
        const Levels up = levels(fe, m.volume, tq::MixGains::music, 0);
        const Levels down = levels(fe, m.volume, tq::MixGains::ducked_music, 0);
        mix.add(out, m.clip, sample_of(m.from), sample_of(m.to == INT64_MAX ? h.frame + 5 * fps : m.to), m.loop,
                [&](std::int64_t i) { return ducked[static_cast<std::size_t>(i * fps / rate)] ? down : up; });
    }
    for (const auto& s : h.sounds) {
        const Levels l = levels(fe, s.volume, tq::MixGains::effects, s.pan);
        mix.add(out, s.clip, sample_of(s.frame), INT64_MAX, false, [&](std::int64_t) { return l; });
    }
    return out;
}

// EBU R 128 figures of a stretch of stereo samples.
struct Loudness {
    double integrated = -HUGE_VAL;  // LUFS
    double range = 0;               // LU
    double true_peak = -HUGE_VAL;   // dBTP, the higher side
};

inline Loudness measure(const Stereo& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    ebur128_state* st = ebur128_init(2, rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<double> frames;
    constexpr std::size_t chunk = 1 << 16;
    for (std::size_t at = from; at < to; at += chunk) {
        const std::size_t n = std::min(chunk, to - at);
        frames.resize(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            frames[2 * i] = s.left[at + i] / 32768.0;
            frames[2 * i + 1] = s.right[at + i] / 32768.0;
        }
        ebur128_add_frames_double(st, frames.data(), n);
    }
    Loudness l;
    ebur128_loudness_global(st, &l.integrated);
    ebur128_loudness_range(st, &l.range);
    for (unsigned ch = 0; ch < 2; ++ch) {
        double peak = 0;
        ebur128_true_peak(st, ch, &peak);
        l.true_peak = std::max(l.true_peak, 20 * std::log10(std::max(peak, 1e-12)));
    }
    ebur128_destroy(&st);
    return l;
}

// Each level's integrated loudness (its scene's stretch, ads and all).
inline std::vector<std::pair<std::string, double>> level_loudness(const Autoplay& run, const Stereo& s) {
    std::vector<std::pair<std::string, double>> out;
    for (const Span& span : run.scenes)
        if (span.scene.rfind("Level", 0) == 0)
            out.emplace_back(span.scene, measure(s, static_cast<std::size_t>(sample_of(span.from)),
                                                 static_cast<std::size_t>(sample_of(span.to)))
                                             .integrated);
    return out;
}

// The mix as a 16-bit stereo WAV, for listening and for other meters
// (ffmpeg -i mix.wav -af ebur128 -f null -).
inline bool write_wav(const std::string& path, const Stereo& s) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(s.size() * 4);
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(rate),
        u32(rate * 4), u16(4), u16(16), out.write("data", 4), u32(bytes);
    const auto pcm = [](double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::int16_t frame[2] = {pcm(s.left[i]), pcm(s.right[i])};
        out.write(reinterpret_cast<const char*>(frame), 4);
    }
    return static_cast<bool>(out);
}

}  // namespace tqmix
