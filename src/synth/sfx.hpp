// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// tq::sfx — the sound synthesiser behind every sound in Tapquest, used at
// build time by tools/sfxgen and at run time by the page: the recipe reader (recipe.hpp, where the recipe format is described), the
// synthesiser (synth.hpp), the WAV and Ogg Vorbis writers (wav.hpp, ogg.hpp;
// the Ogg one not in the browser build) and the loudness table that gives
// each clip its level (levels.hpp).
#pragma once

#include "synth/levels.hpp"
#include "synth/ogg.hpp"
#include "synth/recipe.hpp"
#include "synth/synth.hpp"
#include "synth/wav.hpp"
