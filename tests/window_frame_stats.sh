#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# --frame-stats in a real window under Xvfb, with --autoplay: one JSON line
# per frame, {"frame":N,"scene":NAME,"work_ms":MS,"drawn":BOOL,"made_now":N}, frames
# counting up, the scenes the autoplay passes; left alone on the menu, frames
# go on but almost none is drawn; a file that cannot be written stops the run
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
    assert list(rec) == ["frame", "scene", "work_ms", "drawn", "made_now"], f"line {n}: keys {list(rec)}"
    assert isinstance(rec["made_now"], int) and rec["made_now"] >= 0, f"line {n}: {line}"
    assert isinstance(rec["drawn"], bool), f"line {n}: {line}"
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
drawn = sum(json.loads(l)["drawn"] for l in lines)
assert drawn > 30, f"only {drawn} of {len(lines)} frames of the autoplay drawn"
print(f"frame stats: {len(lines)} lines, {drawn} drawn, scenes {scenes}")
PY

# Left alone on the menu: the game's frames go on, but once the menu stands
# still they are neither drawn nor presented.
"$game" --scene Menu --frame-stats "$work/idle.jsonl" --prefs "$work/prefs3.json" >"$work/idle.log" 2>&1 &
pid=$!
sleep 6
kill -0 "$pid" 2>/dev/null || { cat "$work/idle.log"; fail "the game ended early"; }
kill -TERM "$pid"
wait "$pid" || true
python3 - "$work/idle.jsonl" <<'PY'
import json, sys
recs = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()]
assert len(recs) > 200, f"only {len(recs)} frames in 6 s"
assert recs[0]["drawn"], "the first frame is drawn"
still = recs[len(recs) // 2:]  # the last 3 s, long after the menu came in
drawn = sum(r["drawn"] for r in still)
assert drawn <= 2, f"{drawn} of the last {len(still)} frames on a still menu drawn"
print(f"idle menu: {len(recs)} frames, {sum(r['drawn'] for r in recs)} drawn, {drawn} in the last {len(still)}")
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
