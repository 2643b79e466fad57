#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Keys in the real window under Xvfb (xdotool): Tab shows the focus on Play
# and Enter presses it, 1 opens the first group, Enter closes the ad once its
# close button works (it takes the focus), Tab moves the ring to Drill, which
# a screenshot shows drawn round it, Enter chooses it, and after the level's
# restart 1 chooses Bomb and wins. The keys are recorded: the headless game
# replays the recording into the very same trace.
#   tests/window_keys.sh path/to/tapquest path/to/tapquest-headless
set -euo pipefail
game=$1
headless=$2
source "$(dirname "$0")/support/xvfb_window.sh"

trace=$work/window.jsonl
count() { count_lines "$trace" "$1"; }
wait_for() { wait_for_lines "$trace" "$work/out.log" "$1" "${2:-1}"; }  # at least ${2:-1} lines with $1
wait_no_ad() {
  for _ in $(seq 300); do
    (( $(count '"show_interstitial"') == $(count '"interstitial_hidden"') &&
       $(count '"show_rewarded"') == $(count '"rewarded_hidden"') )) && return 0
    sleep 0.1
  done
  echo "an ad stayed up"; exit 1
}
keys=0
key() { xdotool key --window "$(game_window)" "$1"; keys=$((keys + 1)); }
# The colour of window pixel ($1, $2), as "r,g,b".
pixel() {
  import -window "$(game_window)" "$work/shot.png"
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.*srgb(\([0-9]*,[0-9]*,[0-9]*\)).*/\1/p'
}

"$game" --record "$work/keys.rec" --trace "$trace" --prefs "$work/prefs.json" --ad-duration 6 \
  >"$work/out.log" 2>&1 &
pid=$!

wait_for '"scene_start","name":"Boot"'
sleep 1
key Tab                              # the focus shows, on Play
sleep 0.3
key Return
wait_for '"scene_start","name":"Menu"'
sleep 0.7
key 1                                # the first group
wait_for '"scene_start","name":"Level1"'
wait_for '"show_interstitial"'
sleep 2.6                            # its close button works after 2 s and takes the focus
key Return
wait_for '"interstitial_hidden"'
sleep 0.5                            # the focus is back on the first choice, Bomb
key Tab                              # on to Drill
sleep 0.5
# The ring's bright band is 10 to 18 design px outside Drill's hit box
# (300x200 at 725, 1700): at x 725 - 150 - 14 design px, half that in the
# 540x960 window. Drawn there now, and not round Bomb.
drill=$(pixel 280 850)
bomb=$(pixel 96 850)
IFS=, read -r r g b <<<"$drill"
(( r > 200 && g > 160 && b < 120 )) || { echo "no focus ring left of Drill: $drill"; exit 1; }
IFS=, read -r r g b <<<"$bomb"
(( ! (r > 200 && g > 160 && b < 120) )) || { echo "a ring left of Bomb too: $bomb"; exit 1; }
key Return                           # Drill: the wrong choice
wait_for '"ev":"tap","obj":"btnDrill"'
wait_for '"scene_start","name":"Level1"' 2
wait_for '"show","obj":"btnPanel"' 2
sleep 0.5
wait_no_ad
sleep 0.5
key 1                                # Bomb: the right one
wait_for '"scene_start","name":"Level2"'
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { echo "window: exit status $status"; cat "$work/out.log"; exit 1; }

taps=$(grep -o '"ev":"tap","obj":"[A-Za-z0-9]*"' "$trace" | sed 's/.*"obj":"//; s/"//' | tr '\n' ' ')
[[ "$taps" == "playBtn btn1 btnDrill btnBomb " ]] || { echo "taps: $taps"; exit 1; }
for in in '\["focus","next"\]' '\["press"\]' '\["choice",1\]'; do
  grep -q "$in" "$work/keys.rec" || { echo "the recording has no $in"; exit 1; }
done
"$headless" --replay "$work/keys.rec" --trace "$work/replay.jsonl" 2>"$work/replay.err"
cmp "$trace" "$work/replay.jsonl" || {
  echo "the replay's trace differs:"; diff "$trace" "$work/replay.jsonl" | head -20; exit 1; }
echo "window keys: $keys keys from Boot to Level 2 (a wrong choice on the way), the ring drawn round Drill, replayed into the same $(wc -l <"$trace")-line trace"
