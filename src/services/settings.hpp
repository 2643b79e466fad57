// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The player's settings as the preferences store keeps them, and what they
// make of the mix. The settings card (menu/settings_card.*) writes them;
// the front ends read them back from the store: the window's mixer and the
// page's WebAudio take their gains from `player_mix()`, the page's
// vibration follows `vibration`. The language is the catalogue's own key
// (services/text_catalog.hpp, `language_key`).
//
// A value the store holds that is out of range (a hand-edited or damaged
// file) reads as the setting's default, never as a louder or stranger one.
#pragma once

#include <algorithm>
#include <cstdint>

#include "services/audio.hpp"
#include "services/prefs.hpp"

namespace tq {

inline constexpr const char* music_volume_key = "MusicVolume";
inline constexpr const char* effects_volume_key = "EffectsVolume";
inline constexpr const char* vibration_key = "Vibration";

// Volumes in steps of 10%: 0 (silent) .. 10 (full).
inline constexpr std::int32_t volume_steps = 10;

struct PlayerSettings {
    std::int32_t music = volume_steps;
    std::int32_t effects = volume_steps;
    bool vibration = true;
};

// `get(key, fallback)` reads the store (the engine's pref(), a store's get_int()).
template <class Get>
PlayerSettings read_settings_with(Get get) {
    auto volume = [&](const char* key) {
        const std::int32_t v = get(key, volume_steps);
        return v >= 0 && v <= volume_steps ? v : volume_steps;
    };
    PlayerSettings s;
    s.music = volume(music_volume_key);
    s.effects = volume(effects_volume_key);
    s.vibration = get(vibration_key, 1) != 0;
    return s;
}

inline PlayerSettings read_settings(const Preferences& prefs) {
    return read_settings_with([&](const char* k, std::int32_t f) { return prefs.get_int(k, f); });
}

// The gains every front end mixes with: the game's mix (MixGains, which
// sets the levels for a phone's loudness) times the player's volumes. This
// is the one place the two meet.
struct MixLevels {
    float effects = MixGains::effects;
    float music = MixGains::music;
    float ducked_music = MixGains::ducked_music;
    bool operator==(const MixLevels&) const = default;
};

inline MixLevels player_mix(const PlayerSettings& s) {
    const float m = static_cast<float>(std::clamp(s.music, 0, volume_steps)) / volume_steps;
    const float e = static_cast<float>(std::clamp(s.effects, 0, volume_steps)) / volume_steps;
    return MixLevels{MixGains::effects * e, MixGains::music * m, MixGains::ducked_music * m};
}

}  // namespace tq
