// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// A scene file's bytes built and, when the loader takes them, played: a few
// hundred frames with taps on its buttons and at places the bytes choose,
// the view built each frame as a front end would draw it,
// the back key, and every animation parameter set and cleared, so that what a scene does at run time (animation,
// parents, sequences, further loads) is reached, not only what it says.
// Shared by the scene fuzz target and the tests that replay its inputs.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "scenes/scene_loader.hpp"
#include "services/prefs.hpp"
#include "engine/view.hpp"

namespace tqfuzz {

// A folder of its own for the scene under test (one per process).
inline const std::string& scene_folder() {
    static const std::string dir = [] {
        std::string t = "/tmp/tapquest-fuzz-XXXXXX";
        if (!::mkdtemp(t.data())) __builtin_trap();
        return t;
    }();
    return dir;
}

struct Played {
    bool built = false;
    std::string refusal;  // the loader's message when it was refused
    std::int64_t frames = 0;
};

// Builds `text` as the scene "Fuzz" and plays it. `assets` holds art/,
// sounds/ and scenes/ (loads of other scenes find the shipped ones).
inline Played play_scene(std::string_view text, const std::string& assets, int frames = 300) {
    const std::string path = scene_folder() + "/Fuzz.json";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    } else {
        __builtin_trap();
    }
    tq::MemoryPreferences prefs;
    tq::EngineServices s;
    s.prefs = &prefs;
    s.log_to_stderr = false;
    tq::Engine engine(s);
    tq::SceneLoader loader(engine, {scene_folder(), assets + "/scenes"}, assets);
    engine.set_scene_source(loader);
    Played out;
    if (tq::Status st = engine.start("Fuzz"); !st) {
        out.refusal = st.message();
        return out;
    }
    out.built = true;
    // Taps follow the input's bytes: one place per frame in twelve, every
    // shown button in turn every thirty, the back key once in a while.
    std::size_t cursor = 0;
    auto byte = [&] { return text.empty() ? 0u : static_cast<unsigned char>(text[cursor++ % text.size()]); };
    std::vector<tq::SceneObject*> buttons;
    tq::View view;
    const tq::AdScreens screens;
    for (int i = 0; i < frames; ++i) {
        if (i % 12 == 5) engine.tap_at(tq::Vec2{byte() * (1080.0f / 255), byte() * (1920.0f / 255)});
        if (i % 30 == 17) {
            buttons.clear();
            for (const auto& o : engine.objects())
                if (o->button && o->active_in_hierarchy()) buttons.push_back(o.get());
            if (!buttons.empty()) engine.tap_button(*buttons[byte() % buttons.size()]);
        }
        if (i % 97 == 60) engine.press_back();
        // Every animation parameter is set, then cleared, as game code would.
        if (i == 3 || i == 150) {
            for (const auto& o : engine.objects())
                if (o->anim)
                    for (std::size_t k = 0; k < o->anim->params().size(); ++k) {
                        std::string name = o->anim->params()[k].name;
                        o->anim->set_bool(name, i == 3);
                    }
        }
        engine.step(1'000'000'000 / 30);
        ++out.frames;
        // A refused load ends the run, as it ends the game.
        if (engine.load_error()) break;
        // What a front end would draw: the view, as every frame builds it.
        view.build(engine, screens);
        for (const tq::ViewItem& item : view.items())
            if (!(item.opacity >= 0 && item.opacity <= 1)) __builtin_trap();
    }
    return out;
}

}  // namespace tqfuzz
