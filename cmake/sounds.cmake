# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Sound effects and music are synthesised at build time from the recipes in
# assets/sounds/*.json by the sfxgen tool (see tools/sfxgen/recipe.hpp for the
# recipe format).
#
# Defines:
#   tq_sfx          static library with the synthesiser (for sfxgen and tests)
#   sfxgen          the command-line generator; built here, or, with
#                   TQ_HOST_TOOLS=DIR (cross builds), the one in DIR, built
#                   for the build machine by an ordinary build of this project
#   sounds          target that (re)generates every .wav whose recipe changed
#   TQ_SOUND_DIR    directory the .wav files are written to
#   TQ_SOUND_FILES  full paths of all generated .wav files
#   TQ_SOUND_LEVELS the loudness table (assets/sounds/levels.json)

find_package(nlohmann_json 3 REQUIRED)

get_filename_component(_tq_sounds_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The recipe reader, the synthesiser and the WAV writer (sfxgen.hpp has all three).
add_library(tq_sfx STATIC
  "${_tq_sounds_root}/tools/sfxgen/levels.cpp"
  "${_tq_sounds_root}/tools/sfxgen/recipe.cpp"
  "${_tq_sounds_root}/tools/sfxgen/synth.cpp"
  "${_tq_sounds_root}/tools/sfxgen/wav.cpp")
target_include_directories(tq_sfx PUBLIC "${_tq_sounds_root}/tools")
target_compile_features(tq_sfx PUBLIC cxx_std_20)
target_link_libraries(tq_sfx PUBLIC nlohmann_json::nlohmann_json)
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
  set(_tq_wav "${TQ_SOUND_DIR}/${_tq_stem}.wav")
  add_custom_command(
    OUTPUT "${_tq_wav}" "${TQ_SOUND_DIR}/${_tq_stem}.json"
    COMMAND sfxgen --levels "${TQ_SOUND_LEVELS}" "${TQ_SOUND_DIR}" "${_tq_recipe}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_tq_recipe}" "${TQ_SOUND_DIR}/"
    DEPENDS sfxgen "${_tq_recipe}" "${TQ_SOUND_LEVELS}"
    COMMENT "Synthesising sounds/${_tq_stem}.wav"
    VERBATIM)
  list(APPEND TQ_SOUND_FILES "${_tq_wav}")
endforeach()

add_custom_target(sounds ALL DEPENDS ${TQ_SOUND_FILES})

unset(_tq_recipe)
unset(_tq_stem)
unset(_tq_wav)
unset(_tq_sound_recipes)
unset(_tq_sounds_root)
