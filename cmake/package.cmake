# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# What a package build of the game sets (the package preset: cmake --preset
# package), beside the install rules in cmake/install.cmake:
#
#   TQ_DEB_BUILDFLAGS   compile and link with Debian's flags from dpkg-buildflags:
#                       hardening (fortified functions, stack protector, full
#                       RELRO with immediate binding, PIE) and source paths
#                       mapped out of the binaries, so that two builds in two
#                       folders give the same bytes
#   TQ_HOMEPAGE, TQ_BUGTRACKER, TQ_MAINTAINER, TQ_SCREENSHOT_URL
#                       the project's addresses, written into the package's
#                       control fields, the AppStream metadata and the Debian
#                       changelog: a fork sets its own
#
# The development presets leave TQ_DEB_BUILDFLAGS off: their flags are
# CMake's for the build type.
option(TQ_DEB_BUILDFLAGS "Compile and link with dpkg-buildflags' flags (hardening, reproducible paths)" OFF)

set(TQ_HOMEPAGE "https://github.com/tapquest/tapquest" CACHE STRING
    "The project's home page (the package's Homepage, AppStream's homepage)")
set(TQ_BUGTRACKER "${TQ_HOMEPAGE}/issues" CACHE STRING "Where bugs are reported (AppStream's bugtracker)")
set(TQ_MAINTAINER "The Tapquest authors <tapquest@users.noreply.github.com>" CACHE STRING
    "The package's maintainer: a name and an address")
set(TQ_SCREENSHOT_URL "${TQ_HOMEPAGE}/raw/v${PROJECT_VERSION}/dist/screenshots" CACHE STRING
    "Where the AppStream screenshots (dist/screenshots/) are served from")
if(NOT TQ_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "TQ_MAINTAINER is \"Name <address>\", not \"${TQ_MAINTAINER}\"")
endif()

if(TQ_DEB_BUILDFLAGS)
  find_program(TQ_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # Every hardening feature, as a package maintainer asks with hardening=+all
  # (bindnow is not on by default); the caller's own choice wins.
  if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source folder: its path is what -ffile-prefix-map maps to ".".
    execute_process(COMMAND "${TQ_DPKG_BUILDFLAGS}" --get ${kind}
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE _tq_flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(TQ_DEB_${kind} UNIX_COMMAND "${_tq_flags}")
  endforeach()
  # No debug symbols: the package ships stripped binaries and no -dbgsym
  # package. The optimisation level is Debian's (-O2, after the build type's).
  list(REMOVE_ITEM TQ_DEB_CXXFLAGS -g)
  # The build folder is mapped out too (given last, it is looked at first).
  target_compile_options(tq_options INTERFACE ${TQ_DEB_CPPFLAGS} ${TQ_DEB_CXXFLAGS}
                         "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  target_link_options(tq_options INTERFACE ${TQ_DEB_LDFLAGS})
  message(STATUS "Debian build flags: ${TQ_DEB_CPPFLAGS} ${TQ_DEB_CXXFLAGS} | ${TQ_DEB_LDFLAGS}")
endif()
unset(_tq_flags)
