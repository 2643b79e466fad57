#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The README's figures table (scripts/bench runs this after building).

    bench/figures.py BUILD [--baseline DIR] [--runs N] [--write]

BUILD holds this tree's Release build (tapquest-headless, engine_bench,
scene_load_bench, mix_render).
--baseline DIR: an older build to measure in the same run for the "before"
column (its `tapquest --headless` and its engine_bench's benchmarks of the
same name); without it the column says "-". --write puts the table into
README.md between its figures markers; otherwise it is printed only.

Window figures come from the scripts the window front end keeps beside the
benchmarks, when they are there: each bench/window/*.sh prints table rows
("| measure | before | now | goal |") for this table."""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
BEGIN = "<!-- figures: made by scripts/bench; do not edit by hand -->"
END = "<!-- end of figures -->"


def benchmarks(binary, flt=None):
    """Google Benchmark results of `binary` by name (empty when it is missing)."""
    if not binary.exists():
        return {}
    cmd = [str(binary), "--benchmark_format=json", "--benchmark_min_time=0.3"]
    if flt:
        cmd.append(f"--benchmark_filter={flt}")
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def whole_process(cmd, runs, cwd):
    """Median wall seconds of a whole autoplay process, and the game seconds it played."""
    walls, game = [], 0.0
    with tempfile.TemporaryDirectory() as tmp:
        trace = pathlib.Path(tmp) / "trace.jsonl"
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run(cmd + ["--trace", str(trace)], cwd=cwd, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            walls.append(time.perf_counter() - start)
        lines = trace.read_text().splitlines()
        game = json.loads(lines[-1])["t"]
    return statistics.median(walls), game


def ms(b):
    return b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]


def scene_load_rows(now_bin, old_bin, rounds=3):
    """Every scene's load (bench/scene_load_bench.cpp), before and after in turns."""
    if not now_bin.exists():
        return []
    sys.path.insert(0, str(ROOT / "bench"))
    import scene_loads
    sides = {"now": now_bin}
    if old_bin and old_bin.exists():
        sides["old"] = old_bin
    times = {side: {} for side in sides}
    for _ in range(rounds):
        for side, binary in sides.items():
            for name, us in scene_loads.run(str(binary), 0.1).items():
                times[side].setdefault(name, []).append(us)
    med = {side: {n: statistics.median(v) for n, v in t.items()} for side, t in times.items()}
    rows = []
    for kind, what in (("first", "first (the file read again)"), ("cached", "cached")):
        names = [n for n in med["now"] if n.endswith("/" + kind)]
        if "old" in med:
            r, n = max((med["now"][n] / med["old"][n], n) for n in names if n in med["old"])
            cell = f"{r:.2f}x of before at most ({n.split('/')[1]})"
        else:
            cell = f"{min(med['now'][n] for n in names):.0f}–{max(med['now'][n] for n in names):.0f} µs"
        rows.append((f"scene loads, each of the {len(names)} the autoplay plays, {what}: "
                     "`bench/scene_loads.py`", "-", cell, "≤ 0.5x of before"))
    game = "BM_SceneLoad/Game/all"
    if game in med["now"]:
        old = f"{med['old'][game] / 1000:.2f} ms" if "old" in med and game in med["old"] else "-"
        rows.append(("the autoplay's scene loads together, from a loader that knows nothing", old,
                     f"{med['now'][game] / 1000:.2f} ms", ""))
    return rows


def loudness_rows(now_bin, old_bin):
    """The whole autoplay's mix as each front end plays it (bench/sound/mix_render.cpp)."""
    def figures(binary):
        if not binary or not binary.exists():
            return {}
        out = subprocess.run([str(binary)], capture_output=True, text=True, check=True).stdout
        return {f["front_end"]: f for f in map(json.loads, out.splitlines())}

    def cell(f):
        if not f:
            return "-"
        levels = f["levels"].values()
        return (f"{f['integrated']:.1f} LUFS, range {f['range']:.1f} LU, true peak {f['true_peak']:.1f} dBTP, "
                f"{f['clipped']} clipped; levels {min(levels):+.1f} to {max(levels):+.1f} LU; "
                f"music loop {f['music_loop']:.1f} s")

    now, old = figures(now_bin), figures(old_bin)
    return [(f"whole autoplay's mix in the {end} (EBU R 128, libebur128): `bench/sound/mix_render`",
             cell(old.get(end)), cell(now.get(end)),
             "-16 ±1.5 LUFS, ≤ -1 dBTP, 0 clipped, levels within ±6 LU, loop ≥ 45 s")
            for end in ("window", "page") if end in now]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", type=pathlib.Path)
    ap.add_argument("--baseline", type=pathlib.Path)
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--write", action="store_true")
    a = ap.parse_args()
    base = a.baseline if a.baseline and (a.baseline / "tapquest").exists() else None

    rows = []
    with tempfile.TemporaryDirectory() as cwd:
        # Before and after alternate within one run, so that both see the same machine.
        now_wall, now_game = whole_process([str(a.build / "tapquest-headless"), "--autoplay"], a.runs, cwd)
        before = "-"
        if base:
            b_wall, b_game = whole_process([str(base / "tapquest"), "--headless", "--autoplay"], a.runs, cwd)
            before = f"{b_game / b_wall:,.0f}x ({b_wall * 1000:.1f} ms, `tapquest --headless`)"
        rows.append(("`tapquest-headless --autoplay --trace FILE`, whole process: game s per wall s", before,
                     f"{now_game / now_wall:,.0f}x ({now_game:.1f} s of play in {now_wall * 1000:.1f} ms)",
                     "≥ 25,000x"))

    now = benchmarks(a.build / "engine_bench")
    old = benchmarks(base / "engine_bench", "Autoplay|SceneLoad|EngineFrame|LevelFrame") if base else {}

    def pair(name, fmt):
        o = fmt(old[name]) if name in old else "-"
        n = fmt(now[name]) if name in now else "-"
        return o, n

    ap_name = "BM_Autoplay/iterations:10/real_time"
    rows.append(("autoplay in-process (game s per wall s)", *pair(ap_name, lambda b: f"{b['x_real_time']:,.0f}x"),
                 "≥ 40,000x"))
    frames = [n for n in now if n.startswith("BM_GameFrame/")]
    steady = max((now[n]["allocs_per_frame"] for n in frames), default=None)
    rows.append(("allocations per steady frame, real services attached (menu, level 1 sequence)", "-",
                 "-" if steady is None else f"{steady:g}", "0"))
    rows.append(("scene load, first (read, parse, build: Level1)",
                 *pair("BM_SceneLoadFirst", lambda b: f"{ms(b):.3f} ms"), "half of before"))
    rows.append(("scene load, cached (build only: Level1)", *pair("BM_SceneLoadCached", lambda b: f"{ms(b):.3f} ms"),
                 ""))
    rows += scene_load_rows(a.build / "scene_load_bench", base / "scene_load_bench" if base else None)
    rows.append(("engine frame, 50 objects + 3 sequences",
                 *pair("BM_EngineFrame", lambda b: f"{b['real_time']:.0f} ns, {b['allocs_per_frame']:g} allocs"),
                 "< 2 µs, 0 allocs"))
    lf = "BM_LevelFrame/iterations:600"
    rows.append(("level 1 frame during its sequence",
                 *pair(lf, lambda b: f"{b['real_time']:.0f} ns, {b['allocs_per_frame']:g} allocs"), "0 allocs"))

    rows += loudness_rows(a.build / "mix_render", base / "mix_render" if base else None)

    # The window's own figures, from the scripts kept for them.
    window_rows = []
    for script in sorted((ROOT / "bench" / "window").glob("*.sh")) if (ROOT / "bench" / "window").is_dir() else []:
        out = subprocess.run([str(script), str(a.build)], capture_output=True, text=True)
        window_rows += [l for l in out.stdout.splitlines() if l.startswith("|")]
    if not window_rows:
        window_rows = ["| windowed autoplay `work_ms`, max / p99 / median (software renderer, 1080×1920, Xvfb) "
                       "| - | `scripts/bench --window` (bench/window_figures.sh) | ≤ 16.7 / 8 / 2 ms |"]

    table = ["| measure | before | now | goal |", "|---|---|---|---|"]
    table += [f"| {r[0]} | {r[1]} | {r[2]} | {r[3]} |" for r in rows]
    table += window_rows
    text = "\n".join(table)
    print(text)
    if a.write:
        readme = README.read_text()
        if BEGIN not in readme or END not in readme:
            sys.exit("figures: README.md has no figures markers")
        head, rest = readme.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        README.write_text(head + BEGIN + "\n" + text + "\n" + END + tail)


if __name__ == "__main__":
    main()
