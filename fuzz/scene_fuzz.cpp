// SPDX-License-Identifier: Zlib
// Scene-file bytes in, a built scene or one clear refusal out — never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ads/ad_config.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tq::MemoryPreferences prefs;
    static tq::Engine* engine = [] {
        tq::EngineServices s;
        s.prefs = &prefs;
        s.log_to_stderr = false;
        return new tq::Engine(s, {std::string(TQ_SOURCE_DIR) + "/assets/scenes"},
                              std::string(TQ_SOURCE_DIR) + "/assets");
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    tq::Result<tq::StagedScene> r = engine->loader().build_from_text("Fuzz", "fuzz.json", text);
    if (!r.ok() && r.error().message.rfind("fuzz.json ", 0) != 0) __builtin_trap();  // every refusal names the file
    return 0;
}
