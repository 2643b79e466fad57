#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The page as a mid-range phone plays it: headless Chromium under phone
emulation (390x844 CSS px at 3 device pixels per CSS px, touch), its CPU
slowed 4x (the usual stand-in for a mid-range phone) and, for the first
visit, Lighthouse's slow-4G link. Printed as a Markdown table:

  - first visit: requests and bytes on the wire per file (the server's own
    log, so the service worker's fetches count too), time to the first
    thing drawn (the splash, or whatever the page paints first) and to Boot
    drawn whole;
  - the menu: frame intervals over a few seconds, and the renderer
    processes' CPU while the menu sits still (measured with the CPU not
    slowed and the benchmark's own frame loop stopped: DevTools' throttling
    itself keeps the renderer busy, about three quarters of a core on a
    blank page);
  - the music: how long after the first tap on Boot it starts playing
    (the page's own audio hooks: the music's gain node exists once its
    first sound is scheduled);
  - a real-time autoplay (index.html?autoplay=realtime): frame intervals
    (median, p95, frames over 17 / 34 / 100 ms), the worst frame and its
    scene, and Level 1's first frame.

    phone.py SITE_DIR [--quick] [--draw webgl|2d] [--json FILE]

--quick: the autoplay's first 60 s only. --draw KIND: the page's drawer
forced (its draw=KIND switch; by default the page picks it: WebGL only where
the browser draws it with a GPU, so the 2D canvas under headless Chromium's
software GL). --json FILE: the figures as JSON too.
Frame intervals are those of a requestAnimationFrame loop of the
benchmark's own beside the page's: a frame the page's work holds up shows
there as a long interval, whatever the page draws.
"""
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

PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}
CPU_SLOWDOWN = 4
# Lighthouse's slow 4G (150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up)
# as DevTools applies it to whole requests: the latency times 3.75 and the
# throughput times 0.9. Throughputs in bytes per second.
SLOW_4G = {"offline": False, "latency": 150 * 3.75,
           "downloadThroughput": 1.6e6 * 0.9 / 8, "uploadThroughput": 750e3 * 0.9 / 8}

# Kept from the first script of every page: the intervals between frames,
# each with the scene shown (from the trace's scene_start lines).
FRAME_RECORDER = r"""
(() => {
  const frames = [];
  window.tqBenchFrames = frames;
  let seen = 0, scene = "";
  function step(now) {
    const trace = window.tapquestTrace;
    if (trace) {
      for (; seen < trace.length; ++seen) {
        const line = String(trace[seen]);
        const at = line.indexOf('"ev":"scene_start"');
        if (at >= 0) {
          const m = /"name":"([^"]+)"/.exec(line.slice(at));
          if (m) scene = m[1];
        }
      }
    }
    frames.push([now, scene]);
    if (!window.tqBenchStop) requestAnimationFrame(step);
  }
  requestAnimationFrame(step);
})();
"""


def serve(site, log):
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "web", "serve.py"), site, "--port", "0",
                               "--log", log], stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().strip()


# What the game's page addresses end with (--draw: "&draw=webgl").
DRAW = ""


class Phone:
    """One headless Chromium with a fresh profile, emulating the phone."""

    def __init__(self, network=False):
        self.profile = tempfile.mkdtemp(prefix="tq-phone-")
        o = webdriver.ChromeOptions()
        o.binary_location = "/usr/bin/chromium"
        for a in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--no-first-run",
                  "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={self.profile}",
                  f"--window-size={PHONE['width']},{PHONE['height']}"]:
            o.add_argument(a)
        # Returns from a navigation at once: the figures are read from the page.
        o.page_load_strategy = "none"
        self.d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
        cdp = self.d.execute_cdp_cmd
        cdp("Emulation.setDeviceMetricsOverride", PHONE)
        cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        cdp("Emulation.setCPUThrottlingRate", {"rate": CPU_SLOWDOWN})
        cdp("Page.addScriptToEvaluateOnNewDocument", {"source": FRAME_RECORDER})
        if network:
            cdp("Network.enable", {})
            cdp("Network.setCacheDisabled", {"cacheDisabled": False})
            cdp("Network.emulateNetworkConditions", SLOW_4G)

    def js(self, script):
        return self.d.execute_script(script)

    def wait(self, script, timeout):
        end = time.time() + timeout
        while time.time() < end:
            try:
                r = self.js(script)
            except Exception:  # the page is still navigating
                r = None
            if r is not None and r is not False:
                return r
            time.sleep(0.05)
        raise SystemExit(f"phone benchmark: timed out after {timeout} s waiting for: {script}")

    def cpu_s(self, kind="renderer"):
        """CPU seconds used so far by the browser's processes of a kind: its
        renderers, or its GPU process (where WebGL draws; SwiftShader does a
        phone's GPU work there, on the CPU, not slowed by the throttling)."""
        return sum(cpu_seconds(p) for p in descendants(self.d.service.process.pid)
                   if f"--type={kind}" in cmdline(p))

    def close(self):
        self.d.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(name))
    out, todo = [], [root]
    while todo:
        for c in children.get(todo.pop(), []):
            out.append(c)
            todo.append(c)
    return out


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def intervals(frames):
    """[(ms between this frame and the one before, scene)] of recorded frames."""
    return [(b[0] - a[0], b[1]) for a, b in zip(frames, frames[1:])]


