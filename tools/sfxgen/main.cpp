// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// sfxgen [--levels TABLE.json] OUT_DIR RECIPE.json...
//
// Synthesises each recipe into OUT_DIR/<recipe stem>.ogg (what the game
// plays) and OUT_DIR/<recipe stem>.wav (the same samples uncompressed, which
// the tests measure the Ogg clips against), at the peak level
// the loudness table gives its clip (without a table: every clip at the same
// peak). Every recipe is tried, each problem is reported on stderr, and the
// exit status is 2 if any recipe failed (or the command line is wrong), 0
// otherwise.

#include "synth/sfx.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

int main(int argc, char** argv) {
    int first = 1;
    std::optional<tq::sfx::LevelTable> levels;
    if (argc > 2 && std::string_view(argv[1]) == "--levels") {
        try {
            levels = tq::sfx::LevelTable::load(argv[2]);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 2;
        }
        first = 3;
    }
    if (argc - first < 2) {
        std::cerr << "usage: sfxgen [--levels TABLE.json] OUT_DIR RECIPE.json...\n";
        return 2;
    }

    const std::filesystem::path out_dir = argv[first];
    std::error_code error;
    std::filesystem::create_directories(out_dir, error);
    if (error) {
        std::cerr << "sfxgen: cannot create " << out_dir.string() << ": " << error.message() << "\n";
        return 2;
    }

    int status = 0;
    for (int i = first + 1; i < argc; ++i) {
        const std::filesystem::path recipe_path = argv[i];
        try {
            const tq::sfx::Recipe recipe = tq::sfx::load_recipe(recipe_path);
            const double peak = levels ? levels->peak_level(recipe_path.stem().string()) : tq::sfx::kPeakLevel;
            const auto samples = tq::sfx::synthesise(recipe, peak);
            const std::string stem = recipe_path.stem().string();
            tq::sfx::write_wav(out_dir / (stem + ".wav"), samples);
            tq::sfx::write_ogg(out_dir / (stem + ".ogg"), samples, stem);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            status = 2;
        }
    }
    return status;
}
