#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The window's figures, under one Xvfb server (1080x1920):
#  - windowed autoplay of the whole game with SDL's software renderer, the
#    window at 1080x1920: work_ms (from --frame-stats) max, p99 and median
#    over every frame, and the max over scene starts (a scene's first three
#    frames) and over the steady frames (all others); the first frame of
#    every scene (End's, and the worst with its scene); the raster cache is
#    empty when the autoplay starts;
#  - start-up to the first presented frame (launch to exit with
#    --exit-after-first-frame) against the bare SDL2 program of
#    bench/startup/, median of N alternating runs, with the GL renderer and
#    with the software one;
#  - peak resident memory at the first frame and over the whole windowed
#    autoplay, against the bare program;
#  - the window's CPU while it sits on the menu and nothing moves (its own
#    process, GL, over 5 s).
# Prints a Markdown table; with --base, the same figures for another build
# of tapquest (the one before a change) in the same run, column by column.
#
#   bench/window_figures.sh [--runs N] [--base PATH/TO/tapquest] [--quick]
#     --quick      start-up and memory at the first frame only (no autoplay)
#     BUILD=dir    the build folder (default build-bench, configured Release)
#     JOBS=N       parallel build jobs
#     KEEP=/abs/dir keep the frame lines and logs of the run in that folder
# A --base binary without --frame-stats is given TQ_FRAME_STATS=FILE in its
# environment instead (a baseline patched to write the same lines there);
# one that writes neither has no work_ms figures.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build-bench}"

