#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# A window replaying a recording of 20-second frames hears SIGTERM while it
# waits out a frame: it ends at once (within 5 s on a loaded machine, far
# below the frame's 20 s), with status 0.
#   tests/window_replay_quit.sh path/to/tapquest
set -euo pipefail
game=$1
source "$(dirname "$0")/support/xvfb_window.sh"

{
  echo '{"format":"tapquest-recording","version":1}'
  echo '{"game":"tapquest","front_end":"window","scene":"Boot","options":{"seconds":null}}'
  for _ in 1 2 3; do echo 16666667; done
  for _ in $(seq 10); do echo 20000000000; done
} >"$work/slow.rec"
"$game" --replay "$work/slow.rec" --trace "$work/trace.jsonl" >"$work/out.log" 2>&1 &
pid=$!
wait_for_line "$work/trace.jsonl" "$work/out.log" '"scene_start","name":"Boot"'
sleep 1   # inside the first long frame

start=$(date +%s%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[[ $status -eq 0 ]] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
(( ms < 5000 )) || { echo "SIGTERM took $ms ms to end the replay (a frame lasts 20 s)"; exit 1; }
echo "window replay of 20 s frames: ended $ms ms after SIGTERM"
