# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Makes build-web/site/ (cmake -P, from cmake/web.cmake): the page, its
# module, the package, the manifest with its icon, and the service worker,
# whose cache name is a digest of every other file of the site.
#   -DSRC=source tree -DBIN=browser build folder -DSITE=output folder
file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}")
set(files index.html page.js view.js page.css manifest.webmanifest icon.svg
    tapquest-core.js tapquest-core.wasm tapquest-core.data)
foreach(f index.html page.js view.js page.css manifest.webmanifest)
  file(COPY "${SRC}/web/${f}" DESTINATION "${SITE}")
endforeach()
file(COPY_FILE "${SRC}/assets/art/boot/logo.svg" "${SITE}/icon.svg")
foreach(f tapquest-core.wasm tapquest-core.data)
  file(COPY "${BIN}/${f}" DESTINATION "${SITE}")
endforeach()
# The glue names its package by a random id (emscripten's file packager, for
# a browser cache the page does not use): here it is named by its content,
# so that the same source makes the same site, bit for bit.
file(READ "${BIN}/tapquest-core.js" glue)
file(SHA256 "${SITE}/tapquest-core.data" package_hash)
string(REGEX REPLACE "\"package_uuid\":\"[^\"]*\"" "\"package_uuid\":\"sha256-${package_hash}\"" glue "${glue}")
file(WRITE "${SITE}/tapquest-core.js" "${glue}")
set(all "")
set(list "")
foreach(f IN LISTS files)
  file(SHA256 "${SITE}/${f}" h)
  string(APPEND all "${f} ${h}\n")
  string(APPEND list "  \"./${f}\",\n")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)
# What the page checks the module and the package against before it starts
# the game: a damaged or cut download is refused with a message, not run.
set(build "{\n  \"version\": \"${version}\",\n  \"files\": {")
set(sep "")
foreach(f tapquest-core.wasm tapquest-core.data)
  file(SIZE "${SITE}/${f}" size)
  file(SHA256 "${SITE}/${f}" h)
  string(APPEND build "${sep}\n    \"${f}\": {\"size\": ${size}, \"sha256\": \"${h}\"}")
  set(sep ",")
endforeach()
string(APPEND build "\n  }\n}\n")
file(WRITE "${SITE}/build.json" "${build}")
string(APPEND list "  \"./build.json\",\n")
file(READ "${SRC}/web/sw.js.in" sw)
string(REPLACE "@VERSION@" "${version}" sw "${sw}")
string(REPLACE "@FILES@" "${list}" sw "${sw}")
file(WRITE "${SITE}/sw.js" "${sw}")
