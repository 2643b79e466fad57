# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE, set in
# cmake/install.cmake): every file in the packages gets the time of the
# source's last commit, so that two builds of one commit give the same
# packages byte for byte.
include("${CPACK_TQ_CMAKE_DIR}/source_date_epoch.cmake")
tq_source_date_epoch("${CPACK_TQ_SOURCE_DIR}" _tq_epoch)
set(ENV{SOURCE_DATE_EPOCH} "${_tq_epoch}")
