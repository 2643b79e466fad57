#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Where the real window opens, on a 1366x768 laptop screen with no window
# manager: first at the largest portrait size that fits (432x768 at x 467,
# wholly on screen); moved and resized by the player, closed, and opened
# again, it comes back where it was left.
#   tests/window_place.sh path/to/tapquest
set -euo pipefail
game=$1
export TQ_XVFB_SCREEN=1366x768
source "$(dirname "$0")/support/xvfb_window.sh"

# Prints the window's place as "x y w h" once it is shown.
place() {
  local win
  win=$(game_window)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "$X $Y $WIDTH $HEIGHT"
}
start() {
  "$game" --prefs "$work/prefs.json" >"$work/out.log" 2>&1 &
  pid=$!
}
stop() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
}

start
first=$(place)
[[ "$first" == "467 0 432 768" ]] || { echo "first opened at $first, not 467 0 432 768"; exit 1; }
win=$(game_window)
xdotool windowsize --sync "$win" 300 533
xdotool windowmove --sync "$win" 100 120
sleep 0.5
stop

start
again=$(place)
[[ "$again" == "100 120 300 533" ]] || { echo "reopened at $again, not 100 120 300 533"; exit 1; }
stop
echo "window place: opened at $first, reopened at $again"
