# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# SDL2, SDL2_image, SDL2_mixer and SDL2_ttf as one interface target, tq_sdl2.
# Through the libraries' own CMake packages (SDL2::SDL2, SDL2_image::SDL2_image,
# ...), which Debian ships and an SDL2 source tree or the Android NDK build
# provides; pkg-config only when one of them has no CMake package.
add_library(tq_sdl2 INTERFACE)

# A project that builds SDL from source alongside (add_subdirectory, as an
# Android build does) already has the targets.
if(NOT TARGET SDL2::SDL2)
  find_package(SDL2 2.0.18 CONFIG QUIET)
endif()
# SDL2_image 2.6 (sized SVG loading) is checked by the compiler: Debian's
# sdl2_image-config-version.cmake carries no usable version.
foreach(lib SDL2_image SDL2_mixer SDL2_ttf)
  if(NOT TARGET ${lib}::${lib})
    find_package(${lib} CONFIG QUIET)
  endif()
endforeach()

if(TARGET SDL2::SDL2 AND TARGET SDL2_image::SDL2_image AND TARGET SDL2_mixer::SDL2_mixer
   AND TARGET SDL2_ttf::SDL2_ttf)
  target_link_libraries(tq_sdl2 INTERFACE
    SDL2::SDL2 SDL2_image::SDL2_image SDL2_mixer::SDL2_mixer SDL2_ttf::SDL2_ttf)
  set(TQ_SDL2_FOUND_BY "CMake packages")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TQ_SDL2_PC REQUIRED IMPORTED_TARGET sdl2>=2.0.18 SDL2_image>=2.6 SDL2_mixer SDL2_ttf)
  target_link_libraries(tq_sdl2 INTERFACE PkgConfig::TQ_SDL2_PC)
  set(TQ_SDL2_FOUND_BY "pkg-config")
endif()
message(STATUS "SDL2 libraries found through ${TQ_SDL2_FOUND_BY}")
