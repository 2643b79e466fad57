#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The real window under Xvfb while another copy of the store's writer
# (tests/helpers/prefs_writer, a real process) is stopped holding the lock,
# as Ctrl-Z or a debugger would leave it: the window opens and plays, says
# why progress may not be kept, traces the player's mute presses at once with
# no frame over 50 ms, shows the notice, and quits within a second of
# SIGTERM, saying what it could not save. Once the other copy goes on, what
# was queued is saved and the notice goes.
#   tests/window_prefs_lock.sh path/to/tapquest path/to/prefs_writer [sanitize]
# A sanitizer build runs several times slower: its bounds are five times
# looser, still far below the seconds a frame waited for the lock.
set -euo pipefail
game=$1
writer=$2
slow=1
[[ ${3:-} == sanitize ]] && slow=5
source "$(dirname "$0")/support/xvfb_window.sh"
fail() { echo "$*"; exit 1; }

prefs=$work/prefs.json
other=
game_pid=
cleanup() {
  [[ -n $other ]] && { kill -CONT "$other"; kill -KILL "$other"; wait "$other"; } 2>/dev/null || true
  [[ -n $game_pid ]] && { kill -KILL "$game_pid"; wait "$game_pid"; } 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The other copy saves over and over; it is stopped at a moment it holds the lock.
"$writer" "$prefs" Other --high >/dev/null 2>"$work/writer.err" &
other=$!
for _ in $(seq 100); do [[ -e $prefs.lock ]] && break; sleep 0.05; done
hold_lock() {
  local ino
  ino=$(stat -c %i "$prefs.lock")
  for _ in $(seq 5000); do
    kill -STOP "$other"
    while [[ $(awk '{ print $3 }' "/proc/$other/stat") != T ]]; do :; done
    grep -qE "FLOCK +ADVISORY +WRITE +$other +[0-9a-f]+:[0-9a-f]+:$ino " /proc/locks && return 0
    kill -CONT "$other"
  done
  fail "the other copy was never caught holding the lock"
}

# Presses M in the game's window and waits (up to 5 s) until the trace has $1 mute writes.
press_m_until() {
  xdotool key --window "$(game_window)" m
  for _ in $(seq 100); do
    (( $(grep -c '"ev":"prefs_set","key":"Muted"' "$1" || true) >= $2 )) && return 0
    sleep 0.05
  done
  fail "the mute press number $2 was not traced: $(cat "$work/out.log")"
}

alive() { local s; s=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [[ -n $s && $s != Z ]]; }

# Sends SIGTERM and sets $took to the milliseconds until the game has ended
# (waiting up to 10 s; "never" when it did not).
quit_game() {
  local start
  start=$(now_ms)
  kill -TERM "$game_pid"
  took=never
  for _ in $(seq 1000); do
    if ! alive "$game_pid"; then
      took=$(( $(now_ms) - start ))
      break
    fi
    sleep 0.01
  done
  wait "$game_pid" || true
  game_pid=
}

# The red plate of the notice along the top edge of the window (540x960: half the design size).
notice_shown() {
  import -window "$(game_window)" "$work/shot.png"
  local px
  px=$(convert "$work/shot.png" -crop 40x20+10+4 -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  read -r r g b <<<"$px"
  (( r > 140 && g < 100 && b < 90 ))
}

# ---- started while the other copy holds the lock -----------------------------
hold_lock
started=$(now_ms)
"$game" --frame-stats "$work/frames.jsonl" --trace "$work/trace.jsonl" --prefs "$prefs" >"$work/out.log" 2>&1 &
game_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name Tapquest >/dev/null ||
  fail "no window within 20 s while the other copy holds the lock: $(cat "$work/out.log")"
shown=$(( $(now_ms) - started ))
alive "$game_pid" || fail "the game ended: $(cat "$work/out.log")"
for _ in $(seq 100); do
  grep -q "progress may not be kept until the lock is free: process $other (prefs_writer) holds the lock $prefs.lock" \
    "$work/out.log" && break
  sleep 0.05
done
grep -q "progress may not be kept until the lock is free: process $other" "$work/out.log" ||
  fail "no word of the lock: $(cat "$work/out.log")"
game_window >/dev/null
sleep 0.5
for n in 1 2 3; do press_m_until "$work/trace.jsonl" "$n"; sleep 0.2; done
sleep 0.5
notice_shown || fail "no notice while the lock is held"

# Every frame while the other copy is stopped (the first one waits for all its art, as always).
longest=$(python3 - "$work/frames.jsonl" <<'PY'
import json, sys
# Whole lines only: the game is still writing.
rows = [json.loads(l) for l in open(sys.argv[1]) if l.endswith("\n")]
assert len(rows) > 20, f"only {len(rows)} frames"
print(round(max(r["work_ms"] for r in rows[1:]), 1))
PY
)
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 50 * int(sys.argv[2]) else 1)" "$longest" "$slow" ||
  fail "a frame took $longest ms while the other copy held the lock"

quit_game
[[ $took != never ]] || fail "the game did not quit within 10 s of SIGTERM"
(( took <= 1000 * slow )) || fail "the game took $took ms to quit"
grep -q "quitting with the latest progress not saved (process $other (prefs_writer) holds the lock" "$work/out.log" ||
  fail "the lost change is not said: $(cat "$work/out.log")"
echo "window prefs lock: window shown after $shown ms, longest frame $longest ms, quit in $took ms"

# ---- the lock frees: what was queued is saved, the notice goes ---------------
"$game" --trace "$work/trace2.jsonl" --prefs "$prefs" >"$work/out.log" 2>&1 &
game_pid=$!
game_window >/dev/null
sleep 0.5
press_m_until "$work/trace2.jsonl" 1
wanted=$(grep -o '"key":"Muted","value":[01]' "$work/trace2.jsonl" | tail -1 | grep -o '[01]$')
sleep 1.5
notice_shown || fail "no notice while the lock is held"
kill -CONT "$other"
for _ in $(seq 100); do
  grep -q "progress is saved again" "$work/out.log" && break
  sleep 0.05
done
grep -q "progress is saved again in $prefs" "$work/out.log" || fail "never saved: $(cat "$work/out.log")"
grep -q "\"Muted\": $wanted" "$prefs" || fail "the queued change is not in the file: $(cat "$prefs")"
sleep 0.5
! notice_shown || fail "the notice stays after the save"
quit_game
[[ $took != never ]] && (( took <= 1000 * slow )) || fail "quit took $took ms with the lock free"
[[ ! -s $work/writer.err ]] || fail "the other copy failed: $(cat "$work/writer.err")"
echo "window prefs lock: saved once the other copy went on; notice gone; quit in $took ms"
