#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Startup of the game against a bare SDL2 program that opens the same window,
# both under one Xvfb server: median wall time from launch to exit (tapquest
# with --exit-after-first-frame) and median peak resident memory, each run N
# times, alternating; then the time of one rendered frame of Level1 at
# 1080x1920 with the software renderer (bench/render_bench).
#
#   bench/startup/compare.sh [N]        (default N=10; BUILD=dir to choose the build folder)
#
# Goals: startup within 1.5x of bare SDL, a frame under 4 ms.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD:-$root/build-bench}"

if [[ "${1:-}" != "--inner" ]]; then
    n="${1:-10}"
    [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: N must be a positive whole number" >&2; exit 2; }
    for tool in xvfb-run /usr/bin/time pkg-config cc cmake; do
        command -v "$tool" >/dev/null || { echo "compare.sh: needs $tool" >&2; exit 2; }
    done
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTQ_BENCH=ON >/dev/null
    cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tapquest render_bench sounds >/dev/null
    # shellcheck disable=SC2046
    cc -O2 "$root/bench/startup/bare_sdl.c" -o "$build/bare_sdl" $(pkg-config --cflags --libs sdl2)
    exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" --inner "$n"
fi

n="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy

source "$root/bench/startup/runs.sh"

# One warm-up run of each, so both start from the same disk cache.
measure "$work/warm" "$build/bare_sdl"
measure "$work/warm" "$build/tapquest" --exit-after-first-frame --prefs "$work/prefs.json"
for ((i = 0; i < n; ++i)); do
    measure "$work/bare" "$build/bare_sdl"
    measure "$work/game" "$build/tapquest" --exit-after-first-frame --prefs "$work/prefs.json"
done

bare_us=$(median "$work/bare" 1)
game_us=$(median "$work/game" 1)
bare_kb=$(median "$work/bare" 2)
game_kb=$(median "$work/game" 2)

"$build/render_bench" --benchmark_filter='BM_Level1Frame$' --benchmark_format=json \
    --benchmark_min_time=0.5 >"$work/frame.json" 2>/dev/null
frame_us=$(awk -F: '/"real_time"/ {gsub(/[ ,]/, "", $2); print $2; exit}' "$work/frame.json")

awk -v n="$n" -v bu="$bare_us" -v gu="$game_us" -v bk="$bare_kb" -v gk="$game_kb" -v fu="$frame_us" 'BEGIN {
    printf "runs: %d of each under Xvfb, medians\n\n", n
    printf "%-36s %12s %12s %8s %10s\n", "", "bare SDL", "tapquest", "ratio", "goal"
    printf "%-36s %12.1f %12.1f %7.2fx %10s\n", "startup to exit (ms)", bu / 1000, gu / 1000, gu / bu, "<= 1.50x"
    printf "%-36s %12.1f %12.1f %7.2fx %10s\n", "peak resident memory (MB)", bk / 1024, gk / 1024, gk / bk, ""
    printf "%-36s %12s %12.2f %8s %10s\n", "Level1 frame, software, 1080x1920 (ms)", "-", fu / 1000, "", "< 4 ms"
    ok = (gu / bu <= 1.5) && (fu / 1000 < 4)
    printf "\n%s\n", ok ? "within the goals" : "OUTSIDE the goals"
}'
