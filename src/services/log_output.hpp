// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the game's log lines ("tapquest: warning: ...") go: standard error,
// unless a front end sends them elsewhere (the window: SDL_Log, which reaches
// Android's log too).
#pragma once

#include <string>

namespace tq {

enum class LogLevel;

using LogOutput = void (*)(LogLevel level, const std::string& line);
// null puts standard error back.
void set_log_output(LogOutput output);
// One line, without its newline.
void write_log_line(LogLevel level, const std::string& line);

}  // namespace tq
