#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The browser version's figures, printed as a Markdown table (bench/web/run.sh
builds what they need first):

  - the in-process autoplay of the wasm core (node) against the native one,
    in the same run, with the files in memory as the page has them (and,
    for reference, through node's file system), after a warm-up of half a
    second (bench/web/autoplay_inprocess.cpp), and the first run alone;
  - everything a first visit downloads, gzipped;
  - a cold page load on loopback until Boot is drawn whole, headless Chromium;
  - the page's work per frame (game step, JavaScript and canvas drawing) at a
    1080x1920 canvas with --disable-gpu, for every level; the heaviest shown.

    figures.py WEB_BUILD_DIR NATIVE_AUTOPLAY_INPROCESS [--baseline DIR]

--baseline DIR: an older source tree with its browser build (DIR/build-web)
and its native in-process autoplay (DIR/build-bench/autoplay_inprocess)
built, measured in the same run, the autoplays taking turns, for a "before"
column.
"""
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402


class Build:
    """One tree's browser build and native in-process autoplay."""

    def __init__(self, web, native):
        self.web = os.path.realpath(web)
        self.native = os.path.realpath(native)
        self.site = os.path.join(self.web, "site")
        self.n, self.w, self.raw = [], [], []

    def autoplay_round(self, runs="20"):
        def node(script, *args, cwd=None):
            return json.loads(subprocess.run(["node", "--no-experimental-fetch", script, runs, *args],
                                             capture_output=True, text=True, check=True, cwd=cwd).stdout)
        self.n.append(json.loads(subprocess.run([self.native, runs], capture_output=True, text=True,
                                                check=True).stdout))
        # As the page runs it: scenes and art read out of the package in memory.
        # The package is found beside the script, so node runs there.
        self.w.append(node("autoplay_inprocess_memfs.js", "/assets", cwd=self.web))
        # As tapquest-headless runs it under node: through node's file system.
        self.raw.append(node(os.path.join(self.web, "autoplay_inprocess.js")))

    def autoplay(self):
        def med(rs):
            return statistics.median(r["median_ms"] for r in rs)
        return med(self.n), med(self.w), med(self.raw), self.n[0]["game_s"]


def download(site):
    total = raw = 0
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        raw += len(data)
        total += len(gzip.compress(data, 9))
    return raw, total


def browser(width, height):
    profile = tempfile.mkdtemp(prefix="tq-bench-")
    o = webdriver.ChromeOptions()
    o.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
              f"--user-data-dir={profile}", f"--window-size={width},{height}"]:
        o.add_argument(a)
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    return d, profile


def wait(d, script, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        r = d.execute_script(script)
        if r is not None and r is not False:
            return r
        time.sleep(0.02)
    raise SystemExit("timed out: " + script)


def cold_loads(url, runs=5):
    out = []
    for _ in range(runs):
        d, profile = browser(540, 960)
        try:
            d.get(url + "index.html")
            out.append(wait(d, "return window.tapquestReady === undefined ? null : window.tapquestReady"))
        finally:
            d.quit()
            shutil.rmtree(profile, ignore_errors=True)
    return out


def frame_costs(url):
    scenes = sorted((f[:-5] for f in os.listdir(os.path.join(ROOT, "assets", "scenes")) if f.startswith("Level")),
                    key=lambda s: int(s[5:]))
    d, profile = browser(1080, 1920)
    rows = []
    try:
        for scene in scenes:
            d.get(url + f"index.html?scene={scene}&stats")
            wait(d, "return window.tapquestReady === undefined ? null : true")
            time.sleep(2.5)
            stats = d.execute_script("return window.tapquestFrameStats.slice(30)")
            stats.sort()
            rows.append((scene, statistics.median(stats), stats[int(len(stats) * 0.95)], stats[-1], len(stats)))
    finally:
        d.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return rows


def serve(site):
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "web", "serve.py"), site, "--port", "0"],
                              stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().strip()


def page_figures(b):
    server, url = serve(b.site)
    try:
        raw, packed = download(b.site)
        loads = cold_loads(url)
        frames = frame_costs(url)
    finally:
        server.kill()
    return {"raw": raw, "packed": packed, "loads": loads, "frames": frames,
            "heavy": max(frames, key=lambda r: r[1])}


def main():
    args = sys.argv[1:]
    base = None
    if "--baseline" in args:
        i = args.index("--baseline")
        d = args[i + 1]
        del args[i:i + 2]
        base = Build(os.path.join(d, "build-web"), os.path.join(d, "build-bench", "autoplay_inprocess"))
    now = Build(args[0], args[1])
    builds = [b for b in (base, now) if b]
    # The autoplays take turns, so that both builds see the same machine.
    for _ in range(3):
        for b in builds:
            b.autoplay_round()
    figs = {id(b): page_figures(b) for b in builds}

    def autoplay_cell(b):
        n, w, _, game_s = b.autoplay()
        return f"{w / n:.2f}x ({w:.1f} ms against {n:.1f} ms for {game_s:.0f} game s; files in memory, as in the page)"

    def first_cell(b):
        if "first_ms" not in b.n[0]:
            return "-"
        n = statistics.median(r["first_ms"] for r in b.n)
        w = statistics.median(r["first_ms"] for r in b.w)
        return f"{w / n:.2f}x ({w:.1f} ms against {n:.1f} ms)"

    def raw_cell(b):
        n, _, raw, _ = b.autoplay()
        return f"{raw / n:.2f}x ({raw:.1f} ms)"

    def download_cell(b):
        f = figs[id(b)]
        return f"{f['packed'] / 1024:.0f} KB ({f['raw'] / 1024:.0f} KB as served)"

    def load_cell(b):
        loads = figs[id(b)]["loads"]
        return f"median {statistics.median(loads):.0f} ms (of {len(loads)}: {', '.join(f'{x:.0f}' for x in loads)})"

    def frame_cell(b):
        h = figs[id(b)]["heavy"]
        return f"{h[0]}: median {h[1]:.2f} ms, p95 {h[2]:.2f} ms, max {h[3]:.2f} ms"

    rows = [
        ("wasm autoplay in-process (node) against native, same run", autoplay_cell, "<= 1.5x"),
        ("... the first run of each process (the browser engine's optimizing compiler not done yet)", first_cell, ""),
        ("... through node's file system (tapquest-headless under node)", raw_cell, ""),
        ("everything a first visit downloads, gzipped", download_cell, "<= 1 MB"),
        ("cold page load on loopback to Boot drawn, headless Chromium", load_cell, "<= 250 ms"),
        ("page work per frame, heaviest level, 1080x1920, --disable-gpu", frame_cell, "<= 2 ms"),
    ]
    if base:
        print("| measure | before | now | goal |\n|---|---|---|---|")
        for name, cell, goal in rows:
            print(f"| {name} | {cell(base)} | {cell(now)} | {goal} |")
    else:
        print("| measure | result | goal |\n|---|---|---|")
        for name, cell, goal in rows:
            print(f"| {name} | {cell(now)} | {goal} |")
    print()
    for b in builds:
        if base:
            print("before:" if b is base else "now:")
        print("| level | median ms | p95 ms | max ms | frames |\n|---|---|---|---|---|")
        for r in figs[id(b)]["frames"]:
            print(f"| {r[0]} | {r[1]:.2f} | {r[2]:.2f} | {r[3]:.2f} | {r[4]} |")
        print()


if __name__ == "__main__":
    main()
