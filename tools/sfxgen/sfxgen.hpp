// SPDX-License-Identifier: Zlib
// tq::sfx — the build-time sound synthesiser behind every sound in Tapquest:
// the recipe reader (recipe.hpp, where the recipe format is described), the
// synthesiser (synth.hpp) and the WAV writer (wav.hpp).
#pragma once

#include "sfxgen/recipe.hpp"
#include "sfxgen/synth.hpp"
#include "sfxgen/wav.hpp"
