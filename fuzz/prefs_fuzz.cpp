// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Preferences-file bytes in: a map of valid keys and values, or one refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto r = tq::parse_prefs(text, "prefs.json");
    if (r.ok()) {
        for (auto& [k, v] : r.value())
            if (!tq::valid_pref_key(k)) __builtin_trap();
    } else if (r.error().message.rfind("prefs.json", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
