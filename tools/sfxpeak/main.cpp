// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// sfxpeak OUT.txt RECIPE.json...
//
// Writes each recipe's peak (the largest magnitude of its mix before it is
// normalised) to OUT.txt, a line "<recipe stem> <peak as a C hex float>"
// each, exact. The browser build runs it at build time and packs the file:
// with a clip's peak known ahead, the page plays its music from the start
// while the rest is still being made. Exit status 2 if any recipe failed.

#include "synth/sfx.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: sfxpeak OUT.txt RECIPE.json...\n";
        return 2;
    }
    std::string out;
    for (int i = 2; i < argc; ++i) {
        try {
            tq::sfx::Synthesis synthesis(tq::sfx::load_recipe(argv[i]), tq::sfx::kPeakLevel,
                                         tq::sfx::Synthesis::Order::Time);
            synthesis.advance(SIZE_MAX);
            char peak[64];
            std::snprintf(peak, sizeof peak, "%a", synthesis.peak());
            out += std::filesystem::path(argv[i]).stem().string() + " " + peak + "\n";
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 2;
        }
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::cerr << "sfxpeak: cannot write " << argv[1] << "\n";
        return 2;
    }
    return 0;
}
