// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx — the build-time sound synthesiser behind every sound in Tapquest:
// the recipe reader (recipe.hpp, where the recipe format is described), the
// synthesiser (synth.hpp), the WAV and Ogg Vorbis writers (wav.hpp, ogg.hpp;
// the Ogg one not in the browser build) and the loudness table that gives
// each clip its level (levels.hpp).
#pragma once

#include "sfxgen/levels.hpp"
#include "sfxgen/ogg.hpp"
#include "sfxgen/recipe.hpp"
#include "sfxgen/synth.hpp"
#include "sfxgen/wav.hpp"
