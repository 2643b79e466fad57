#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The real window under Xvfb, its preferences on a real tmpfs that is full:
# level 5 won with a real click keeps its win for the session (the menu,
# reached by the home button, opens group 2), the window shows the notice,
# and once there is room the next change (the M key) saves the win and the
# notice goes. Needs a tmpfs mount: as root, or in a user namespace of its
# own (unshare); skipped (77) where neither can be had.
#   tests/window_prefs_full.sh path/to/tapquest
set -euo pipefail
game=$1
if [[ "${TQ_IN_XVFB:-}" != 1 && $(id -u) != 0 && "${TQ_IN_NS:-}" != 1 ]]; then
  TQ_IN_NS=1 exec unshare --user --map-root-user --mount "$0" "$@" || { echo "no mount namespace here"; exit 77; }
fi
source "$(dirname "$0")/support/xvfb_window.sh"
fail() { echo "$*"; exit 1; }

disk=$work/disk
mkdir "$disk"
mount -t tmpfs -o size=64k tmpfs "$disk" 2>"$work/mount.err" || { echo "cannot mount a tmpfs: $(cat "$work/mount.err")"; exit 77; }
game_pid=
cleanup() {
  [[ -n $game_pid ]] && { kill -KILL "$game_pid"; wait "$game_pid"; } 2>/dev/null || true
  umount -l "$disk" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
head -c 1M /dev/zero >"$disk/filler" 2>/dev/null || true
prefs=$disk/prefs.json
trace=$work/trace.jsonl

wait_for() { wait_for_line "$trace" "$work/out.log" "$1"; }
# The red plate of the notice along the top edge of the window (540x960: half the design size).
notice_shown() {
  import -window "$(game_window)" "$work/shot.png"
  local r g b
  read -r r g b < <(convert "$work/shot.png" -crop 40x20+10+4 -scale 1x1\! \
    -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  (( r > 140 && g < 100 && b < 90 ))
}

"$game" --scene Level5 --trace "$trace" --prefs "$prefs" >"$work/out.log" 2>&1 &
pid=$!
game_pid=$pid
wait_for '"ev":"ad_event","event":"interstitial_hidden"'
sleep 0.5
! notice_shown || fail "a notice before anything was saved"
click 97 850           # btnApple at (195, 1700): the winning choice
wait_for '"scene_start","name":"Level6"'
grep -q '"ev":"prefs_set","key":"HighScore","value":4' "$trace" || fail "the win was not written"
sleep 1
notice_shown || fail "no notice while the disk is full: $(cat "$work/out.log")"
grep -q "No space left on device; progress is kept for this session" "$work/out.log" || fail "not said: $(cat "$work/out.log")"
click 50 120           # homeBtn at (100, 240)
wait_for '"scene_start","name":"Menu"'
wait_for '"ev":"button","obj":"btn2","enabled":true'

# Room again: the next change saves the win with it, and the notice goes.
rm "$disk/filler"
xdotool key --window "$(game_window)" m
wait_for '"ev":"prefs_set","key":"Muted"'
for _ in $(seq 100); do grep -q '"HighScore": 4' "$prefs" 2>/dev/null && break; sleep 0.05; done
grep -q '"HighScore": 4' "$prefs" || fail "the win is not saved once there is room: $(cat "$prefs" 2>&1)"
sleep 0.5
! notice_shown || fail "the notice stays after the save"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
game_pid=
[[ $status -eq 0 ]] || fail "exit status $status: $(cat "$work/out.log")"
echo "window prefs full: the win kept (group 2 open), the notice shown while full and gone once saved"
