# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The time a package build gives every file (SOURCE_DATE_EPOCH, as
# reproducible builds define it): the last commit's time when the source
# folder is a git checkout of its own, else the date of the newest release in
# CHANGELOG.md (a source tarball). A SOURCE_DATE_EPOCH already set wins.
#
#   include(source_date_epoch.cmake)
#   tq_source_date_epoch(<source dir> <var>)
#
#   cmake -DSOURCE=<dir> -P cmake/source_date_epoch.cmake   prints it
include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")

function(tq_source_date_epoch source out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(_tq_git git)
  if(_tq_git)
    # Only the source folder's own repository: a tarball unpacked inside some
    # other checkout must not take that checkout's time.
    execute_process(COMMAND "${_tq_git}" -C "${source}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source}" real_source)
    endif()
    if(rc EQUAL 0 AND top STREQUAL real_source)
      execute_process(COMMAND "${_tq_git}" -C "${source}" log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0 AND epoch MATCHES "^[0-9]+$")
        set(${out} "${epoch}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  tq_changelog_releases(FILE "${source}/CHANGELOG.md" OUT releases)
  list(GET releases 0 newest)
  string(REGEX REPLACE "^.*\\|" "" date "${newest}")
  tq_date_epoch("${date}" epoch)
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SOURCE)
    message(FATAL_ERROR "usage: cmake -DSOURCE=<source dir> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  tq_source_date_epoch("${SOURCE}" epoch)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${epoch}")
endif()
