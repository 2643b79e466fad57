# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Sourced first by every window test (tests/window_*.sh), with the script's
# own arguments: runs the script again on a screen of its own (Xvfb,
# 540x960 unless TQ_XVFB_SCREEN says WxH: the window opens at the largest
# portrait size that fits, so there at 540x960, half the design size), then sets what a windowed game under test needs and makes a
# scratch folder, $work, removed when the script ends.
#   source "$(dirname "$0")/support/xvfb_window.sh"
if [[ "${TQ_IN_XVFB:-}" != 1 ]]; then
  TQ_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 ${TQ_XVFB_SCREEN:-540x960}x24" "$0" "$@"
fi
export SDL_AUDIODRIVER=dummy
# In a sanitizer build: the X and GL drivers SDL loads and unloads keep a
# few allocations that LeakSanitizer can no longer name; the game's own
# leaks are checked by the unit tests, which need no display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Waits up to 20 s for a line containing $3 in the trace file $1 while the
# game ($pid, its output in $2) runs; otherwise the test fails, showing why.
wait_for_line() {
  for _ in $(seq 200); do
    grep -q "$3" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the game ended early:"; cat "$2"; exit 1; }
    sleep 0.1
  done
  echo "no trace line with $3"; tail -20 "$1"; exit 1
}

# How many lines of the trace file $1 contain $2.
count_lines() { local n; n=$(grep -c -- "$2" "$1" 2>/dev/null) || true; echo "${n:-0}"; }
# Waits up to 30 s for at least $4 lines containing $3 in the trace file $1
# while the game ($pid, its output in $2) runs; otherwise the test fails.
wait_for_lines() {
  for _ in $(seq 300); do
    (( $(count_lines "$1" "$3") >= $4 )) && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the game ended early:"; cat "$2"; exit 1; }
    sleep 0.1
  done
  echo "no trace line with $3 ($4 wanted)"; tail -30 "$1"; exit 1
}

# The game's window, once it is shown.
game_window() { xdotool search --sync --onlyvisible --name Tapquest | head -1; }
# A real mouse click at window pixels ($1, $2) in the game's window.
click() { xdotool mousemove --window "$(game_window)" "$1" "$2" click 1; }
