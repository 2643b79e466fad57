#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The browser version's figures (bench/web/figures.py): builds the browser
# build (scripts/web build) and the native Release build of the same
# in-process autoplay (build-bench), then prints the table. With
# TQ_WEB_BASELINE=DIR, an older source tree whose build-web/ and
# build-bench/autoplay_inprocess are built is measured in the same run
# for a "before" column. Then the page as a mid-range phone plays it
# (bench/web/phone.py: phone emulation, CPU slowed 4x, slow 4G;
# TQ_PHONE_QUICK=1 plays only the autoplay's first minute).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web build >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-$(nproc)}" --target autoplay_inprocess >/dev/null
args=(build-web build-bench/autoplay_inprocess)
[[ -n "${TQ_WEB_BASELINE:-}" ]] && args+=(--baseline "$TQ_WEB_BASELINE")
/usr/bin/python3 bench/web/figures.py "${args[@]}"
echo
exec /usr/bin/python3 bench/web/phone.py build-web/site ${TQ_PHONE_QUICK:+--quick}
