// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Test support: an engine on a memory store with a recorded trace, driven by
// hand with fixed frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"
#include "scenes/scene_loader.hpp"
#include "services/text_catalog.hpp"

namespace tqtest {

struct EngineFixture {
    tq::MemoryPreferences prefs;
    tq::Trace trace;
    std::unique_ptr<tq::Engine> engine;
    std::unique_ptr<tq::SceneLoader> loader;  // the engine's scenes: tests/scenes, then the game's

    explicit EngineFixture(tq::AdSdk* ads = nullptr) {
        trace.set_recording(true);
        tq::EngineServices s;
        s.prefs = &prefs;
        s.ads = ads;
        s.trace = &trace;
        s.log_to_stderr = false;
        engine = std::make_unique<tq::Engine>(s);
        loader = std::make_unique<tq::SceneLoader>(
            *engine,
            std::vector<std::string>{std::string(TQ_SOURCE_DIR) + "/tests/scenes",
                                     std::string(TQ_SOURCE_DIR) + "/assets/scenes"},
            std::string(TQ_SOURCE_DIR) + "/assets");
        // The build's English catalogue, as a session gives it.
        auto texts = tq::TextCatalog::load(TQ_TEXT_DIR, "en", nullptr);
        if (texts) loader->set_texts(std::make_shared<const tq::TextCatalog>(std::move(texts).value()));
        engine->set_scene_source(*loader);
    }

    void start(const std::string& scene) {
        tq::Status s = engine->start(scene);
        ASSERT_TRUE(s.ok()) << s.message();
    }
    // Frames of 1/fps seconds (whole nanoseconds, rounded up as the runner does).
    void frames(int n, int fps = 60) {
        for (int i = 0; i < n; ++i) engine->step((1'000'000'000 + fps - 1) / fps);
    }
    void seconds(double s, int fps = 60) { frames(static_cast<int>(s * fps + 0.5), fps); }

    std::vector<nlohmann::ordered_json> events(const std::string& ev) const {
        std::vector<nlohmann::ordered_json> out;
        for (auto& l : trace.recorded())
            if (l["ev"] == ev) out.push_back(l);
        return out;
    }
    std::vector<std::string> log_texts(const std::string& level) const {
        std::vector<std::string> out;
        for (auto& l : trace.recorded())
            if (l["ev"] == "log" && l["level"] == level) out.push_back(l["text"]);
        return out;
    }
};

}  // namespace tqtest
