#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# A scene refused in the middle of a game, in the real window under Xvfb with
# real clicks: the refusal card appears (its pixels are on screen, not a
# black screen), its button leads back to the menu, and the game exits 2 when
# it ends. With the menu itself refused, the card's button quits, with 2.
#   tests/window_refusal.sh path/to/tapquest
set -euo pipefail
game=$1
source "$(dirname "$0")/support/xvfb_window.sh"
assets=$(cd "$(dirname "$0")/.." && pwd)/assets

# A copy of a shipped scene with one position that is not a number.
break_scene() {  # NAME FOLDER
  mkdir -p "$2"
  python3 - "$assets/scenes/$1.json" "$2/$1.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["objects"][0]["pos"] = [1, "x"]
json.dump(doc, open(sys.argv[2], "w"), indent=1)
PY
}

pid=
wait_for() { wait_for_line "$run/trace.jsonl" "$run/out.log" "$1"; }
# Clicks and pixels are in window pixels: the window is 540x960, half the design size.
# The colour of one window pixel, as #rrggbb.
pixel() {
  import -window "$(game_window)" -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -1
}
# True when the colour is within 24 of #rrggbb in every channel.
near() {
  local a=$1 b=$2
  for i in 1 3 5; do
    local x=$((16#${a:$i:2})) y=$((16#${b:$i:2}))
    (( x - y <= 24 && y - x <= 24 )) || return 1
  done
}
start() {  # RUN-FOLDER SCENES-FOLDER
  run=$1
  mkdir -p "$run"
  "$game" --scenes "$2" --trace "$run/trace.jsonl" --prefs "$run/prefs.json" >"$run/out.log" 2>&1 &
  pid=$!
}
expect_card() {  # BUTTON-COLOUR FILE
  wait_for '"scene_start","name":"RefusalCard"'
  sleep 1
  local back button
  back=$(pixel 30 30)
  button=$(pixel 270 700)
  near "$back" "#1d2330" || { echo "no card on screen: $back at the corner"; exit 1; }
  near "$button" "$1" || { echo "no card button on screen: $button"; exit 1; }
  grep -q "tapquest: error: $2 /objects/0/pos/1: expected a number, found text" "$run/out.log" ||
    { echo "the refusal was not logged:"; cat "$run/out.log"; exit 1; }
}

# 1. Level 1 refused: the card, then back to the menu; closed, it exits 2.
break_scene Level1 "$work/scenes1"
start "$work/run1" "$work/scenes1"
wait_for '"scene_start","name":"Boot"'
sleep 1
click 270 650            # playBtn at (540, 1300)
wait_for '"scene_start","name":"Menu"'
sleep 1
click 270 300            # btn1 at (540, 600)
expect_card "#2f7de1" "$work/scenes1/Level1.json"
click 270 700            # the card's button at (540, 1400)
for _ in $(seq 100); do
  [[ $(grep -c '"scene_start","name":"Menu"' "$work/run1/trace.jsonl") -ge 2 ]] && break
  sleep 0.1
done
[[ $(grep -c '"scene_start","name":"Menu"' "$work/run1/trace.jsonl") -ge 2 ]] || { echo "the card did not lead to the menu"; exit 1; }
sleep 0.5
[[ $(pixel 30 30) != "#1D2330" && $(pixel 30 30) != "#1d2330" ]] || { echo "the card is still shown"; exit 1; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 2 ]] || { echo "exit status $status after a refusal, not 2"; cat "$work/run1/out.log"; exit 1; }

# 2. The menu itself refused: the card quits, with 2.
break_scene Menu "$work/scenes2"
start "$work/run2" "$work/scenes2"
wait_for '"scene_start","name":"Boot"'
sleep 1
click 270 650
expect_card "#c0392b" "$work/scenes2/Menu.json"
click 270 700
status=0
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || status=$?
[[ $status -eq 2 ]] || { echo "exit status $status after the quit card, not 2"; cat "$work/run2/out.log"; exit 1; }
echo "window refusal: card shown, back to the menu, exit 2; menu refused: card quits, exit 2"