if [[ "${1:-}" != "--inner" ]]; then
    runs=10 base="" quick=0
    while [[ $# -gt 0 ]]; do
        case "$1" in
            --runs) runs="${2:-}"; shift 2 ;;
            --base) base="${2:-}"; shift 2 ;;
            --quick) quick=1; shift ;;
            *) echo "window_figures.sh: unknown argument $1" >&2; exit 2 ;;
        esac
    done
    [[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "window_figures.sh: --runs needs a positive whole number" >&2; exit 2; }
    if [[ -n "$base" && ! -x "$base" ]]; then
        echo "window_figures.sh: --base: no program $base" >&2
        exit 2
    fi
    for tool in xvfb-run xdotool /usr/bin/time pkg-config cc cmake python3; do
        command -v "$tool" >/dev/null || { echo "window_figures.sh: needs $tool" >&2; exit 2; }
    done
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tapquest sounds >/dev/null
    # shellcheck disable=SC2046
    cc -O2 "$root/bench/startup/bare_sdl.c" -o "$build/bare_sdl" $(pkg-config --cflags --libs sdl2)
    exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" --inner "$runs" "$quick" "$build/tapquest" ${base:+"$base"}
fi

runs="$2" quick="$3" after="$4" before="${5:-}"
work="$(mktemp -d)"
keep_run() {
    if [[ -n "${KEEP:-}" ]]; then mkdir -p "$KEEP" && cp "$work"/*.jsonl "$work"/*.log "$work"/*-kb "$KEEP"/ 2>/dev/null || true; fi
    rm -rf "$work"
}
trap keep_run EXIT
# Out of the source tree: each build finds the assets it was built with.
cd "$work"
export SDL_AUDIODRIVER=dummy
bare="$(dirname "$after")/bare_sdl"

source "$root/bench/startup/runs.sh"

labels=(after)
bins=("$after")
if [[ -n "$before" ]]; then
    labels=(before after)
    bins=("$before" "$after")
fi

# Both open a 540x960 window (the game's kept place), so that start-up
# compares like with like.
for i in "${!bins[@]}"; do
    echo '{"WindowX":270,"WindowY":480,"WindowW":540,"WindowH":960,"WindowFullscreen":0}' >"$work/p$i.json"
done
# Start-up and memory at the first frame: bare and each game, alternating.
for driver in gl software; do
    if [[ $driver == software ]]; then export SDL_RENDER_DRIVER=software; else unset SDL_RENDER_DRIVER; fi
    measure "$work/warm" "$bare"
    for i in "${!bins[@]}"; do measure "$work/warm" "${bins[$i]}" --exit-after-first-frame --prefs "$work/p$i.json"; done
    for ((n = 0; n < runs; ++n)); do
        measure "$work/bare-$driver" "$bare"
        for i in "${!bins[@]}"; do
            measure "$work/${labels[$i]}-$driver" "${bins[$i]}" --exit-after-first-frame --prefs "$work/p$i.json"
        done
    done
done
unset SDL_RENDER_DRIVER

# The whole game in the window, software renderer, the window at 1080x1920.
autoplay() { # label binary
    local label="$1" bin="$2" stats="$work/$1-frames.jsonl" pid win
    local -a args=(--autoplay --prefs "$work/$1-autoplay-prefs.json")
    if "$bin" --help 2>/dev/null | grep -q -- --frame-stats; then
        args+=(--frame-stats "$stats")
    else
        export TQ_FRAME_STATS="$stats"
    fi
    rm -rf "$work/$label-rasters" && mkdir "$work/$label-rasters"
    XDG_CACHE_HOME="$work/$label-rasters" SDL_RENDER_DRIVER=software /usr/bin/time -v -o "$work/$label-autoplay-time.txt" timeout 900 "$bin" "${args[@]}" \
        >/dev/null 2>"$work/$label-autoplay.log" &
    pid=$!
    win=$(timeout 60 xdotool search --sync --onlyvisible --name Tapquest | head -1)
    xdotool windowsize "$win" 1080 1920
    wait "$pid" || { echo "window_figures.sh: the $label autoplay failed:" >&2; cat "$work/$label-autoplay.log" >&2; exit 1; }
    unset TQ_FRAME_STATS
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/$label-autoplay-time.txt" \
        >"$work/$label-autoplay-kb"
}
if [[ $quick -eq 0 ]]; then
    for i in "${!bins[@]}"; do autoplay "${labels[$i]}" "${bins[$i]}"; done
fi

# The window on the menu, nothing moving: its CPU over 5 s, in % of a core.
idle_cpu() { # label binary
    local pid t0 t1
    "$2" --scene Menu --prefs "$work/$1-idle-prefs.json" >/dev/null 2>"$work/$1-idle.log" &
    pid=$!
    sleep 3
    t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 5
    t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    kill -TERM "$pid"
    wait "$pid" || true
    echo $(((t1 - t0) * 100 / (5 * $(getconf CLK_TCK)))) >"$work/$1-idle-cpu"
}
for i in "${!bins[@]}"; do idle_cpu "${labels[$i]}" "${bins[$i]}"; done

# The table.
{
    for driver in gl software; do
        echo "bare-$driver $(median "$work/bare-$driver" 1) $(median "$work/bare-$driver" 2)"
        for l in "${labels[@]}"; do echo "$l-$driver $(median "$work/$l-$driver" 1) $(median "$work/$l-$driver" 2)"; done
    done
} >"$work/startup.txt"
python3 - "$work" "$runs" "$quick" "${labels[@]}" <<'PY'
import json, os, sys
work, runs, quick, labels = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4:]
start = {}
for line in open(os.path.join(work, "startup.txt")):
    name, us, kb = line.split()
    start[name] = (float(us), float(kb))

def frames(label):
    path = os.path.join(work, f"{label}-frames.jsonl")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    recs = [json.loads(l) for l in open(path) if l.strip()]
    ms = sorted(r["work_ms"] for r in recs)
    starts, steady, last, n, firsts = [], [], None, 0, []
    for r in recs:
        n = n + 1 if r["scene"] == last else 0
        last = r["scene"]
        (starts if n < 3 else steady).append(r["work_ms"])
        if n == 0:
            firsts.append((r["work_ms"], r["scene"]))
    end = [ms for ms, scene in firsts if scene == "End"]
    worst = max(firsts) if firsts else (0, "-")
    q = lambda v, p: sorted(v)[min(len(v) - 1, int(p * len(v)))] if v else 0
    return {"n": len(ms), "max": ms[-1], "p99": q(ms, 0.99), "median": q(ms, 0.5),
            "start_max": max(starts) if starts else 0, "steady_max": max(steady) if steady else 0,
            "steady_p99": q(steady, 0.99), "end_first": max(end) if end else 0, "worst_first": worst}

rows = []
def row(name, goal, cell):
    rows.append((name, [cell(l) for l in labels], goal))

if not quick:
    f = {l: frames(l) for l in labels}
    fmt = lambda k: (lambda l: f"{f[l][k]:.2f} ms" if f[l] else "not measured")
    row("windowed autoplay, software, 1080x1920: work_ms max (every frame)", "<= 16.7 ms", fmt("max"))
    row("  p99", "<= 8 ms", fmt("p99"))
    row("  median", "<= 2 ms", fmt("median"))
    row("  max over scene starts (first 3 frames of a scene)", "", fmt("start_max"))
    row("  End's first frame", "<= 16.7 ms", fmt("end_first"))
    row("  worst first frame of a scene", "<= 16.7 ms",
        lambda l: f"{f[l]['worst_first'][0]:.2f} ms ({f[l]['worst_first'][1]})" if f[l] else "not measured")
    row("  max / p99 over steady frames", "",
        lambda l: f"{f[l]['steady_max']:.2f} / {f[l]['steady_p99']:.2f} ms" if f[l] else "not measured")
    row("  frames", "", lambda l: str(f[l]["n"]) if f[l] else "-")
for d, name in (("gl", "GL"), ("software", "software")):
    b = start[f"bare-{d}"]
    row(f"start-up to first frame, {name}, against bare SDL2 ({b[0] / 1000:.1f} ms)", "<= 1.15x",
        lambda l, d=d, b=b: f"{start[f'{l}-{d}'][0] / b[0]:.2f}x ({start[f'{l}-{d}'][0] / 1000:.1f} ms)")
b = start["bare-software"]
row(f"peak RSS at the first frame (software), against bare SDL2 ({b[1] / 1024:.1f} MB)", "<= 1.3x",
    lambda l: f"{start[f'{l}-software'][1] / b[1]:.2f}x ({start[f'{l}-software'][1] / 1024:.1f} MB)")
if not quick:
    def whole(l):
        p = os.path.join(work, f"{l}-autoplay-kb")
        kb = float(open(p).read())
        return f"{kb / b[1]:.2f}x ({kb / 1024:.1f} MB)"
    row("peak RSS over the whole windowed autoplay (software), against bare SDL2", "<= 2x", whole)
row("the window sitting still on the menu (GL): its CPU", "< 5% of a core",
    lambda l: open(os.path.join(work, f"{l}-idle-cpu")).read().strip() + "% of a core")

print(f"Window figures under Xvfb; start-up: medians of {runs} alternating runs\n")
print("| measure | " + " | ".join(labels) + " | goal |")
print("|---|" + "---|" * len(labels) + "---|")
for name, cells, goal in rows:
    print(f"| {name} | " + " | ".join(cells) + f" | {goal} |")
PY
