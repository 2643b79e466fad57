// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/mixer.hpp"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_mixer.h>

namespace tq {

// Plays clips through SDL2_mixer, with one-shots on the first channels and each piece of music on
// a channel after them. Nothing sounds until open() succeeds; music started earlier is kept by
// owner and begins then, while earlier one-shots are lost. Clips are loaded through one cache
// shared by both kinds. A channel's volume comes from the clip's own volume and a bus gain, and is
// worked out again when the mix or the ducking changes.
int VoiceAllocator::take(const std::function<bool(int)>& busy) {
    int pick = -1;
    for (int c = 0; c < voices(); ++c) {
        if (!busy(c)) {
            pick = c;
            break;
        }
    }
    // All channels are busy: the smallest start stamp is the oldest sound, and the lowest channel
    // wins a tie.
    if (pick < 0) {
        pick = 0;
        for (int c = 1; c < voices(); ++c)
            if (started_[static_cast<std::size_t>(c)] < started_[static_cast<std::size_t>(pick)]) pick = c;
    }
    // Counting up first makes the stamps start at 1, so 0 stays free to mean never used.
    started_[static_cast<std::size_t>(pick)] = ++clock_;
    return pick;
}

PanLevels pan_levels(float pan) {
    // Clamping would let a NaN through, so a pan that is not finite becomes the centre.
    if (!std::isfinite(pan)) pan = 0;
    pan = std::clamp(pan, -1.0f, 1.0f);
    // A pan of 0.5 gives left 255 * 0.5, rounded to 128, and right 1.5, clamped to 1 and so 255.
    const auto level = [](float v) { return static_cast<std::uint8_t>(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f))); };
    return PanLevels{level(1.0f - pan), level(1.0f + pan)};
}

int channel_volume(float volume, float bus_gain) {
    if (!std::isfinite(volume)) volume = 0;
    // Volume 0.5 at gain 0.5 gives 128 * 0.25 = 32. The gain is not clamped here, so callers must
    // keep it within 0 to 1.
    return static_cast<int>(std::lround(MIX_MAX_VOLUME * std::clamp(volume, 0.0f, 1.0f) * bus_gain));
}

SdlMixer::SdlMixer(std::string sound_dir, std::function<void(const std::string&)> warn)
    : sound_dir_(std::move(sound_dir)), warn_(std::move(warn)) {}

