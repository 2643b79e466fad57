// Sound as the engine sees it: one-shot clips played at a world position and
// looping music carried by a scene object. Headless runs use `SilentAudio`
// (the trace already records every sound); the SDL2 mixer lives in the
// frontend and implements the same interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene_object.hpp"

namespace tq {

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
