// sfxgen OUT_DIR RECIPE.json...
//
// Synthesises each recipe into OUT_DIR/<recipe stem>.wav. Every recipe is
// tried, each problem is reported on stderr, and the exit status is 2 if any
// recipe failed (or the command line is wrong), 0 otherwise.

#include "sfxgen.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: sfxgen OUT_DIR RECIPE.json...\n";
        return 2;
    }

    const std::filesystem::path out_dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out_dir, error);
    if (error) {
        std::cerr << "sfxgen: cannot create " << out_dir.string() << ": " << error.message() << "\n";
        return 2;
    }

    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path recipe_path = argv[i];
        try {
            const tq::sfx::Recipe recipe = tq::sfx::load_recipe(recipe_path);
            const auto samples = tq::sfx::synthesise(recipe);
            std::filesystem::path wav = out_dir / recipe_path.stem();
            wav += ".wav";
            tq::sfx::write_wav(wav, samples);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            status = 2;
        }
    }
    return status;
}
