// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Sound as the engine sees it: one-shot clips played at a world position and
// looping music carried by a scene object. Headless runs use `SilentAudio`
// (the trace already records every sound); the SDL2 mixer lives in the
// frontend and implements the same interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


namespace tq {

// The mix for a phone speaker, the same in every front end (the window's
// mixer takes these, the page reads them from the core), and the one place
// its levels are set. Each clip carries its own level (the loudness table
// beside the recipes: clicks well under explosions, the music's peak); these
// are the buses over them. Over a whole session the game plays at about
// -16 LUFS (what phones play at), the continuous music giving most of it.
// There is no limiter: the rule is headroom, the music's peaks on their bus
// leaving room for the game's loudest clips started together over them, so
// that nothing clips, and the session's true peak stays under -1 dBTP
// (tests/mix_test.cpp measures both over a whole autoplay). Music drops
// 12.6 dB under a full-screen ad.
struct MixGains {
    static constexpr float effects = 0.7f;
    static constexpr float music = 0.85f;
    static constexpr float ducked_music = 0.2f;  // under a full-screen ad
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // `pan` is -1 (left) .. 1 (right), from the position relative to the view.
    virtual void play_one_shot(std::string_view clip, float pan, float volume) = 0;
    virtual void start_music(std::uint64_t owner, std::string_view clip, bool loop, float volume) = 0;
    virtual void stop_music(std::uint64_t owner) = 0;
    // A full-screen ad covers the game: music drops under it until it goes.
    virtual void set_ducked(bool) {}
};

class SilentAudio final : public AudioBackend {
public:
    void play_one_shot(std::string_view, float, float) override {}
    void start_music(std::uint64_t, std::string_view, bool, float) override {}
    void stop_music(std::uint64_t) override {}
};

}  // namespace tq
