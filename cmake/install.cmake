# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Install rules and the Debian package.
#
#   cmake --install build --prefix /usr/local   the game under a prefix
#   (cd build && cpack -G DEB)                   tapquest_<version>_<arch>.deb
#
# The package comes from CPack rather than a debian/ folder: it is made from
# these same install rules by the project's own build and tests, with no
# debhelper tool chain; a distribution that packages the game keeps its own
# debian/ folder, as Debian does.
set(TQ_APP_ID io.github.tapquest.Tapquest)

install(TARGETS tapquest tapquest-headless RUNTIME DESTINATION "${TQ_INSTALL_BINDIR}")

# The data folder: scenes, art, ad settings, the sound recipes and their clips.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/scenes" "${CMAKE_SOURCE_DIR}/assets/art"
                  "${CMAKE_SOURCE_DIR}/assets/config"
        DESTINATION "${TQ_INSTALL_DATADIR}")
file(GLOB _tq_recipes CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/sounds/*.json")
install(FILES ${_tq_recipes} ${TQ_SOUND_FILES} DESTINATION "${TQ_INSTALL_DATADIR}/sounds")

# Desktop integration.
install(FILES "${CMAKE_SOURCE_DIR}/dist/${TQ_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/dist/${TQ_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${CMAKE_SOURCE_DIR}/dist/icons/tapquest.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
foreach(px 48 64 128 256 512)
  install(FILES "${CMAKE_SOURCE_DIR}/dist/icons/tapquest-${px}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${px}x${px}/apps" RENAME tapquest.png)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/dist/tapquest.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# Debian's machine-readable copyright file (tools/copyright.py makes it).
install(FILES "${CMAKE_SOURCE_DIR}/dist/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tapquest)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tapquest authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puzzle game: pick the right move in each illustrated situation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tapquest authors")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
    "Each level of Tapquest is one illustrated situation: after a short countdown
a panel of two to four choices appears; tap one and watch what happens. A
menu opens four groups of levels as you progress.")
# The SDL2 libraries (and the C++ runtime) from what the binaries link, with
# Debian's versions; the font is read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