SdlMixer::~SdlMixer() {
    if (open_) {
        // Channels play straight from the chunks' memory, so they are stopped before the chunks
        // are freed.
        Mix_HaltChannel(-1);
        for (auto& [name, c] : chunks_)
            if (c) Mix_FreeChunk(c);
        Mix_CloseAudio();
    }
    if (tried_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMixer::open() {
    // The device is tried once; later calls repeat the first result without another warning.
    if (tried_) return open_;
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        warn_(std::string("no audio device (") + SDL_GetError() + "): the game plays silent");
        return false;
    }
    if (Mix_OpenAudio(frequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        warn_(std::string("no audio device (") + Mix_GetError() + "): the game plays silent");
        return false;
    }
    // Must be set before the loop below, as play_music() does nothing while this is false.
    open_ = true;
    Mix_AllocateChannels(one_shot_voices + static_cast<int>(music_channel_used_.size()));
    // Applies a mute that was asked for before the device was open.
    Mix_MasterVolume(muted_ ? 0 : MIX_MAX_VOLUME);
    for (auto& [owner, m] : music_) play_music(m);
    return true;
}

Mix_Chunk* SdlMixer::chunk(std::string_view clip) {
    auto it = chunks_.find(std::string(clip));
    if (it != chunks_.end()) return it->second;
    const std::string file = sound_dir_ + "/" + std::string(clip) + ".ogg";
    Mix_Chunk* c = Mix_LoadWAV(file.c_str());
    if (!c) warn_("cannot play sound file " + file + ": " + Mix_GetError());
    // A failed load is stored as null too, so the file is not tried, or warned about, again.
    chunks_.emplace(std::string(clip), c);
    return c;
}

void SdlMixer::play_one_shot(std::string_view clip, float pan, float volume) {
    if (!open_) return;
    Mix_Chunk* c = chunk(clip);
    if (!c) return;
    // The allocator knows only the one-shot channels, so it never takes one that plays music.
    const int ch = voices_.take([](int channel) { return Mix_Playing(channel) != 0; });
    // Taking a busy channel cuts off its oldest sound.
    Mix_HaltChannel(ch);
    const PanLevels p = pan_levels(pan);
    // Halting a channel removes its effects, panning included, so the pan is set after the halt
    // and before the new sound starts.
    Mix_SetPanning(ch, p.left, p.right);
    // Kept without the bus gain, so that set_mix() can work out the volume afresh.
    shots_[static_cast<std::size_t>(ch)].volume = volume;
    Mix_Volume(ch, channel_volume(volume, mix_.effects));
    Mix_PlayChannel(ch, c, 0);
}

void SdlMixer::play_music(Music& m) {
    if (!open_) return;
    Mix_Chunk* c = chunk(m.clip);
    if (!c) return;
    if (m.channel < 0) {
        auto free = std::find(music_channel_used_.begin(), music_channel_used_.end(), false);
        // With no channel free for reuse, the pool grows by one: the first piece gets channel 32,
        // a second one playing beside it 33.
        if (free == music_channel_used_.end()) {
            music_channel_used_.push_back(true);
            m.channel = one_shot_voices + static_cast<int>(music_channel_used_.size()) - 1;
            Mix_AllocateChannels(one_shot_voices + static_cast<int>(music_channel_used_.size()));
        } else {
            *free = true;
            m.channel = one_shot_voices + static_cast<int>(free - music_channel_used_.begin());
        }
        Mix_GroupChannel(m.channel, music_group);
    }
    Mix_SetPanning(m.channel, 255, 255);
    Mix_Volume(m.channel, music_volume(m));
    // A loop count of -1 repeats until halted; 0 plays the clip once.
    Mix_PlayChannel(m.channel, c, m.loop ? -1 : 0);
}

void SdlMixer::start_music(std::uint64_t owner, std::string_view clip, bool loop, float volume) {
    // An owner has one piece at most, so the old one gives up its channel before its entry is
    // replaced.
    stop_music(owner);
    Music& m = music_[owner] = Music{std::string(clip), loop, volume, -1};
    play_music(m);
}

void SdlMixer::stop_music(std::uint64_t owner) {
    auto it = music_.find(owner);
    if (it == music_.end()) return;
    // Music that never got a channel, for want of a device or a clip, has nothing to halt.
    if (open_ && it->second.channel >= 0) {
        Mix_HaltChannel(it->second.channel);
        Mix_GroupChannel(it->second.channel, -1);
        // The channel stays allocated and is free for the next piece of music.
        music_channel_used_[static_cast<std::size_t>(it->second.channel - one_shot_voices)] = false;
    }
    music_.erase(it);
}

int SdlMixer::music_volume(const Music& m) const {
    return channel_volume(m.volume, ducked_ ? mix_.ducked_music : mix_.music);
}

void SdlMixer::set_mix(const MixLevels& mix) {
    if (mix == mix_) return;
    mix_ = mix;
    if (!open_) return;
    for (auto& [owner, m] : music_)
        if (m.channel >= 0) Mix_Volume(m.channel, music_volume(m));
    // Idle channels are skipped, as play_one_shot() sets the volume when it uses them.
    for (int ch = 0; ch < one_shot_voices; ++ch)
        if (Mix_Playing(ch)) Mix_Volume(ch, channel_volume(shots_[static_cast<std::size_t>(ch)].volume, mix_.effects));
}

// A volume of -1 asks SDL_mixer for the current value without changing it.
int SdlMixer::channel_level(int channel) const { return open_ ? Mix_Volume(channel, -1) : 0; }

void SdlMixer::set_ducked(bool on) {
    ducked_ = on;
    if (!open_) return;
    for (auto& [owner, m] : music_)
        if (m.channel >= 0) Mix_Volume(m.channel, music_volume(m));
}

void SdlMixer::set_muted(bool on) {
    muted_ = on;
    // Only the master volume moves, so the channels keep their own levels for when the sound comes
    // back.
    if (open_) Mix_MasterVolume(on ? 0 : MIX_MAX_VOLUME);
}

void SdlMixer::set_paused(bool on) {
    if (!open_) return;
    if (on) {
        Mix_Pause(-1);
    } else {
        Mix_Resume(-1);
    }
}

}  // namespace tq
