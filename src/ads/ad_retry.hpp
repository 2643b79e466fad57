// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The wait before reloading after a failed ad load: 2^min(6, attempts) s.
#pragma once

#include <algorithm>
#include <cstdint>

inline double ad_retry_delay(std::int32_t retry_attempt) {
    return static_cast<double>(std::int64_t{1} << std::clamp(retry_attempt, 0, 6));
}
