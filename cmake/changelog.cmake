# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# CHANGELOG.md read by CMake: the releases it lists, the Debian changelog made
# from them, and the time of the newest release.
#
#   tq_changelog_releases(FILE <CHANGELOG.md> OUT <var>)
#       <var>: the releases, newest first, as "VERSION|YYYY-MM-DD" items
#   tq_date_epoch(YYYY-MM-DD <var>)
#       <var>: seconds since 1970 at midnight UTC of that day
#   tq_debian_changelog(FILE <CHANGELOG.md> PACKAGE <name> MAINTAINER <contact>
#                       OUTPUT <file>)
#       writes the Debian changelog (not compressed) of package <name>
#
# The format CHANGELOG.md keeps (its own first lines say so too):
#   ## VERSION - YYYY-MM-DD        a release, newest first
#   text                           a paragraph about the whole release
#   ### Heading                    a group of changes
#   - a change, continued on       one change; its lines are joined
#     lines indented by two
# Anything before the first release heading is the file's introduction and
# is left out. Semicolons are kept (CMake lists are not used for the text).

set(_tq_release_re "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")

# The file's lines, each with its semicolons replaced by \x1f so that the
# lines can be a CMake list; _tq_text() gives them back.
function(_tq_changelog_lines file out)
  file(READ "${file}" text)
  string(ASCII 31 sep)
  string(REPLACE ";" "${sep}" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_tq_text in out)
  string(ASCII 31 sep)
  string(REPLACE "${sep}" ";" s "${in}")
  # Markdown's code quotes read as plain words in a text changelog.
  string(REPLACE "`" "" s "${s}")
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

function(tq_changelog_releases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FILE;OUT" "")
  _tq_changelog_lines("${arg_FILE}" lines)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${_tq_release_re}")
      list(APPEND found "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "${arg_FILE}: a release heading is \"## VERSION - YYYY-MM-DD\", not \"${line}\"")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${arg_FILE}: no release heading (\"## VERSION - YYYY-MM-DD\")")
  endif()
  set(${arg_OUT} "${found}" PARENT_SCOPE)
endfunction()

# Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
# days_from_civil), in CMake's integer arithmetic.
function(_tq_days_from_civil y m d out)
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")  # years here are after 1970: no negative division
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} "${days}" PARENT_SCOPE)
endfunction()

function(_tq_date_parts date y m d)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a YYYY-MM-DD date: \"${date}\"")
  endif()
  set(parts "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
  # No leading zeros for math().
  foreach(i 1 2 3)
    list(POP_FRONT parts v)
    string(REGEX REPLACE "^0+([0-9])" "\\1" v${i} "${v}")
  endforeach()
  set(${y} "${v1}" PARENT_SCOPE)
  set(${m} "${v2}" PARENT_SCOPE)
  set(${d} "${v3}" PARENT_SCOPE)
endfunction()

function(tq_date_epoch date out)
  _tq_date_parts("${date}" y m d)
  _tq_days_from_civil(${y} ${m} ${d} days)
  math(EXPR secs "${days} * 86400")
  set(${out} "${secs}" PARENT_SCOPE)
endfunction()

# RFC 5322 date at midnight UTC, as a Debian changelog's trailer has it.
function(_tq_rfc_date date out)
  _tq_date_parts("${date}" y m d)
  _tq_days_from_civil(${y} ${m} ${d} days)
  math(EXPR wd "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  set(week Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET week ${wd} wname)
  math(EXPR mi "${m} - 1")
  list(GET months ${mi} mname)
  if(d LESS 10)
    set(d "0${d}")
  endif()
  set(${out} "${wname}, ${d} ${mname} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# One item of the Debian changelog: FIRST starts its first line, REST the
# others, the words wrapped before column 80.
function(_tq_wrap text first rest out)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE " " ";" words "${text}")
  set(result "")
  set(line "${first}")
  set(empty TRUE)
  foreach(w IN LISTS words)
    string(LENGTH "${line} ${w}" n)
    if(NOT empty AND n GREATER 79)
      string(APPEND result "${line}\n")
      set(line "${rest}${w}")
    elseif(empty)
      set(line "${line}${w}")
    else()
      set(line "${line} ${w}")
    endif()
    set(empty FALSE)
  endforeach()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(tq_debian_changelog)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FILE;PACKAGE;MAINTAINER;OUTPUT" "")
  _tq_changelog_lines("${arg_FILE}" lines)
  set(out "")
  set(version "")
  set(item "")       # the change being read (its lines joined)
  set(item_first "")  # how its first line starts
  set(item_rest "")
  set(item_kind "")   # change or paragraph
  set(in_group FALSE)
  # Closes the item being read, if any, into `out`.
  macro(_tq_flush)
    if(NOT item STREQUAL "")
      # Wrapped while its semicolons are still out of the way of list().
      _tq_wrap("${item}" "${item_first}" "${item_rest}" w)
      _tq_text("${w}" w)
      string(APPEND out "${w}")
      set(item "")
    endif()
  endmacro()
  macro(_tq_close_release)
    _tq_flush()
    if(NOT version STREQUAL "")
      _tq_rfc_date("${date}" when)
      string(APPEND out "\n -- ${arg_MAINTAINER}  ${when}\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "${_tq_release_re}")
      _tq_close_release()
      set(version "${CMAKE_MATCH_1}")
      set(date "${CMAKE_MATCH_2}")
      if(NOT out STREQUAL "")
        string(APPEND out "\n")
      endif()
      string(APPEND out "${arg_PACKAGE} (${version}) unstable; urgency=medium\n\n")
      set(in_group FALSE)
    elseif(version STREQUAL "")
      # The introduction.
    elseif(line MATCHES "^### +(.*)$")
      _tq_flush()
      _tq_text("${CMAKE_MATCH_1}" heading)
      string(APPEND out "  * ${heading}:\n")
      set(in_group TRUE)
    elseif(line MATCHES "^- +(.*)$")
      _tq_flush()
      set(item "${CMAKE_MATCH_1}")
      set(item_kind change)
      if(in_group)
        set(item_first "    - ")
        set(item_rest "      ")
      else()
        set(item_first "  * ")
        set(item_rest "    ")
      endif()
    elseif(line MATCHES "^[ \t]*$")
      _tq_flush()
    elseif(NOT item STREQUAL "" AND (item_kind STREQUAL "paragraph" OR line MATCHES "^[ \t]"))
      string(STRIP "${line}" line)
      string(APPEND item " ${line}")
    else()
      # A paragraph about the whole release: an item of its own.
      _tq_flush()
      string(STRIP "${line}" item)
      set(item_kind paragraph)
      set(item_first "  * ")
      set(item_rest "    ")
    endif()
  endforeach()
  _tq_close_release()
  file(WRITE "${arg_OUTPUT}" "${out}")
endfunction()
