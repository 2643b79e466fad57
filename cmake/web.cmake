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
target_compile_definitions(tapquest-headless PRIVATE TQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TQ_SOUND_DIR=""
  TQ_VERSION="${PROJECT_VERSION}")
target_link_options(tapquest-headless PRIVATE ${TQ_WEB_COMMON_LINK}
  -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
