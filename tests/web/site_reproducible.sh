#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The same source makes the same site, bit for bit, wherever it is built:
# the source is copied to another folder (its files written in the reverse
# order, so that its folders list them differently), the site is built there
# and compared with WEB_BUILD_DIR/site file by file.
#
#   site_reproducible.sh SOURCE_DIR WEB_BUILD_DIR
#
# Exits 77 (skipped) when no browser build was configured in WEB_BUILD_DIR.
# The copy is built with that build's compiler launcher (ccache), so that
# only the link is done again.
set -euo pipefail
src=$(cd "$1" && pwd)
web=$(cd "$2" 2>/dev/null && pwd) || { echo "skipped: no browser build at $2"; exit 77; }
[ -f "$web/CMakeCache.txt" ] || { echo "skipped: no browser build configured at $web (scripts/web build)"; exit 77; }
[ -f "$web/site/index.html" ] || { echo "the browser build at $web has no site: run scripts/web build" >&2; exit 1; }

# Inside the build folder, at the same depth below the source as the build is:
# the compiler launcher then sees the same relative paths and finds its results.
twin=$(mktemp -d "$web/twin.XXXXXX")
trap 'rm -rf "$twin"' EXIT
(cd "$src" && find . \( -path './build*' -o -path './.git' -o -path './out' \) -prune -o -type f -print) |
  sort -r | while IFS= read -r f; do
    mkdir -p "$twin/src/$(dirname "$f")"
    cp -p "$src/$f" "$twin/src/$f"
  done

launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:STRING=//p' "$web/CMakeCache.txt")
export CCACHE_BASEDIR="$src"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
(cd "$twin/src" && CMAKE_CXX_COMPILER_LAUNCHER="$launcher" CMAKE_C_COMPILER_LAUNCHER="$launcher" \
   emcmake cmake --preset web >"$twin/configure.log" 2>&1) || { cat "$twin/configure.log" >&2; exit 1; }
cmake --build "$twin/src/build-web" --target site -j "${JOBS:-4}" >"$twin/build.log" 2>&1 ||
  { tail -n 40 "$twin/build.log" >&2; exit 1; }

status=0
listing() { (cd "$1" && find . -type f | sort); }
if ! diff <(listing "$web/site") <(listing "$twin/src/build-web/site") >/dev/null; then
  echo "the two sites hold different files:" >&2
  diff <(listing "$web/site") <(listing "$twin/src/build-web/site") >&2 || true
  status=1
fi
while IFS= read -r f; do
  if [ -f "$twin/src/build-web/site/$f" ] && ! cmp -s "$web/site/$f" "$twin/src/build-web/site/$f"; then
    echo "differs between the two builds: $f" >&2
    status=1
  fi
done < <(listing "$web/site")
[ "$status" = 0 ] && echo "ok: the site built in $twin/src is the same, bit for bit ($(listing "$web/site" | wc -l) files)"
exit "$status"
