// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The trace: every effect the game has on the platform, one JSON object per
// line, each with "frame", "t" (game seconds since the run began), "scene"
// and "ev". Tests, scene authors and bug reports read it. Lines are written
// and flushed as they happen, so a crash keeps every line before it. A line
// that cannot be written (a full disk, a closed pipe) is remembered, and no
// more are written: the runner stops the run and says so.
//
// Depends on nlohmann_json for building lines; this header names its types
// only (json_fwd.hpp), so that everything that includes the engine does not
// compile the whole library: code that builds or reads lines includes
// <nlohmann/json.hpp> itself. Owns no policy about which events exist: the
// engine, the store wrapper and the ad network emit them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tq {

class Trace {
public:
    Trace();
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Where lines go. A null FILE writes nowhere; `owned` files are closed.
    void set_file(std::FILE* f, bool owned);
    // Keep every event in memory too (tests read them back).
    void set_recording(bool on) { recording_ = on; }
    const std::vector<nlohmann::ordered_json>& recorded() const { return recorded_; }
    void clear_recorded();
    // A listener sees every event as it is emitted (the headless runner uses it).
    void set_listener(std::function<void(const nlohmann::ordered_json&)> f) { listener_ = std::move(f); }

    // Context stamped on each line; the engine keeps it current.
    void set_context(std::int64_t frame, double t, std::string_view scene) {
        frame_ = frame;
        t_ = t;
        if (scene != scene_) scene_.assign(scene);
    }

    bool enabled() const { return file_ != nullptr || recording_ || listener_; }
    // Why the first line that could not be written was not ("" while all were).
    const std::string& write_error() const { return write_error_; }

    // Emits {"frame","t","scene","ev", ...fields}. `fields` must be an object.
    void emit(std::string_view ev, nlohmann::ordered_json fields);

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string write_error_;
    bool recording_ = false;
    std::vector<nlohmann::ordered_json> recorded_;
    std::function<void(const nlohmann::ordered_json&)> listener_;
    std::int64_t frame_ = 0;
    double t_ = 0;
    std::string scene_;
};

}  // namespace tq
