# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Install rules and the Debian packages.
#
#   cmake --install build --prefix ~/.local      the game under a prefix
#   cmake --preset package && cmake --build --preset package && cpack --preset package
#                                                 build-package/tapquest_<version>_<arch>.deb
#                                                 and tapquest-data_<version>_all.deb
#
# The packages come from CPack rather than a debian/ folder: they are made
# from these same install rules by the project's own build and tests, with no
# debhelper tool chain; a distribution that packages the game keeps its own
# debian/ folder, as Debian does. Two components, two packages, as Debian's
# games are split:
#   game   tapquest       the binaries, desktop file, icons, AppStream
#                         metadata, man pages (Architecture: the build's)
#   data   tapquest-data  scenes, art, ad settings, sound recipes and clips,
#                         screenshots (Architecture: all)
# The binary package depends on the data package of its exact version.
set(TQ_APP_ID io.github.tapquest.Tapquest)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)
include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")
set(TQ_DIST_BUILD_DIR "${CMAKE_BINARY_DIR}/dist")
file(MAKE_DIRECTORY "${TQ_DIST_BUILD_DIR}")

install(TARGETS tapquest tapquest-headless RUNTIME DESTINATION "${TQ_INSTALL_BINDIR}" COMPONENT game)
# A stripping install (cpack, cmake --install --strip) also drops the
# compiler's notes that strip keeps (.comment), as Debian's dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_tq_bin tapquest tapquest-headless)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TQ_INSTALL_BINDIR}/\${_tq_bin}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT game)

# The data folder: scenes, art, ad settings, the sound recipes and their clips,
# and the screenshots the AppStream metadata names.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/scenes" "${CMAKE_SOURCE_DIR}/assets/art"
                  "${CMAKE_SOURCE_DIR}/assets/config" "${CMAKE_SOURCE_DIR}/dist/screenshots"
        DESTINATION "${TQ_INSTALL_DATADIR}" COMPONENT data)
