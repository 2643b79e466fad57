// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Test support: runs the game headless in-process, exactly as
// `tapquest --headless` does, and keeps the trace in memory.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/session.hpp"

namespace tqtest {

using Line = nlohmann::ordered_json;

inline tq::RunOptions headless_options(const std::string& scene, int fps = 60) {
    tq::RunOptions o;
    o.mode = tq::RunOptions::Mode::headless;
    o.scene = scene;
    o.fps = fps;
    o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
    o.text_dir = TQ_TEXT_DIR;
    o.extra_scene_dirs = {std::string(TQ_SOURCE_DIR) + "/tests/scenes"};
    o.record_trace = true;
    o.log_to_stderr = false;
    return o;
}

struct RunResult {
    int exit_status = 0;
    std::string failure;
    std::vector<Line> lines;

    // Lines whose fields all equal those of `match`.
    std::vector<Line> find(const Line& match) const {
        std::vector<Line> out;
        for (const Line& l : lines) {
            bool ok = true;
            for (auto& [k, v] : match.items())
                if (!l.contains(k) || l[k] != v) ok = false;
            if (ok) out.push_back(l);
        }
        return out;
    }
    std::optional<Line> first(const Line& match) const {
        auto v = find(match);
        if (v.empty()) return std::nullopt;
        return v.front();
    }
    // Game times of the taps, in order.
    std::vector<double> tap_times() const {
        std::vector<double> t;
        for (const Line& l : lines)
            if (l["ev"] == "tap") t.push_back(l["t"].get<double>());
        return t;
    }
};

// Runs until the session ends (time limit, or 0.5 s after the scene start
// that follows the last choice).
inline RunResult run(const tq::RunOptions& o) {
    tq::Session s;
    tq::Status st = s.open(o, nullptr, false);
    RunResult r;
    if (!st) {
        r.exit_status = 2;
        r.failure = st.message();
        return r;
    }
    const std::int64_t dt = (1'000'000'000 + o.fps - 1) / o.fps;
    while (s.frame(dt)) {
    }
    r.exit_status = s.exit_status();
    r.failure = s.failure();
    for (const auto& l : s.trace().recorded()) r.lines.push_back(l);
    return r;
}

}  // namespace tqtest
