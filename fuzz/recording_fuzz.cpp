// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Recording bytes in: a recording whose every frame is runnable (a positive
// duration, taps on the design screen) and writes back as it was read, or
// one refusal naming the file and a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/recording.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto r = tq::parse_recording(text, "fuzz.rec");
    if (!r.ok()) {
        if (r.error().message.rfind("fuzz.rec line ", 0) != 0) __builtin_trap();
        return 0;
    }
    for (const auto& f : r.value().frames) {
        if (f.dt_ns <= 0 || f.dt_ns > tq::recording_max_frame_ns) __builtin_trap();
        for (const auto& in : f.inputs)
            if (in.kind == tq::RecordedInput::Kind::tap &&
                !(in.point.x >= 0 && in.point.y >= 0 && in.point.x < tq::design_width && in.point.y < tq::design_height))
                __builtin_trap();
        // What was read writes back as a frame that reads the same.
        const std::string again = tq::recorded_frame_text(f);
        std::string one = "{\"format\":\"tapquest-recording\",\"version\":1}\n"
                          "{\"game\":\"tapquest\",\"front_end\":\"headless\",\"scene\":\"Boot\"}\n" + again + "\n";
        auto back = tq::parse_recording(one, "again.rec");
        if (!back.ok() || back.value().frames.size() != 1 || tq::recorded_frame_text(back.value().frames[0]) != again)
            __builtin_trap();
    }
    return 0;
}
