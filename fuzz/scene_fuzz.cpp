// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Scene-file bytes in: a scene built and played for a few hundred frames, or
// one clear refusal naming the file — never a crash, a hang or undefined
// behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "play_scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tqfuzz::Played p = tqfuzz::play_scene(text, std::string(TQ_SOURCE_DIR) + "/assets");
    // Every refusal names the file.
    if (!p.built && p.refusal.find("/Fuzz.json ") == std::string::npos) __builtin_trap();
    return 0;
}
