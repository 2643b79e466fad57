# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Makes build-web/site/ (cmake -P, from cmake/web.cmake): the page, its
# module, the package, the manifest with its icons and screenshots, build.json
# (every file's size and digests) and the service worker, whose cache name is
# a digest of every other file of the site.
#   -DSRC=source tree -DBIN=browser build folder -DSITE=output folder
#   -DTEXTS=the compiled text catalogues (<lang>.json)
file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}")
set(files index.html page.js view.js view_gl.js a11y.js page.css manifest.webmanifest icon.svg
    icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png
    screenshot-title.png screenshot-menu.png
    tapquest-core.js tapquest-core.wasm tapquest-core.data)
foreach(f page.js view.js view_gl.js a11y.js page.css manifest.webmanifest)
  file(COPY "${SRC}/web/${f}" DESTINATION "${SITE}")
endforeach()

# The icons: the game's square icon (the favicon and the splash's art) and
# its PNGs for a home screen, made by librsvg. The maskable one is the same
# art on a plate that fills the square, cut to a circle inside the inner 80%
# circle a launcher may cut it to (the hero's bust runs off the square icon's
# edge), so that no launcher's mask cuts into it.
set(icon "${SRC}/dist/icons/tapquest.svg")
file(COPY_FILE "${icon}" "${SITE}/icon.svg")
file(READ "${icon}" art)
set(plate "<rect x=\"16\" y=\"16\" width=\"480\" height=\"480\" rx=\"96\" fill=\"#f4a261\" stroke=\"#1d3557\" stroke-width=\"12\"/>")
string(FIND "${art}" "${plate}" at)
if(at LESS 0)
  message(FATAL_ERROR "dist/icons/tapquest.svg has no plate where the maskable icon expects it")
endif()
string(REPLACE "${plate}" "<defs><clipPath id=\"safe\"><circle cx=\"256\" cy=\"256\" r=\"198\"/></clipPath></defs><rect width=\"512\" height=\"512\" fill=\"#f4a261\"/><g clip-path=\"url(#safe)\"><g transform=\"translate(25.6 25.6) scale(0.9)\">" art "${art}")
string(REPLACE "</svg>" "</g></g><circle cx=\"256\" cy=\"256\" r=\"194\" fill=\"none\" stroke=\"#1d3557\" stroke-width=\"8\"/></svg>" art "${art}")
file(WRITE "${SITE}/maskable.svg" "${art}")
foreach(out_size "icon-192.png;192;icon.svg" "icon-512.png;512;icon.svg" "apple-touch-icon.png;180;maskable.svg"
                 "icon-maskable-512.png;512;maskable.svg")
  list(GET out_size 0 out)
  list(GET out_size 1 px)
  list(GET out_size 2 from)
  execute_process(COMMAND rsvg-convert -w ${px} -h ${px} -o "${SITE}/${out}" "${SITE}/${from}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "rsvg-convert could not make ${out} (scripts/setup web installs it)")
  endif()
endforeach()
file(REMOVE "${SITE}/maskable.svg")

# The manifest's screenshots: the package's (dist/screenshots, the game's own
# at 1080x1920) at half size, librsvg scaling them through an SVG around each.
foreach(f title menu)
  file(COPY_FILE "${SRC}/dist/screenshots/${f}.png" "${SITE}/shot-${f}.png")
  file(WRITE "${SITE}/shot-${f}.svg" "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"1080\" height=\"1920\"><image width=\"1080\" height=\"1920\" xlink:href=\"shot-${f}.png\"/></svg>")
  execute_process(COMMAND rsvg-convert -w 540 -h 960 -b white -o "${SITE}/screenshot-${f}.png" "${SITE}/shot-${f}.svg"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "rsvg-convert could not make screenshot-${f}.png")
  endif()
  file(REMOVE "${SITE}/shot-${f}.png" "${SITE}/shot-${f}.svg")
endforeach()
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
foreach(f page.css view.js view_gl.js a11y.js page.js)
  tq_integrity("${SITE}/${f}" sri)
  string(REPLACE "@INTEGRITY:${f}@" "${sri}" page "${page}")
endforeach()
# The page's own words (the texts whose id starts with "page.") in every
# language, for it to speak before the game's core runs, and the languages
# in the order the game ships them (the Language preference counts in it).
file(READ "${SRC}/src/services/text_catalog.cpp" catalog_source)
string(REGEX MATCHALL "{\"[A-Za-z-]+\", \"[^\"]+\", \"[A-Z][a-z][a-z][a-z]\"}" shipped "${catalog_source}")
set(page_texts "{\"languages\": [], \"texts\": {}}")
set(n 0)
foreach(entry IN LISTS shipped)
  string(REGEX REPLACE "^{\"([A-Za-z-]+)\".*" "\\1" code "${entry}")
  string(JSON page_texts SET "${page_texts}" languages ${n} "\"${code}\"")
  math(EXPR n "${n} + 1")
  if(code STREQUAL "en")
    continue()  # the page's source holds its English
  endif()
  if(NOT EXISTS "${TEXTS}/${code}.json")
    message(FATAL_ERROR "no compiled catalogue ${TEXTS}/${code}.json for the shipped language ${code}")
  endif()
  # The catalogue less every text that is not the page's.
  file(READ "${TEXTS}/${code}.json" own)
  string(JSON count LENGTH "${own}")
  set(others "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON id MEMBER "${own}" ${i})
      if(NOT id MATCHES "^page\\.")
        list(APPEND others "${id}")
      endif()
    endforeach()
  endif()
  foreach(id IN LISTS others)
    string(JSON own REMOVE "${own}" "${id}")
  endforeach()
  string(JSON page_texts SET "${page_texts}" texts "${code}" "${own}")
endforeach()
if(n LESS 2)
  message(FATAL_ERROR "found no shipped languages in src/services/text_catalog.cpp")
endif()
string(REPLACE "@PAGE_TEXTS@" "${page_texts}" page "${page}")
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

# The service worker checks build.json too before it keeps it. The pictures
# only a browser offering to install the game asks for (the manifest's PNG
# icons and screenshots, the apple-touch-icon) are not needed to play: its
# install leaves them out, and they are checked and kept when first asked for.
set(for_installing icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png
    screenshot-title.png screenshot-menu.png)
set(list "")
foreach(f IN LISTS files ITEMS build.json)
  file(SIZE "${SITE}/${f}" size)
  file(SHA256 "${SITE}/${f}" h)
  set(later "")
  list(FIND for_installing "${f}" at)
  if(at GREATER -1)
    set(later ", later: true")
  endif()
  string(APPEND list "  \"${f}\": {size: ${size}, sha256: \"${h}\"${later}},\n")
endforeach()
file(READ "${SRC}/web/sw.js.in" sw)
string(REPLACE "@VERSION@" "${version}" sw "${sw}")
string(REPLACE "@FILES@" "${list}" sw "${sw}")
file(WRITE "${SITE}/sw.js" "${sw}")