def frame_figures(gaps):
    ms = sorted(g for g, _ in gaps)
    if not ms:
        return None
    worst = max(gaps, key=lambda g: g[0])
    return {
        "frames": len(ms),
        "fps": 1000 * len(ms) / sum(ms),
        "median_ms": statistics.median(ms),
        "p95_ms": ms[min(len(ms) - 1, int(len(ms) * 0.95))],
        "over_17": sum(1 for x in ms if x > 17),
        "over_34": sum(1 for x in ms if x > 34),
        "over_100": sum(1 for x in ms if x > 100),
        "worst_ms": worst[0],
        "worst_scene": worst[1] or "before the first scene",
    }


def first_visit(url, log):
    """A new player on slow 4G: what the server sent, splash and Boot times."""
    open(log, "w").close()
    phone = Phone(network=True)
    try:
        phone.d.get(url + "index.html")
        boot = phone.wait("return window.tapquestReady === undefined ? null : window.tapquestReady", 180)
        paint = phone.js("const p = performance.getEntriesByName('first-contentful-paint');"
                         "return p.length ? p[0].startTime : null")
        # The service worker installs after the game starts: its fetches count.
        phone.wait("return navigator.serviceWorker && navigator.serviceWorker.controller ? true :"
                   " (navigator.serviceWorker.ready.then(() => window.tqBenchSw = true), window.tqBenchSw || null)",
                   120)
        time.sleep(2)
    finally:
        phone.close()
    # Per file: the times it was sent, and bytes; a 304 (the browser asking
    # again for what it holds, answered with no body) is counted apart.
    per_file, unchanged = {}, 0
    with open(log) as f:
        for line in f:
            r = json.loads(line)
            if r["status"] == 304:
                unchanged += 1
                continue
            path = r["path"].split("?")[0]
            n, b = per_file.get(path, (0, 0))
            per_file[path] = (n + 1, b + r["bytes"])
    return {"splash_ms": paint, "boot_ms": boot, "files": per_file, "not_modified": unchanged,
            "requests": sum(n for n, _ in per_file.values()), "bytes": sum(b for _, b in per_file.values())}


def menu(url, seconds=5):
    phone = Phone()
    try:
        phone.d.get(url + "index.html?scene=Menu&trace" + DRAW)
        phone.wait("return window.tapquestReady === undefined ? null : true", 120)
        time.sleep(1)
        phone.js("window.tqBenchFrames.length = 0")
        time.sleep(seconds)
        gaps = intervals(phone.js("return window.tqBenchFrames"))
        drawer = phone.js("return window.tapquestGame ? tapquestGame.drawer : null")
        # Sitting still: what the renderer spends while nothing moves, the
        # page's own work alone.
        phone.js("window.tqBenchStop = true")
        phone.d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
        time.sleep(1)
        c0, g0, t0 = phone.cpu_s(), phone.cpu_s("gpu-process"), time.time()
        time.sleep(seconds)
        idle = (phone.cpu_s() - c0) / (time.time() - t0)
        idle_gpu = (phone.cpu_s("gpu-process") - g0) / (time.time() - t0)
    finally:
        phone.close()
    return {"frames": frame_figures(gaps), "idle_cpu": idle, "idle_gpu_process_cpu": idle_gpu, "drawer": drawer}


# Kept from the first script of every page: when the first tap came and when
# the music first played after it, by the page's clock.
MUSIC_WATCH = r"""
(() => {
  window.tqBenchTap = null;
  window.tqBenchMusic = null;
  addEventListener("pointerdown", () => { if (window.tqBenchTap === null) window.tqBenchTap = performance.now(); },
                   { capture: true });
  function look() {
    const g = window.tapquestGame;
    const m = g && g.mix && g.mix();
    if (window.tqBenchTap !== null && m && m.music_nodes.some((v) => v !== null)) {
      window.tqBenchMusic = performance.now();
      return;
    }
    setTimeout(look, 5);
  }
  look();
})();
"""


def music_start(url):
    """Boot (its pictures made, then a second for the page to settle), a
    touch tap, and the milliseconds until the music plays."""
    phone = Phone()
    try:
        phone.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": MUSIC_WATCH})
        phone.d.get(url + "index.html")
        phone.wait("return window.tapquestReady === undefined ? null : true", 120)
        time.sleep(1)
        point = {"x": PHONE["width"] / 2, "y": PHONE["height"] * 0.3}
        phone.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        phone.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        return phone.wait("return window.tqBenchMusic === null ? null : window.tqBenchMusic - window.tqBenchTap", 120)
    finally:
        phone.close()