install(FILES ${TQ_TEXT_FILES} DESTINATION "${TQ_INSTALL_DATADIR}/text" COMPONENT data)
file(GLOB _tq_recipes CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/sounds/*.json")
install(FILES ${_tq_recipes} ${TQ_SOUND_FILES} DESTINATION "${TQ_INSTALL_DATADIR}/sounds" COMPONENT data)

# Desktop integration. The desktop file names the binary by its full path
# under the prefix the install is made to (Exec=/usr/games/tapquest, or
# ~/.local/games/tapquest, a folder not on PATH): cmake/install_desktop.cmake
# writes it at install time.
install(CODE "
  set(TQ_DESKTOP_IN \"${CMAKE_SOURCE_DIR}/dist/${TQ_APP_ID}.desktop\")
  set(TQ_DESKTOP_OUT \"${TQ_DIST_BUILD_DIR}/${TQ_APP_ID}.desktop\")
  set(TQ_BINDIR \"${TQ_INSTALL_BINDIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_desktop.cmake\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
       FILES \"${TQ_DIST_BUILD_DIR}/${TQ_APP_ID}.desktop\")" COMPONENT game)
configure_file("${CMAKE_SOURCE_DIR}/dist/${TQ_APP_ID}.metainfo.xml" "${TQ_DIST_BUILD_DIR}/${TQ_APP_ID}.metainfo.xml"
               @ONLY)
install(FILES "${TQ_DIST_BUILD_DIR}/${TQ_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
        COMPONENT game)
install(FILES "${CMAKE_SOURCE_DIR}/dist/icons/tapquest.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT game)
foreach(px 48 64 128 256 512)
  install(FILES "${CMAKE_SOURCE_DIR}/dist/icons/tapquest-${px}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${px}x${px}/apps" RENAME tapquest.png COMPONENT game)
endforeach()

# Compressed as Debian wants them (gzip -9, no name or time in the header, so
# that the bytes depend on the text alone): the man pages, and each package's
# changelog, made from CHANGELOG.md. Made when CMake configures (which it does
# again when one of them changes), so that every build preset, whatever
# targets it builds, can be installed.
find_program(TQ_GZIP gzip REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG.md")
tq_changelog_releases(FILE "${CMAKE_SOURCE_DIR}/CHANGELOG.md" OUT _tq_releases)
list(GET _tq_releases 0 _tq_newest)
if(NOT _tq_newest MATCHES "^${PROJECT_VERSION}\\|")
  message(FATAL_ERROR "CHANGELOG.md: its newest release is ${_tq_newest}, not the project's version "
                      "${PROJECT_VERSION}: add the release to CHANGELOG.md")
endif()
set(_tq_gz "")
foreach(pkg tapquest tapquest-data)
  tq_debian_changelog(FILE "${CMAKE_SOURCE_DIR}/CHANGELOG.md" PACKAGE ${pkg} MAINTAINER "${TQ_MAINTAINER}"
                      OUTPUT "${TQ_DIST_BUILD_DIR}/${pkg}/changelog")
  list(APPEND _tq_gz "${TQ_DIST_BUILD_DIR}/${pkg}/changelog")
endforeach()
foreach(page tapquest.6 tapquest-headless.6)
  configure_file("${CMAKE_SOURCE_DIR}/dist/${page}" "${TQ_DIST_BUILD_DIR}/${page}" COPYONLY)
  list(APPEND _tq_gz "${TQ_DIST_BUILD_DIR}/${page}")
endforeach()
foreach(f IN LISTS _tq_gz)
  execute_process(COMMAND "${TQ_GZIP}" -9n --force --keep "${f}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES "${TQ_DIST_BUILD_DIR}/tapquest.6.gz" "${TQ_DIST_BUILD_DIR}/tapquest-headless.6.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man6" COMPONENT game)

# Each package's documentation folder: its copyright file and its changelog;
# and its lintian overrides, if it has any, each with the reason it holds.
# Debian's machine-readable copyright file (tools/copyright.py makes it).
set(TQ_COPYRIGHT_FILE "${CMAKE_SOURCE_DIR}/dist/copyright")
foreach(comp game data)
  if(comp STREQUAL game)
    set(pkg tapquest)
  else()
    set(pkg tapquest-data)
  endif()
  install(FILES "${TQ_COPYRIGHT_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${pkg}" RENAME copyright
          COMPONENT ${comp})
  install(FILES "${TQ_DIST_BUILD_DIR}/${pkg}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${pkg}"
          COMPONENT ${comp})
  # dist/lintian/<package>, when lintian has a tag that must stay.
  file(GLOB _tq_override CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/dist/lintian/${pkg}")
  if(_tq_override)
    install(FILES "${_tq_override}" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" COMPONENT ${comp})
  endif()
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tapquest" COMPONENT game)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tapquest)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tapquest authors")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TQ_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs with CMAKE_INSTALL_PREFIX=/usr into a staging DESTDIR, so
# that what is written at install time (the desktop file's Exec) names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TQ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME tapquest)
set(CPACK_DEBIAN_GAME_DESCRIPTION "puzzle game: pick the right move in each illustrated situation
Each level of Tapquest is one illustrated situation: after a short countdown
a panel of two to four choices appears; tap one and watch what happens. A
menu opens four groups of levels as you progress. The game shows simulated
ads, from no real ad network and with no tracking.")
# The SDL2 libraries (and the C++ runtime) from what the binaries link, with
# Debian's versions; the font is read at run time.
set(CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-core, fonts-noto-cjk, tapquest-data (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DATA_PACKAGE_NAME tapquest-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_DESCRIPTION "data for the puzzle game Tapquest
The scenes, art, sounds and ad settings of Tapquest, a puzzle game where
each level is one illustrated situation with a panel of choices.")
# Every file's time is the source's last commit (cmake/cpack_project.cmake).
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake")
set(CPACK_TQ_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_TQ_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
include(CPack)
