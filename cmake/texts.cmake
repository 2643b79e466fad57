# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The text catalogues: po/tapquest.pot and po/<lang>.po compiled (GNU msgfmt)
# into the data folder's text/<lang>.json, what the game reads.
find_program(TQ_MSGFMT msgfmt REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB TQ_PO_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/po/*.po")
set(TQ_TEXT_DIR "${TQ_BUILD_DATA_DIR}/text")
set(TQ_TEXT_FILES "${TQ_TEXT_DIR}/en.json")
foreach(_tq_po IN LISTS TQ_PO_FILES)
  get_filename_component(_tq_lang "${_tq_po}" NAME_WLE)
  list(APPEND TQ_TEXT_FILES "${TQ_TEXT_DIR}/${_tq_lang}.json")
endforeach()
add_custom_command(
  OUTPUT ${TQ_TEXT_FILES}
  COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tools/po_compile.py" "${TQ_TEXT_DIR}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/po_compile.py" "${CMAKE_SOURCE_DIR}/po/tapquest.pot" ${TQ_PO_FILES}
  COMMENT "Compiling the text catalogues"
  VERBATIM)
add_custom_target(texts ALL DEPENDS ${TQ_TEXT_FILES})
unset(_tq_po)
unset(_tq_lang)
