// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Sound through SDL2_mixer: 44.1 kHz, 32 channels for one-shots that overlap
// freely, and one channel of its own for each music object (a reserved group
// after the one-shots). When every one-shot channel is busy the voice that
// started longest ago gives way: a new sound is never dropped. One-shots play
// to their end whatever happens to the scene that started them; music stops
// when its object goes.
//
// Clips are <sound_dir>/<clip>.ogg (Ogg Vorbis), decoded whole on first use
// and kept. A missing clip is one warning naming the file, then silence.
// Without an audio device the game runs silent after one warning.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/audio.hpp"
#include "services/settings.hpp"

struct Mix_Chunk;

namespace tq {

// Which one-shot channel the next sound takes. Pure bookkeeping, no device.
class VoiceAllocator {
public:
    explicit VoiceAllocator(int voices) : started_(static_cast<std::size_t>(voices), 0) {}
    // A free channel if there is one (the lowest), otherwise the one whose sound
    // started longest ago. The chosen channel counts as started now.
    int take(const std::function<bool(int)>& busy);
    int voices() const { return static_cast<int>(started_.size()); }

private:
    std::vector<std::uint64_t> started_;  // start order per channel, 0 = never used
    std::uint64_t clock_ = 0;
};

// Left and right channel levels (0..255) for a pan of -1 (left) .. 1 (right):
// the near side stays full, the far side fades out.
struct PanLevels {
    std::uint8_t left, right;
};
PanLevels pan_levels(float pan);

// A channel's SDL_mixer volume (0..128) for a clip's volume and its bus gain
// (MixGains, platform/audio.hpp).
int channel_volume(float volume, float bus_gain);

class SdlMixer final : public AudioBackend {
public:
    static constexpr int frequency = 44100;
    static constexpr int one_shot_voices = 32;
    static constexpr int music_group = 1;

    // `warn` receives each warning (the window sends them to the engine's log).
    SdlMixer(std::string sound_dir, std::function<void(const std::string&)> warn);
    ~SdlMixer() override;
    SdlMixer(const SdlMixer&) = delete;
    SdlMixer& operator=(const SdlMixer&) = delete;

    // Opens the audio device. Music asked for before is started then. Without
    // a device: false, one warning, silence from then on.
    bool open();

    void play_one_shot(std::string_view clip, float pan, float volume) override;
    void start_music(std::uint64_t owner, std::string_view clip, bool loop, float volume) override;
    void stop_music(std::uint64_t owner) override;
    void set_ducked(bool on) override;
    bool ducked() const { return ducked_; }

    // The bus gains: the game's mix times the player's volumes
    // (services/settings.hpp, player_mix). Playing sounds follow at once.
    void set_mix(const MixLevels& mix);
    const MixLevels& mix() const { return mix_; }
    // The SDL_mixer volume (0..128) the channel plays at now (tests).
    int channel_level(int channel) const;

    void set_muted(bool on);
    bool muted() const { return muted_; }
    // While the game is paused in the background, every channel waits.
    void set_paused(bool on);

    std::size_t music_playing() const { return music_.size(); }

private:
    struct Music {
        std::string clip;
        bool loop;
        float volume;
        int channel = -1;
    };
    struct Shot {
        float volume = 0;  // the clip's own level, before the bus gain
    };
    std::vector<Shot> shots_ = std::vector<Shot>(one_shot_voices);
    Mix_Chunk* chunk(std::string_view clip);
    void play_music(Music& m);
    int music_volume(const Music& m) const;

    std::string sound_dir_;
    std::function<void(const std::string&)> warn_;
    bool open_ = false;
    bool tried_ = false;
    bool muted_ = false;
    bool ducked_ = false;
    MixLevels mix_;
    VoiceAllocator voices_{one_shot_voices};
    std::unordered_map<std::string, Mix_Chunk*> chunks_;  // null: missing, already warned
    std::map<std::uint64_t, Music> music_;                 // by owner
    std::vector<bool> music_channel_used_;                 // channels one_shot_voices + i
};

}  // namespace tq
