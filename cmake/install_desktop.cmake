# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Run at install time (cmake/install.cmake includes it from install(CODE)):
# writes the desktop file with Exec naming the binary by its full path under
# the prefix the install is made to, so that an install whose binaries are in
# a folder not on PATH (~/.local/games) still starts from the menu.
#   TQ_DESKTOP_IN    the desktop file, with Exec=tapquest
#   TQ_DESKTOP_OUT   where the file for this install is written
#   TQ_BINDIR        the binaries' folder under the prefix
set(_tq_exec "${CMAKE_INSTALL_PREFIX}/${TQ_BINDIR}/tapquest")
if(NOT _tq_exec MATCHES "^[A-Za-z0-9/._+-]+$")
  # Desktop entry quoting (freedesktop.org): the argument in double quotes,
  # with \ " ` $ after a backslash; then the string value's own escaping
  # doubles every backslash.
  string(REPLACE "\\" "\\\\" _tq_exec "${_tq_exec}")
  string(REGEX REPLACE "([\"`$])" "\\\\\\1" _tq_exec "${_tq_exec}")
  string(REPLACE "\\" "\\\\" _tq_exec "${_tq_exec}")
  set(_tq_exec "\"${_tq_exec}\"")
endif()
string(REPLACE "%" "%%" _tq_exec "${_tq_exec}")
file(READ "${TQ_DESKTOP_IN}" _tq_desktop)
string(REGEX REPLACE "\nExec=tapquest\n" "\nExec=${_tq_exec}\n" _tq_fixed "${_tq_desktop}")
if(_tq_fixed STREQUAL _tq_desktop)
  message(FATAL_ERROR "${TQ_DESKTOP_IN}: no line Exec=tapquest")
endif()
file(WRITE "${TQ_DESKTOP_OUT}" "${_tq_fixed}")
