#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The real window made taller than 9:16 (540x1200, a 9:20 phone's shape) and
# then wider (1100x620): the scene reaches every edge of the screen, with no
# black band, as the X server shows it.
#   tests/window_fills.sh path/to/tapquest
set -euo pipefail
game=$1
export TQ_XVFB_SCREEN=1200x1200
source "$(dirname "$0")/support/xvfb_window.sh"

"$game" --scene Level1 --prefs "$work/prefs.json" --trace "$work/trace.jsonl" >"$work/out.log" 2>&1 &
pid=$!
wait_for_line "$work/trace.jsonl" "$work/out.log" '"name":"Level1"'
win=$(game_window)

# Near-black rows and columns counted in from each edge of the window's
# picture: "top bottom left right".
bands() {
  import -window "$win" ppm:- | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
def dark(x, y):
    i = 3 * (y * w + x)
    return max(px[i:i + 3]) < 40
def run(lines):
    n = 0
    for line in lines:
        if sum(dark(x, y) for x, y in line) < 0.95 * len(line):
            break
        n += 1
    return n
rows = [[(x, y) for x in range(0, w, 2)] for y in range(h)]
cols = [[(x, y) for y in range(0, h, 2)] for x in range(w)]
print(w, h, run(rows[:40]), run(rows[::-1][:40]), run(cols[:40]), run(cols[::-1][:40]))'
}

xdotool windowmove --sync "$win" 0 0
for size in "540 1200" "1100 620"; do
  read -r w h <<<"$size"
  xdotool windowsize --sync "$win" "$w" "$h"
  # Until the picture at that size has settled (new rasters come in the
  # background): bounded in time, not in frames.
  got=""
  for _ in $(seq 100); do
    got=$(bands)
    [[ "$got" == "$w $h 0 0 0 0" ]] && break
    sleep 0.2
  done
  [[ "$got" == "$w $h 0 0 0 0" ]] || { echo "at ${w}x${h}: (width height top bottom left right) $got"; exit 1; }
  echo "window at ${w}x${h}: no black band"
done
kill -TERM "$pid"
wait "$pid"
