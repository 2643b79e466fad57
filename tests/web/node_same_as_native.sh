#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The browser build's core, run by node, against the native tapquest-headless:
# for each command line, the same standard output (the trace), the same
# messages, the same exit status and the same files written.
# Usage: node_same_as_native.sh NATIVE_HEADLESS WEB_BUILD_DIR
# Exits 77 (skipped) when the browser build was never configured there; a
# configured build without its module is a failure.
set -uo pipefail
native=$(realpath "$1")
webdir=$(realpath -m "$2")
web=$webdir/tapquest-headless.js
if [ ! -f "$webdir/CMakeCache.txt" ]; then
  echo "skipped: no browser build configured at $webdir (scripts/web build makes it)"
  exit 77
fi
if [ ! -f "$web" ]; then
  echo "the browser build at $webdir has no tapquest-headless.js: run scripts/web build" >&2
  exit 1
fi
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir broken
printf '{"objects": [ {"name": "a", ' >broken/Cut.json
printf '{"objects": [{"name": "a", "pos": [1, 2, 3]}]}' >broken/BadPos.json

cases=(
  "--autoplay"
  "--autoplay --fps 64"
  "--autoplay --ads flaky:0.35:11 --ad-latency 0.4"
  "--autoplay --trace @/trace.jsonl --prefs @/prefs.json"
  "--choose Home --choose Level1 --choose Bomb --prefs @/prefs.json"
  "--choose Home --choose Level1 --back-at 9 --seconds 20"
  "--scenes $src/tests/scenes --scene CliTour --choose Restart"
  "--scenes $src/tests/scenes --scene CliTourBroken"
  "--scenes @/broken --scene Cut"
  "--scenes @/broken --scene BadPos"
  "--scene Nowhere"
  "--fps +60"
  "--fps 0x3c"
  "--seconds 1e400"
  "--ad-latency inf"
  "--seconds .5 --fps 30"
  "--ads flaky:+0.5:1"
  "--trace /nonexistent/folder/t.jsonl"
)
failed=0
for c in "${cases[@]}"; do
  for side in native web; do
    mkdir -p "$side"
    args=${c//@/$work/$side}
    if [ "$side" = native ]; then
      # shellcheck disable=SC2086
      "$native" $args >"$side/out" 2>"$side/err"
    else
      # shellcheck disable=SC2086
      node --no-experimental-fetch "$web" $args >"$side/out" 2>"$side/err"
    fi
    echo $? >"$side/status"
    sed -i "s|$work/$side|@|g" "$side/err"
  done
  if ! diff -r native web >diff.txt; then
    echo "DIFFERENT: $c"
    head -12 diff.txt
    failed=1
  else
    echo "same: $c (exit $(cat native/status), $(wc -l <native/out) trace lines)"
  fi
  rm -rf native web
done
exit $failed
