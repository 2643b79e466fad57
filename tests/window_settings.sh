#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The real window under Xvfb: a real click on the menu's gear shows the
# settings card (the card's white plate is drawn where the menu was), two
# clicks on the music's minus lower the volume, the card's close button
# closes it, and the volume is kept in the preferences file for the next run,
# whose card opens on it.
#   tests/window_settings.sh path/to/tapquest
set -euo pipefail
game=$1
source "$(dirname "$0")/support/xvfb_window.sh"

# The colour of the screen at window pixel ($1, $2), as "#RRGGBB".
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1; }
white() { [[ "${1^^}" == "#FFFFFF" ]]; }

start() {
  "$game" --scene Menu --trace "$work/trace.jsonl" --prefs "$work/prefs.json" >"$work/out.log" 2>&1 &
  pid=$!
  wait_for_line "$work/trace.jsonl" "$work/out.log" '"scene_start","name":"Menu"'
  sleep 1
}
stop() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
}
wait_for() { wait_for_line "$work/trace.jsonl" "$work/out.log" "$1"; }

# Window pixels are half the design's (540x960).
start
before=$(pixel 270 560)
white "$before" && { echo "the menu is white where the card will be: $before"; exit 1; }
click 410 120          # the gear at (820, 240)
wait_for '"ev":"tap","obj":"settingsBtn","op":"OpenSettings"'
wait_for '"ev":"show","obj":"settings"'
ok=0
for _ in $(seq 100); do white "$(pixel 270 560)" && { ok=1; break; }; sleep 0.1; done
[[ $ok == 1 ]] || { echo "no card drawn: $(pixel 270 560)"; exit 1; }
click 290 310          # the music's minus at (580, 620)
wait_for '"key":"MusicVolume","value":9'
click 290 310
wait_for '"key":"MusicVolume","value":8'
click 460 185          # the close button at (920, 370)
wait_for '"ev":"hide","obj":"settings"'
stop
grep -q '"MusicVolume": 8' "$work/prefs.json" || { echo "not kept:"; cat "$work/prefs.json"; exit 1; }

# The next run: one more minus goes from the kept 80% to 70%.
: >"$work/trace.jsonl"
start
click 410 120
wait_for '"ev":"show","obj":"settings"'
click 290 310
wait_for '"key":"MusicVolume","value":7'
stop
echo "window settings: the gear opened the card, the music volume went to 80% and was kept for the next run"
