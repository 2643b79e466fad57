#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# A build that takes sfxgen from TQ_HOST_TOOLS (as a cross build does) builds
# no sfxgen of its own and synthesises the sounds with the given one.
#   tests/host_tools_test.sh SOURCE_DIR HOST_BUILD_DIR
set -euo pipefail
source=$1
host=$2
work=$(mktemp -d /tmp/tq-host-tools.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake -S "$source" -B "$work/b" -DBUILD_TESTING=OFF -DTQ_BENCH=OFF -DTQ_HOST_TOOLS="$host" >"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }
cmake --build "$work/b" --target sounds -j 2 >>"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
if [[ -e "$work/b/sfxgen" ]]; then echo "sfxgen was built although TQ_HOST_TOOLS names one"; exit 1; fi
grep -q "$host/sfxgen" "$work/b/CMakeFiles/sounds.dir/build.make" 2>/dev/null ||
  grep -rqs "$host/sfxgen" "$work/b/CMakeFiles/" || { echo "the sounds are not made by $host/sfxgen"; exit 1; }
n=$(ls "$source"/assets/sounds/*.json | grep -vc '/levels\.json$')  # the loudness table is no clip
m=$(ls "$work"/b/tapquest-data/sounds/*.ogg | wc -l)
[[ $n -eq $m ]] || { echo "$m clips for $n recipes"; exit 1; }
echo "host tools: $m clips made by $host/sfxgen"
