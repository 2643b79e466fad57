#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The browser version's figures, printed as a Markdown table (bench/web/run.sh
builds what they need first):

  - the in-process autoplay of the wasm core (node) against the native one,
    in the same run, with the files in memory as the page has them (and,
    for reference, through node's file system);
  - everything a first visit downloads, gzipped;
  - a cold page load on loopback until Boot is drawn whole, headless Chromium;
  - the page's work per frame (game step, JavaScript and canvas drawing) at a
    1080x1920 canvas with --disable-gpu, for every level; the heaviest shown.

    figures.py WEB_BUILD_DIR NATIVE_AUTOPLAY_INPROCESS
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

WEB = os.path.realpath(sys.argv[1])
NATIVE = os.path.realpath(sys.argv[2])
SITE = os.path.join(WEB, "site")
ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402


def autoplay():
    runs = "20"
    n = json.loads(subprocess.run([NATIVE, runs], capture_output=True, text=True, check=True).stdout)
    # As the page runs it: scenes and art read out of the package in memory.
    # The package is found beside the script, so node runs there.
    w = json.loads(subprocess.run(["node", "--no-experimental-fetch", "autoplay_inprocess_memfs.js", runs, "/assets"],
                                  capture_output=True, text=True, check=True, cwd=WEB).stdout)
    # As tapquest-headless runs it under node: through node's file system.
    raw = json.loads(subprocess.run(["node", "--no-experimental-fetch", os.path.join(WEB, "autoplay_inprocess.js"), runs],
                                    capture_output=True, text=True, check=True).stdout)
    return n, w, raw


def download():
    total = raw = 0
    for name in sorted(os.listdir(SITE)):
        with open(os.path.join(SITE, name), "rb") as f:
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


def main():
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "web", "serve.py"), SITE, "--port", "0"],
                              stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    try:
        n, w, wraw = autoplay()
        raw, packed = download()
        loads = cold_loads(url)
        frames = frame_costs(url)
    finally:
        server.kill()
    heavy = max(frames, key=lambda r: r[1])
    print("| measure | result | goal |\n|---|---|---|")
    print(f"| wasm autoplay in-process (node) against native, same run | {w['median_ms'] / n['median_ms']:.2f}x "
          f"({w['median_ms']:.1f} ms against {n['median_ms']:.1f} ms for {n['game_s']:.0f} game s; files in memory, "
          f"as in the page) | <= 1.5x |")
    print(f"| ... through node's file system (tapquest-headless under node) | {wraw['median_ms'] / n['median_ms']:.2f}x "
          f"({wraw['median_ms']:.1f} ms) | |")
    print(f"| everything a first visit downloads, gzipped | {packed / 1024:.0f} KB ({raw / 1024:.0f} KB as served) "
          f"| <= 1 MB |")
    print(f"| cold page load on loopback to Boot drawn, headless Chromium | median {statistics.median(loads):.0f} ms "
          f"(of {len(loads)}: {', '.join(f'{x:.0f}' for x in loads)}) | <= 250 ms |")
    print(f"| page work per frame, heaviest level ({heavy[0]}), 1080x1920, --disable-gpu | median {heavy[1]:.2f} ms, "
          f"p95 {heavy[2]:.2f} ms, max {heavy[3]:.2f} ms | <= 2 ms |")
    print()
    print("| level | median ms | p95 ms | max ms | frames |\n|---|---|---|---|---|")
    for r in frames:
        print(f"| {r[0]} | {r[1]:.2f} | {r[2]:.2f} | {r[3]:.2f} | {r[4]} |")


if __name__ == "__main__":
    main()
