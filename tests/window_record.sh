#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# A session played in the real window under Xvfb with real mouse clicks and
# keys (Play, a level group, the ad's close button, a wrong choice and the
# level's restart, the right choice, Home, the back key in the menu) is
# recorded; the headless game replays the recording into the very same
# trace, byte for byte. Then a recorded window is killed with SIGKILL: its
# recording still replays, up to the last frame it wrote.
#   tests/window_record.sh path/to/tapquest path/to/tapquest-headless
set -euo pipefail
game=$1
headless=$2
source "$(dirname "$0")/support/xvfb_window.sh"

count() { count_lines "$trace" "$1"; }
wait_for() { wait_for_lines "$trace" "$work/out.log" "$1" "${2:-1}"; }  # at least ${2:-1} lines with $1
# The full-screen ads that came up have all gone.
wait_no_ad() {
  for _ in $(seq 300); do
    (( $(count '"show_interstitial"') == $(count '"interstitial_hidden"') )) && return 0
    sleep 0.1
  done
  echo "an ad stayed up"; exit 1
}
# Clicks are in window pixels: the window is 540x960, half the design size.
key() { xdotool key --window "$(game_window)" "$1"; }

# ---- a played session, recorded --------------------------------------------
trace=$work/window.jsonl
"$game" --record "$work/session.rec" --trace "$trace" --prefs "$work/prefs.json" --ad-duration 4 \
  >"$work/out.log" 2>&1 &
pid=$!

wait_for '"scene_start","name":"Boot"'
sleep 1
click 270 650                        # Play (540, 1300)
wait_for '"scene_start","name":"Menu"'
sleep 1
click 270 300                        # the first group (540, 600)
wait_for '"scene_start","name":"Level1"'
wait_for '"show_interstitial"'       # the ad that comes with the choices
sleep 2.5
click 487 62                         # its close button (975, 125), live after 2 s
wait_for '"interstitial_hidden"'
sleep 0.5
click 362 850                        # Drill (725, 1700): the wrong choice
wait_for '"ev":"tap","obj":"btnDrill"'
wait_for '"scene_start","name":"Level1"' 2   # the level starts over
wait_for '"show","obj":"btnPanel"' 2
sleep 0.5
wait_no_ad
sleep 0.5
click 178 850                        # Bomb (355, 1700): the right choice
wait_for '"scene_start","name":"Level2"'
wait_for '"show","obj":"btnPanel"' 3
wait_no_ad
sleep 0.5
click 37 90                          # Home (75, 180)
wait_for '"scene_start","name":"Menu"' 2
sleep 0.5
key Escape                           # the back key, in the menu
wait_for '"scene":"Menu","ev":"back"'
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { echo "window: exit status $status"; cat "$work/out.log"; exit 1; }

for ev in '"obj":"playBtn"' '"obj":"btn1"' '"obj":"btnDrill"' '"obj":"btnBomb"' '"ev":"back"'; do
  grep -q "$ev" "$trace" || { echo "the window's trace has no $ev"; exit 1; }
done
grep -q '\["close"\]' "$work/session.rec" || { echo "the recording has no ad close"; exit 1; }
grep -q '"end":' "$work/session.rec" || { echo "the recording has no end line"; exit 1; }

"$headless" --replay "$work/session.rec" --trace "$work/replay.jsonl" 2>"$work/replay.err"
cmp "$trace" "$work/replay.jsonl" || {
  echo "the replay's trace differs:"; diff "$trace" "$work/replay.jsonl" | head -20; exit 1; }
"$headless" --replay "$work/session.rec" --expect "$trace" >/dev/null
echo "window record: $(grep -c . "$work/session.rec") lines recorded, replayed into the same $(wc -l <"$trace")-line trace"

# ---- a recorded window killed with SIGKILL -----------------------------------
trace=$work/killed.jsonl
"$game" --record "$work/killed.rec" --trace "$trace" --prefs "$work/prefs2.json" >"$work/out.log" 2>&1 &
pid=$!
wait_for '"scene_start","name":"Boot"'
sleep 1
click 270 650
wait_for '"scene_start","name":"Menu"'
sleep 0.7
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true

frames=$(grep -c '^[0-9[]' "$work/killed.rec")
"$headless" --replay "$work/killed.rec" --trace "$work/killed-replay.jsonl" 2>"$work/killed.err"
grep -q "replayed .*$frames" "$work/killed.err" || { echo "no word of where the replay stopped:"; cat "$work/killed.err"; exit 1; }
# Every line the killed window wrote is the replay's too, in order.
cmp -n "$(stat -c %s "$trace")" "$trace" "$work/killed-replay.jsonl" || {
  echo "the killed window's trace is not where the replay starts"; exit 1; }
echo "window record: killed after $frames frames, replayed up to there"

# ---- the killed session watched in the window, at its recorded speed ----------
recorded_ns=$(awk -F'[[,]' '/^[0-9[]/ { s += ($1 == "" ? $2 : $1) } END { printf "%d", s }' "$work/killed.rec")
started=$(date +%s%N)
"$game" --replay "$work/killed.rec" --trace "$work/watched.jsonl" >"$work/out.log" 2>&1
took_ns=$(( $(date +%s%N) - started ))
cmp "$work/killed-replay.jsonl" "$work/watched.jsonl" || { echo "the window's replay wrote another trace"; exit 1; }
(( took_ns * 10 >= recorded_ns * 9 )) || { echo "the window replayed ${recorded_ns} ns of frames in ${took_ns} ns"; exit 1; }
echo "window record: watched in the window in $((took_ns / 1000000)) ms (recorded: $((recorded_ns / 1000000)) ms)"

# ---- a moment of the recorded session, as a screenshot ------------------------
at=$(grep -m1 '"scene_start","name":"Level2"' "$work/window.jsonl" | sed 's/.*"t":\([0-9.]*\).*/\1/')
at=$(awk -v t="$at" 'BEGIN { printf "%d", t + 2 }')  # whole seconds: the file is named Level2-<at>.png
"$game" --replay "$work/session.rec" --screenshot "$work/shots" --at "$at" >"$work/out.log" 2>&1
[[ -s "$work/shots/Level2-$at.png" ]] || { echo "no screenshot of the replay"; ls "$work/shots"; cat "$work/out.log"; exit 1; }
echo "window record: the replay shows Level2 at $at s"
