#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The raster cache with a FIFO and a folder at the names of two of the
# first scene's pictures, in the real window under Xvfb: the window shows
# the same picture as with a clean cache (those two drawn from their SVG),
# quits within a second of SIGTERM, keeps the FIFO and the folder as they
# are and goes on caching every other picture.
#   tests/window_raster_cache.sh path/to/tapquest
set -euo pipefail
game=$1
source "$(dirname "$0")/support/xvfb_window.sh"
export XDG_CACHE_HOME=$work/cache
cache=$XDG_CACHE_HOME/tapquest

# Plays the title for 3 s, captures the window, then quits with SIGTERM,
# printing how long that took in ms.
play_and_capture() {
  "$game" --prefs "$work/prefs.json" --trace "$work/trace.jsonl" >"$work/out.log" 2>&1 &
  pid=$!
  wait_for_line "$work/trace.jsonl" "$work/out.log" '"scene_start","name":"Boot"'
  sleep 3
  import -window "$(game_window)" "$1"
  local start; start=$(date +%s%N)
  kill -TERM "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"; echo "the window did not quit within 5 s of SIGTERM"; cat "$work/out.log"; exit 1
  fi
  local status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
  quit_ms=$(( ($(date +%s%N) - start) / 1000000 ))
}

# The pictures of the first frame, the largest first.
"$game" --prefs "$work/prefs.json" --exit-after-first-frame >"$work/out.log" 2>&1 || { cat "$work/out.log"; exit 1; }
mapfile -t pictures < <(ls -S "$cache" | grep '\.raster$')
(( ${#pictures[@]} >= 2 )) || { echo "the first frame cached ${#pictures[@]} pictures"; exit 1; }
play_and_capture "$work/clean.png"
fifo=${pictures[0]} folder=${pictures[1]}   # the two largest
rm "$cache/$fifo" "$cache/$folder"
mkfifo "$cache/$fifo"
mkdir "$cache/$folder"

play_and_capture "$work/poisoned.png"
(( quit_ms < 1000 )) || { echo "quitting took $quit_ms ms"; cat "$work/out.log"; exit 1; }
# The two drawn from their SVG now come in bands (a frame waits for them),
# which may put a long slanted edge's anti-aliasing a few levels apart
# (raster_jobs.hpp): within 6%, every pixel the same.
differ=$(compare -metric AE -fuzz 6% "$work/clean.png" "$work/poisoned.png" null: 2>&1) || true
[[ $differ == 0 ]] || { echo "the window's picture differs from the clean cache's in $differ pixels"; exit 1; }
[[ -p $cache/$fifo && -d $cache/$folder ]] || { echo "the FIFO or the folder was touched"; exit 1; }
if grep -q 'raster cache .* is not used' "$work/out.log"; then
  echo "the cache was turned off:"; cat "$work/out.log"; exit 1
fi
echo "FIFO and folder at two cache keys: same picture, quit in $quit_ms ms"
