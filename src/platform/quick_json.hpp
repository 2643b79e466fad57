// SPDX-License-Identifier: Zlib
// A quick reader for the JSON of scene files. It gives the same document
// as nlohmann's parser (the same numbers as integers, unsigned integers or
// floating point, the last of two equal keys), in about a third of the time.
// A fault, a number out of range, nesting deeper than 200 or a byte order
// mark give nothing, and the caller hands the text to nlohmann's parser,
// which reads it or says exactly where it breaks.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tq {

std::optional<nlohmann::json> quick_json(std::string_view text);

}  // namespace tq
