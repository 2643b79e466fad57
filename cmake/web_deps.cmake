# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The browser build (emscripten): compiler settings, and the header-only
# libraries the core uses (nlohmann_json, CLI11, fast_float) taken from the build
# machine's /usr/include without the rest of /usr/include, whose C headers
# belong to the host's C library, not to emscripten's.
#
# Included by the top-level CMakeLists.txt before any find_package when
# EMSCRIPTEN is set; the targets themselves are in cmake/web.cmake.

set(_tq_host "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_tq_host}/include")

foreach(_tq_spec nlohmann_json CLI11)
  if(_tq_spec STREQUAL "nlohmann_json")
    set(_tq_folder nlohmann)
    set(_tq_target nlohmann_json::nlohmann_json)
  else()
    set(_tq_folder CLI)
    set(_tq_target CLI11::CLI11)
  endif()
  if(EXISTS "/usr/include/${_tq_folder}" AND NOT EXISTS "${_tq_host}/include/${_tq_folder}")
    file(CREATE_LINK "/usr/include/${_tq_folder}" "${_tq_host}/include/${_tq_folder}" SYMBOLIC)
  endif()
  file(WRITE "${_tq_host}/${_tq_spec}/${_tq_spec}Config.cmake"
    "if(NOT TARGET ${_tq_target})\n"
    "  add_library(${_tq_target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${_tq_target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${_tq_host}/include\")\n"
    "endif()\n")
  file(WRITE "${_tq_host}/${_tq_spec}/${_tq_spec}ConfigVersion.cmake"
    "set(PACKAGE_VERSION 99)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  set(${_tq_spec}_DIR "${_tq_host}/${_tq_spec}" CACHE PATH "" FORCE)
endforeach()

# Native wasm exceptions keep the scene loader's refusals and their messages.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Link-time optimisation across the whole core: the autoplay runs in about
# two thirds of the time without it (bench/web).
add_compile_options(-flto)
add_link_options(-flto)
# Emscripten's libc++ 13 lacks <coroutine> and floating-point from_chars:
# the compat folder supplies them (src/web/compat/), from_chars over
# fast_float (header-only, linked in from the build machine as above).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/src/web/compat")
file(MAKE_DIRECTORY "${_tq_host}/compat")
if(NOT EXISTS "/usr/include/fast_float/fast_float.h")
  message(FATAL_ERROR "fast_float not found in /usr/include/fast_float (scripts/setup web installs libfast-float-dev)")
endif()
if(NOT EXISTS "${_tq_host}/compat/fast_float")
  file(CREATE_LINK "/usr/include/fast_float" "${_tq_host}/compat/fast_float" SYMBOLIC)
endif()
include_directories(SYSTEM "${_tq_host}/compat")
add_compile_options(-Wno-deprecated-experimental-coroutine)

unset(_tq_spec)
unset(_tq_folder)
unset(_tq_target)

# Emscripten's JavaScript optimizer needs acorn, which Debian keeps in
# /usr/share/nodejs: set for every link, so that a plain `cmake --build`
# works without the variable in the caller's environment.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