def autoplay(url, limit_s):
    phone = Phone()
    try:
        phone.d.get(url + "index.html?autoplay=realtime&trace" + DRAW)
        phone.wait("return window.tapquestReady === undefined ? null : true", 120)
        end = time.time() + limit_s
        while time.time() < end and phone.js("return window.tapquestExit === undefined"):
            time.sleep(1)
        frames = phone.js("return window.tqBenchFrames")
    finally:
        phone.close()
    gaps = intervals(frames)
    level1 = next((g for g, s in gaps if s == "Level1"), None)
    return {"frames": frame_figures(gaps), "level1_first_ms": level1,
            "game_s": (frames[-1][0] - frames[0][0]) / 1000 if frames else 0}


def frames_cell(f):
    if not f:
        return "-"
    n = f["frames"]
    return (f"{f['fps']:.1f} fps; median {f['median_ms']:.1f} ms, p95 {f['p95_ms']:.1f} ms; over 17 ms "
            f"{100 * f['over_17'] / n:.0f}%, over 34 ms {100 * f['over_34'] / n:.1f}%, over 100 ms {f['over_100']}; "
            f"worst {f['worst_ms']:.0f} ms ({f['worst_scene']}); {n} frames")


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    out_json = None
    if "--json" in args:
        i = args.index("--json")
        out_json = args[i + 1]
        del args[i:i + 2]
    global DRAW
    if "--draw" in args:
        i = args.index("--draw")
        if i + 1 >= len(args) or args[i + 1] not in ("webgl", "2d"):
            raise SystemExit(__doc__)
        DRAW = "&draw=" + args[i + 1]
        del args[i:i + 2]
    args = [a for a in args if a != "--quick"]
    if len(args) != 1:
        raise SystemExit(__doc__)
    site = os.path.realpath(args[0])
    work = tempfile.mkdtemp(prefix="tq-phone-bench-")
    log = os.path.join(work, "requests.jsonl")
    server, url = serve(site, log)
    try:
        visit = first_visit(url, log)
        still = menu(url)
        music = music_start(url)
        played = autoplay(url, 60 if quick else 900)
    finally:
        server.kill()
        shutil.rmtree(work, ignore_errors=True)
    figures = {"first_visit": visit, "menu": still, "music_start_ms": music, "autoplay": played}
    if out_json:
        with open(out_json, "w") as f:
            json.dump(figures, f, indent=1)

    twice = sorted(p for p, (n, _) in visit["files"].items() if n > 1)
    rows = [
        ("the page's drawer", still["drawer"] or "-", "-"),
        ("menu, frame intervals", frames_cell(still["frames"]),
         "median within 1 ms of 16.7, <= 1% over 34 ms, none over 100 ms"),
        ("menu sitting still: renderer processes' CPU (not slowed)", f"{100 * still['idle_cpu']:.0f}% of a core", "< 5%"),
        ("menu sitting still: GPU process's CPU (not slowed)", f"{100 * still['idle_gpu_process_cpu']:.0f}% of a core",
         "-"),
        (f"real-time autoplay ({played['game_s']:.0f} s{', --quick' if quick else ''}), frame intervals",
         frames_cell(played["frames"]), "as the menu"),
        ("Level 1's first frame", "-" if played["level1_first_ms"] is None else f"{played['level1_first_ms']:.0f} ms",
         "<= 100 ms"),
        ("the music playing after the first tap on Boot", f"{music:.0f} ms", "<= 500 ms"),
        ("first visit on slow 4G: requests, bytes on the wire",
         f"{visit['requests']} requests, {visit['bytes'] / 1024:.0f} KB"
         + (f"; fetched more than once: {', '.join(twice)}" if twice else "; each file once")
         + (f" (and {visit['not_modified']} answered 304, no body)" if visit["not_modified"] else ""),
         "each file once, <= 500 KB"),
        ("first visit on slow 4G: first paint (splash), Boot drawn",
         f"{visit['splash_ms'] or 0:.0f} ms, {visit['boot_ms']:.0f} ms", "<= 1 s, <= 6 s"),
    ]
    print(f"Phone profile: {PHONE['width']}x{PHONE['height']} at DPR {PHONE['deviceScaleFactor']}, "
          f"CPU slowed {CPU_SLOWDOWN}x, slow 4G for the first visit\n")
    print("| measure | result | goal |\n|---|---|---|")
    for name, cell, goal in rows:
        print(f"| {name} | {cell} | {goal} |")
    print("\n| file (first visit) | requests | KB on the wire |\n|---|---|---|")
    for path, (n, b) in sorted(visit["files"].items()):
        print(f"| {path} | {n} | {b / 1024:.1f} |")


if __name__ == "__main__":
    main()
