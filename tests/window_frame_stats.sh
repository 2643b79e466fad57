#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# --frame-stats in a real window under Xvfb, with --autoplay: one JSON line
# per drawn frame, {"frame":N,"scene":NAME,"work_ms":MS}, frames counting up,
# the scenes the autoplay passes; a file that cannot be written stops the run
# with a message and a non-zero status; outside a window the option is refused.
#   tests/window_frame_stats.sh path/to/tapquest
set -euo pipefail
game=$1
source "$(dirname "$0")/support/xvfb_window.sh"
fail() { echo "$*"; exit 1; }

# Autoplay in the window until Level1 has been drawn, then close it.
"$game" --autoplay --frame-stats "$work/frames.jsonl" --trace "$work/trace.jsonl" --prefs "$work/prefs.json" \
  >"$work/out.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q '"scene":"Level1"' "$work/frames.jsonl" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.log"; fail "the game ended early"; }
  sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { cat "$work/out.log"; fail "exit status $status"; }

python3 - "$work/frames.jsonl" "$work/trace.jsonl" <<'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) > 30, f"only {len(lines)} lines"
frames, scenes = [], []
for n, line in enumerate(lines, 1):
    rec = json.loads(line)
    assert list(rec) == ["frame", "scene", "work_ms"], f"line {n}: keys {list(rec)}"
    assert isinstance(rec["frame"], int) and isinstance(rec["scene"], str), f"line {n}: {line}"
    assert isinstance(rec["work_ms"], (int, float)) and 0 <= rec["work_ms"] < 10000, f"line {n}: {line}"
    frames.append(rec["frame"])
    if not scenes or scenes[-1] != rec["scene"]:
        scenes.append(rec["scene"])
assert all(b == a + 1 for a, b in zip(frames, frames[1:])), "frames do not count up one by one"
assert scenes[:3] == ["Boot", "Menu", "Level1"], scenes
# The scenes drawn are the scenes the trace says were taken, frame for frame.
starts = {}
for line in open(sys.argv[2]):
    rec = json.loads(line)
    if rec.get("ev") == "scene_start":
        starts[rec["name"]] = rec["frame"]
first_level1 = frames[[json.loads(l)["scene"] for l in lines].index("Level1")]
assert first_level1 >= starts["Level1"], (first_level1, starts)
print(f"frame stats: {len(lines)} lines, scenes {scenes}")
PY

# A file that cannot be written: the run stops, says so, and fails.
status=0
timeout 60 "$game" --autoplay --frame-stats /dev/full --prefs "$work/prefs2.json" >"$work/full.log" 2>&1 || status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "--frame-stats /dev/full: status $status"
grep -q '^tapquest: --frame-stats: cannot write /dev/full' "$work/full.log" || { cat "$work/full.log"; fail "no message"; }

# Only in a window.
status=0
"$game" --headless --autoplay --frame-stats "$work/x.jsonl" >/dev/null 2>"$work/refused.log" || status=$?
[[ $status -eq 2 ]] || fail "--frame-stats with --headless: status $status"
grep -q "frame-stats" "$work/refused.log" || fail "no message naming --frame-stats"
echo "frame stats: format, write failure and refusal as expected"
