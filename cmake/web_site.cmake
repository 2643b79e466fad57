# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Makes build-web/site/ (cmake -P, from cmake/web.cmake): the page, its
# module, the package, the manifest with its icon, build.json (every file's
# size and digests) and the service worker, whose cache name is a digest of
# every other file of the site.
#   -DSRC=source tree -DBIN=browser build folder -DSITE=output folder
file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}")
set(files index.html page.js view.js page.css manifest.webmanifest icon.svg
    tapquest-core.js tapquest-core.wasm tapquest-core.data)
foreach(f page.js view.js page.css manifest.webmanifest)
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

# A file's integrity attribute (subresource integrity): "sha384-" and the
# digest in base64.
function(tq_integrity path out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  file(SHA384 "${path}" hex)
  set(b64 "")
  # 48 bytes: 16 groups of three bytes, four characters each, no padding.
  foreach(i RANGE 0 90 6)
    string(SUBSTRING "${hex}" ${i} 6 group)
    math(EXPR bits "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR c "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${c} 1 ch)
      string(APPEND b64 "${ch}")
    endforeach()
  endforeach()
  set(${out} "sha384-${b64}" PARENT_SCOPE)
endfunction()

# The page names its stylesheet and scripts with their integrity: a cut or
# damaged copy is refused by the browser, and the page says so.
file(READ "${SRC}/web/index.html" page)
foreach(f page.css view.js page.js)
  tq_integrity("${SITE}/${f}" sri)
  string(REPLACE "@INTEGRITY:${f}@" "${sri}" page "${page}")
endforeach()
if(page MATCHES "@INTEGRITY:")
  message(FATAL_ERROR "web/index.html names the integrity of a file the site does not check")
endif()
file(WRITE "${SITE}/index.html" "${page}")

# build.json: what the page and the service worker check every file against
# (a damaged or cut download is refused with a message, never run or kept).
set(all "")
set(build "{\n  \"files\": {")
set(sep "")
foreach(f IN LISTS files)
  file(SIZE "${SITE}/${f}" size)
  file(SHA256 "${SITE}/${f}" h)
  tq_integrity("${SITE}/${f}" sri)
  string(APPEND all "${f} ${h}\n")
  string(APPEND build "${sep}\n    \"${f}\": {\"size\": ${size}, \"sha256\": \"${h}\", \"integrity\": \"${sri}\"}")
  set(sep ",")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)
string(APPEND build "\n  },\n  \"version\": \"${version}\"\n}\n")
file(WRITE "${SITE}/build.json" "${build}")

# The service worker checks build.json too before it keeps it.
set(list "")
foreach(f IN LISTS files ITEMS build.json)
  file(SIZE "${SITE}/${f}" size)
  file(SHA256 "${SITE}/${f}" h)
  string(APPEND list "  \"${f}\": {size: ${size}, sha256: \"${h}\"},\n")
endforeach()
file(READ "${SRC}/web/sw.js.in" sw)
string(REPLACE "@VERSION@" "${version}" sw "${sw}")
string(REPLACE "@FILES@" "${list}" sw "${sw}")
file(WRITE "${SITE}/sw.js" "${sw}")
