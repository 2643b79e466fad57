// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The SDL2 frontend: the game in a real window, and offscreen screenshots.
#pragma once

#include "session/session.hpp"

namespace tq {

// Opens the window and plays until it is closed. Exit status 2 when no
// window can be opened.
int run_window(const RunOptions& options);

// Renders offscreen and writes <dir>/<scene>-<t>.png at the given game times.
int run_screenshots(const RunOptions& options);

}  // namespace tq
