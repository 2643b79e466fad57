# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Sound effects and music are synthesised at build time from the recipes in
# assets/sounds/*.json by the sfxgen tool (see src/synth/recipe.hpp for the
# recipe format).
#
# Defines:
#   tq_json         static library with the checked JSON reader (for tq_sfx and the game)
#   tq_sfx          static library with the synthesiser (for sfxgen and tests)
#   sfxgen          the command-line generator; built here, or, with
#                   TQ_HOST_TOOLS=DIR (cross builds), the one in DIR, built
#                   for the build machine by an ordinary build of this project
#   sounds          target that (re)generates every clip whose recipe changed
#   TQ_SOUND_DIR    directory the clips are written to
#   TQ_SOUND_FILES  full paths of the Ogg Vorbis clips (what the game plays
#                   and the package ships); each has a .wav beside it, the
#                   same samples uncompressed, which the tests measure
#   TQ_SOUND_LEVELS the loudness table (assets/sounds/levels.json)

find_package(nlohmann_json 3 REQUIRED)

get_filename_component(_tq_sounds_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The checked JSON reader every file format is read with, recipes as well as
# the game's own files (src/services/checked_json.*).
add_library(tq_json STATIC "${_tq_sounds_root}/src/services/checked_json.cpp")
target_include_directories(tq_json PUBLIC "${_tq_sounds_root}/src")
target_compile_features(tq_json PUBLIC cxx_std_20)
target_link_libraries(tq_json PUBLIC nlohmann_json::nlohmann_json)
if(TARGET tq_options)
  target_link_libraries(tq_json PUBLIC tq_options)
endif()

# The recipe reader, the synthesiser, the WAV and Ogg Vorbis writers
# (src/synth; synth/sfx.hpp has them all).
add_library(tq_sfx STATIC
  "${_tq_sounds_root}/src/synth/file.cpp"
  "${_tq_sounds_root}/src/synth/levels.cpp"
  "${_tq_sounds_root}/src/synth/recipe.cpp"
  "${_tq_sounds_root}/src/synth/synth.cpp"
  "${_tq_sounds_root}/src/synth/wav.cpp")
target_include_directories(tq_sfx PUBLIC "${_tq_sounds_root}/src")
target_compile_features(tq_sfx PUBLIC cxx_std_20)
target_link_libraries(tq_sfx PUBLIC nlohmann_json::nlohmann_json tq_json)
if(TARGET tq_options)
  target_link_libraries(tq_sfx PUBLIC tq_options)
endif()

if(EMSCRIPTEN)
  # The browser build synthesises its clips on the page, from the recipes.
  return()
endif()

# sfxgen runs on the build machine. In a cross build the one built here would
# be for the target, so it comes from TQ_HOST_TOOLS instead.
set(TQ_HOST_TOOLS "" CACHE PATH "Folder holding a build-machine sfxgen (cross builds)")
if(TQ_HOST_TOOLS)
  find_program(TQ_HOST_SFXGEN sfxgen PATHS "${TQ_HOST_TOOLS}" NO_DEFAULT_PATH REQUIRED)
  add_executable(sfxgen IMPORTED GLOBAL)
  set_target_properties(sfxgen PROPERTIES IMPORTED_LOCATION "${TQ_HOST_SFXGEN}")
elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "A cross build runs sfxgen on the build machine: build this project for the build "
                      "machine first and pass -DTQ_HOST_TOOLS=<that build folder>")
else()
  add_executable(sfxgen "${_tq_sounds_root}/tools/sfxgen/main.cpp")
  target_link_libraries(sfxgen PRIVATE tq_sfx)
endif()

# The Ogg Vorbis writer, for the sfxgen built here and the tests: Debian's
# libvorbis (libvorbis-dev, libogg-dev) through pkg-config. A cross build that
# takes sfxgen from TQ_HOST_TOOLS and builds no tests needs none for the target.
if(NOT TQ_HOST_TOOLS OR BUILD_TESTING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TQ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
  target_sources(tq_sfx PRIVATE "${_tq_sounds_root}/src/synth/ogg.cpp")
  target_link_libraries(tq_sfx PUBLIC PkgConfig::TQ_VORBISENC)
endif()

# Beside the recipes in the build tree's data folder, as in an install.
if(TQ_BUILD_DATA_DIR)
  set(TQ_SOUND_DIR "${TQ_BUILD_DATA_DIR}/sounds")
else()
  set(TQ_SOUND_DIR "${CMAKE_BINARY_DIR}/sounds")
endif()

# CONFIGURE_DEPENDS: a new recipe is picked up without re-running cmake by hand.
file(GLOB _tq_sound_recipes CONFIGURE_DEPENDS "${_tq_sounds_root}/assets/sounds/*.json")
# The loudness table sits beside the recipes: every clip's level.
set(TQ_SOUND_LEVELS "${_tq_sounds_root}/assets/sounds/levels.json")
list(REMOVE_ITEM _tq_sound_recipes "${TQ_SOUND_LEVELS}")
list(SORT _tq_sound_recipes)

set(TQ_SOUND_FILES "")
foreach(_tq_recipe IN LISTS _tq_sound_recipes)
  get_filename_component(_tq_stem "${_tq_recipe}" NAME_WLE)
  set(_tq_ogg "${TQ_SOUND_DIR}/${_tq_stem}.ogg")
  add_custom_command(
    OUTPUT "${_tq_ogg}" "${TQ_SOUND_DIR}/${_tq_stem}.wav" "${TQ_SOUND_DIR}/${_tq_stem}.json"
    COMMAND sfxgen --levels "${TQ_SOUND_LEVELS}" "${TQ_SOUND_DIR}" "${_tq_recipe}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_tq_recipe}" "${TQ_SOUND_DIR}/"
    DEPENDS sfxgen "${_tq_recipe}" "${TQ_SOUND_LEVELS}"
    COMMENT "Synthesising sounds/${_tq_stem}.ogg"
    VERBATIM)
  list(APPEND TQ_SOUND_FILES "${_tq_ogg}")
endforeach()

add_custom_target(sounds ALL DEPENDS ${TQ_SOUND_FILES})

unset(_tq_recipe)
unset(_tq_stem)
unset(_tq_ogg)
unset(_tq_sound_recipes)
unset(_tq_sounds_root)
