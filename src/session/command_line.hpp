// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The command line of both executables: every option is declared once, in
// command_line.cpp, with its check and its help line; `--help` is generated
// from those declarations.
#pragma once

#include <string>
#include <vector>

#include "services/result.hpp"
#include "session/session.hpp"

namespace tq {

// Parses the command line (without the program name). `help` / `version`
// set the flags and succeed. A refusal names the option and the fault, as
// printed after "tapquest: "; the caller exits 2.
struct ParsedArgs {
    RunOptions options;
    bool help = false;
    bool version = false;
};
Result<ParsedArgs> parse_args(const std::vector<std::string>& args);

// The help text, for `program` ("tapquest" or "tapquest-headless").
std::string usage_text(const std::string& program = "tapquest");

}  // namespace tq
