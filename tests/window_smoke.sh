#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The real window under Xvfb: real mouse clicks on the title's play button
# and on the first level group reach the menu and level 1, as the trace
# written by the windowed game shows; closing the window ends it with 0.
#   tests/window_smoke.sh path/to/tapquest
set -euo pipefail
game=$1
source "$(dirname "$0")/support/xvfb_window.sh"
"$game" --trace "$work/trace.jsonl" --prefs "$work/prefs.json" >"$work/out.log" 2>&1 &
pid=$!

wait_for() { wait_for_line "$work/trace.jsonl" "$work/out.log" "$1"; }

# Clicks are in window pixels: the window is 540x960, half the design size.

wait_for '"scene_start","name":"Boot"'
sleep 1
click 270 650          # playBtn at (540, 1300)
wait_for '"scene_start","name":"Menu"'
sleep 1
click 270 300          # btn1 at (540, 600)
wait_for '"scene_start","name":"Level1"'
grep -q '"ev":"tap","obj":"playBtn"' "$work/trace.jsonl"
grep -q '"ev":"tap","obj":"btn1"' "$work/trace.jsonl"

# Xvfb has no window manager to ask the window to close; SIGTERM is
# the same request (SDL turns it into a quit event).
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
echo "window smoke: clicks reached Menu and Level1; closed cleanly"
