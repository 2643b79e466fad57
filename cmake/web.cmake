# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The browser build's targets (emscripten):
#   tapquest-headless   the headless core for node (tapquest-headless.js + .wasm),
#                       reading and writing the real file system like the native one
#   tapquest-web        the page's module: the core, the C++ glue of src/web and
#                       the sound synthesiser, with every asset in one package
#   site                build-web/site/: the page, its module, the package, the
#                       manifest, the icons and the service worker
# Compiler settings and header-only libraries: cmake/web_deps.cmake.

set(TQ_WEB_COMMON_LINK
  -sALLOW_MEMORY_GROWTH=1
  # The preferences reader keeps a 64 KiB buffer on the stack.
  -sTOTAL_STACK=1048576
  -sASSERTIONS=0)
add_executable(tapquest-headless src/app/headless_main.cpp)
target_link_libraries(tapquest-headless PRIVATE tq_game)
# Like the native one, it finds its data in tapquest-data beside it.
target_compile_definitions(tapquest-headless PRIVATE TQ_VERSION="${PROJECT_VERSION}" TQ_DATA_RELATIVE="${TQ_DATA_RELATIVE}")
target_link_options(tapquest-headless PRIVATE ${TQ_WEB_COMMON_LINK}
  -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

# The page's module. The pointer rules are the window's own (src/session/pointer.cpp,
# in the core); the sound synthesiser makes the clips from their recipes.
file(GLOB TQ_WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
add_executable(tapquest-web ${TQ_WEB_SOURCES})
target_link_libraries(tapquest-web PRIVATE tq_game tq_sfx)
target_compile_definitions(tapquest-web PRIVATE TQ_VERSION="${PROJECT_VERSION}")
set_target_properties(tapquest-web PROPERTIES OUTPUT_NAME tapquest-core SUFFIX .js)
file(GLOB_RECURSE TQ_WEB_ASSETS CONFIGURE_DEPENDS assets/*)
set_property(TARGET tapquest-web APPEND PROPERTY LINK_DEPENDS ${TQ_WEB_ASSETS})
# The package: the core copies what it reads out of it at start-up
# (src/web/package_files.hpp); the page draws the pictures from it. Its files
# are named one by one, in name order (the glob's), so that every checkout
# packs them alike: a folder would be packed in the order the file system
# lists it. Hidden files stay out, as they would from a folder.
set(TQ_WEB_PACKAGE "")
foreach(_tq_asset IN LISTS TQ_WEB_ASSETS)
  file(RELATIVE_PATH _tq_rel "${CMAKE_SOURCE_DIR}/assets" "${_tq_asset}")
  if(NOT _tq_rel MATCHES "(^|/)\\.")
    list(APPEND TQ_WEB_PACKAGE "--preload-file=${_tq_asset}@/package/${_tq_rel}")
  endif()
endforeach()
# Each clip's peak, measured here by the synthesiser under node
# (tools/sfxpeak): the page plays its music from the start while the rest is
# made, normalised as the whole will be.
find_program(TQ_NODE node REQUIRED)
add_executable(sfxpeak tools/sfxpeak/main.cpp)
target_link_libraries(sfxpeak PRIVATE tq_sfx)
target_link_options(sfxpeak PRIVATE ${TQ_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
file(GLOB TQ_WEB_RECIPES CONFIGURE_DEPENDS assets/sounds/*.json)
list(REMOVE_ITEM TQ_WEB_RECIPES "${CMAKE_SOURCE_DIR}/assets/sounds/levels.json")
list(SORT TQ_WEB_RECIPES)
set(TQ_SOUND_PEAKS "${CMAKE_BINARY_DIR}/sound_peaks.txt")
add_custom_command(OUTPUT "${TQ_SOUND_PEAKS}"
  # node's own fetch would take the module's file name for a URL
  COMMAND "${TQ_NODE}" --no-experimental-fetch $<TARGET_FILE:sfxpeak> "${TQ_SOUND_PEAKS}" ${TQ_WEB_RECIPES}
  DEPENDS sfxpeak ${TQ_WEB_RECIPES}
  COMMENT "Measuring the clips' peaks"
  VERBATIM)
add_custom_target(sound_peaks DEPENDS "${TQ_SOUND_PEAKS}")
add_dependencies(tapquest-web sound_peaks)
set_property(TARGET tapquest-web APPEND PROPERTY LINK_DEPENDS "${TQ_SOUND_PEAKS}")
list(APPEND TQ_WEB_PACKAGE "--preload-file=${TQ_SOUND_PEAKS}@/package/sound_peaks.txt")
# The compiled text catalogues, beside the rest of the data.
foreach(_tq_text IN LISTS TQ_TEXT_FILES)
  get_filename_component(_tq_name "${_tq_text}" NAME)
  list(APPEND TQ_WEB_PACKAGE "--preload-file=${_tq_text}@/package/text/${_tq_name}")
endforeach()
add_dependencies(tapquest-web texts)
set_property(TARGET tapquest-web APPEND PROPERTY LINK_DEPENDS ${TQ_TEXT_FILES})
target_link_options(tapquest-web PRIVATE ${TQ_WEB_COMMON_LINK}
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createTapquest
  -sEXPORTED_FUNCTIONS=_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,FS
  -sFORCE_FILESYSTEM=1 ${TQ_WEB_PACKAGE})

# The site: what the server hands out, with the service worker's file list
# and cache name made from the contents, so that a new build replaces the
# old cache.
file(GLOB TQ_WEB_PAGE_FILES CONFIGURE_DEPENDS web/*.html web/*.js web/*.css web/*.webmanifest web/*.in)
set(TQ_SITE "${CMAKE_BINARY_DIR}/site")
add_custom_command(
  OUTPUT "${TQ_SITE}/index.html" "${TQ_SITE}/sw.js"
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DBIN=${CMAKE_BINARY_DIR} -DSITE=${TQ_SITE}
          -DTEXTS=${TQ_TEXT_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS tapquest-web ${TQ_WEB_PAGE_FILES} ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake ${TQ_TEXT_FILES}
          ${CMAKE_SOURCE_DIR}/src/services/text_catalog.cpp
          ${CMAKE_SOURCE_DIR}/dist/icons/tapquest.svg ${CMAKE_SOURCE_DIR}/dist/screenshots/title.png
          ${CMAKE_SOURCE_DIR}/dist/screenshots/menu.png
  COMMENT "Making the site in ${TQ_SITE}"
  VERBATIM)
add_custom_target(site ALL DEPENDS "${TQ_SITE}/index.html" "${TQ_SITE}/sw.js")

# The in-process autoplay benchmark (bench/web/), for node.
add_executable(autoplay_inprocess bench/web/autoplay_inprocess.cpp)
target_link_libraries(autoplay_inprocess PRIVATE tq_game)
target_compile_definitions(autoplay_inprocess PRIVATE TQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_options(autoplay_inprocess PRIVATE ${TQ_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
# The same with the page's files: the package in emscripten's file system and
# the core's copy of it in memory, made once before the runs as the page makes
# it at start-up (run with ASSET_DIR /assets): the core's own speed, without
# node's file-system layer, which the page never goes through.
add_executable(autoplay_inprocess_memfs bench/web/autoplay_inprocess.cpp src/web/package_files.cpp)
target_link_libraries(autoplay_inprocess_memfs PRIVATE tq_game)
target_compile_definitions(autoplay_inprocess_memfs PRIVATE TQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TQ_PAGE_FILES)
set_property(TARGET autoplay_inprocess_memfs APPEND PROPERTY LINK_DEPENDS ${TQ_WEB_ASSETS} "${TQ_SOUND_PEAKS}")
add_dependencies(autoplay_inprocess_memfs sound_peaks)
target_link_options(autoplay_inprocess_memfs PRIVATE ${TQ_WEB_COMMON_LINK} -sENVIRONMENT=node -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1 ${TQ_WEB_PACKAGE})
