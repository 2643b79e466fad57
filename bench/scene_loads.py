#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""Scene loads of two builds, side by side, measured in one run.

    bench/scene_loads.py BEFORE NOW [--rounds N] [--min-time S]

BEFORE and NOW are scene_load_bench binaries (bench/scene_load_bench.cpp,
built in each tree). They run in turns, N rounds each, so that both see the
same machine; each figure is the median over the rounds. Prints a table per
scene (first, cached, cold: before, now, now/before), the whole game's loads
(BM_SceneLoad/Game/all) and the largest ratio of each kind."""
import argparse
import json
import statistics
import subprocess
import sys

KINDS = ("first", "cached", "cold")


def run(binary, min_time):
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
                         capture_output=True, text=True, check=True).stdout
    got = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"scene_loads: {binary}: {b['name']}: {b.get('error_message')}")
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        got[b["name"]] = b["real_time"] * scale  # microseconds
    return got


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("now")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--min-time", type=float, default=0.1)
    a = ap.parse_args()

    times = {"before": {}, "now": {}}
    for _ in range(a.rounds):
        for side, binary in (("before", a.before), ("now", a.now)):
            for name, us in run(binary, a.min_time).items():
                times[side].setdefault(name, []).append(us)
    med = {side: {n: statistics.median(v) for n, v in t.items()} for side, t in times.items()}

    scenes, others = [], []
    for name in med["now"]:
        _, scene, kind = name.split("/")
        if kind not in KINDS:
            others.append(name)
        elif scene not in scenes:
            scenes.append(scene)
    head = "| scene | " + " | ".join(f"{k} before | {k} now | ratio" for k in KINDS) + " |"
    print(head)
    print("|---" * (1 + 3 * len(KINDS)) + "|")
    worst = {k: (0.0, "") for k in KINDS}
    for scene in scenes:
        cells = []
        for k in KINDS:
            n = f"BM_SceneLoad/{scene}/{k}"
            if n not in med["before"] or n not in med["now"]:
                cells += ["-", "-", "-"]
                continue
            b, w = med["before"][n], med["now"][n]
            r = w / b
            worst[k] = max(worst[k], (r, scene))
            cells += [f"{b:.1f} µs", f"{w:.1f} µs", f"{r:.2f}"]
        print(f"| {scene} | " + " | ".join(cells) + " |")
    print()
    for n in others:
        if n in med["before"]:
            b, w = med["before"][n], med["now"][n]
            print(f"{n}: {b:.1f} µs before, {w:.1f} µs now, ratio {w / b:.2f}")
    for k in KINDS:
        r, scene = worst[k]
        print(f"largest {k} ratio: {r:.2f} ({scene})")


if __name__ == "__main__":
    main()
