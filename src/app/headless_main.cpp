// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tapquest-headless: the game's core alone, on a fixed frame clock, for
// tests, traces and bug reports. Links no SDL, so it starts in a few
// milliseconds.
#include "app/entry.hpp"

int main(int argc, char** argv) { return tq::run_entry(argc, argv, {}); }
