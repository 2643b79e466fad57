// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/log_output.hpp"

#include <cstdio>

namespace tq {

namespace {
// One pointer for the whole process, read at each write; while it is null, lines go to standard
// error with a newline added.
LogOutput current = nullptr;
}

void set_log_output(LogOutput output) { current = output; }

void write_log_line(LogLevel level, const std::string& line) {
    if (current) {
        current(level, line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace tq
