#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
"""The page in a real browser: Debian's Chromium, headless, driven through
chromedriver, with the site served on 127.0.0.1 by the test itself.

    browser_test.py WEB_BUILD_DIR NATIVE_HEADLESS [SCENARIO...]

Each scenario starts a fresh browser profile. Exits 77 (skipped) when no
browser build was configured in WEB_BUILD_DIR; a configured build without its
site is a failure.
"""
import base64
import gzip
import http.client
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

WEB = os.path.realpath(sys.argv[1])
NATIVE = os.path.realpath(sys.argv[2])
SITE = os.path.join(WEB, "site")
HERE = os.path.dirname(os.path.realpath(__file__))
SERVE = os.path.join(HERE, "..", "..", "web", "serve.py")
HOSTING = os.path.join(HERE, "..", "..", "web", "hosting")

if not os.path.exists(os.path.join(WEB, "CMakeCache.txt")):
    print(f"skipped: no browser build configured at {WEB} (scripts/web build makes it)")
    sys.exit(77)
if not os.path.exists(os.path.join(SITE, "index.html")):
    print(f"the browser build at {WEB} has no site: run scripts/web build", file=sys.stderr)
    sys.exit(1)

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)


class Server:
    """web/serve.py on a free port, over a copy of the site when asked."""

    def __init__(self, site=SITE, *extra):
        self.proc = subprocess.Popen([sys.executable, SERVE, site, "--port", "0", *extra],
                                     stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        check(self.url.startswith("http://127.0.0.1:"), "the server did not start")

    def stop(self):
        self.proc.kill()
        self.proc.wait()

class Nginx:
    """Debian's nginx in the foreground on a free port of 127.0.0.1, serving the
    site with the shipped web/hosting/tapquest-site.conf; its prefix, pid, logs
    and temporary files in a folder of the browser build."""

    LOG = "$request_uri $status $bytes_sent"

    def __init__(self, site=SITE):
        self.dir = tempfile.mkdtemp(prefix="nginx-", dir=WEB)
        for attempt in range(5):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            self.url = f"http://127.0.0.1:{port}/"
            conf = os.path.join(self.dir, "nginx.conf")
            d = self.dir
            # As root, nginx's workers would drop to "nobody", who may not read the build folder.
            user = f"user {pwd.getpwuid(os.getuid()).pw_name};" if os.getuid() == 0 else ""
            with open(conf, "w") as f:
                f.write(f"""{user}
daemon off;
worker_processes 1;
pid {d}/nginx.pid;
error_log {d}/error.log warn;
events {{ worker_connections 64; }}
http {{
    log_format transfer '{self.LOG}';
    access_log {d}/access.log transfer;
    client_body_temp_path {d}/body;
    proxy_temp_path {d}/proxy;
    fastcgi_temp_path {d}/fastcgi;
    uwsgi_temp_path {d}/uwsgi;
    scgi_temp_path {d}/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {site};
        include {HOSTING}/tapquest-site.conf;
    }}
}}
""")
            self.proc = subprocess.Popen(["/usr/sbin/nginx", "-p", d, "-c", conf], stderr=subprocess.PIPE, text=True)
            end = time.time() + 10
            while time.time() < end and self.proc.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    return
                except OSError:
                    time.sleep(0.05)
            err = self.proc.stderr.read() if self.proc.poll() is not None else ""
            self.stop()
            if "Address already in use" not in err:  # the free port was taken meanwhile: another
                raise Failed(f"nginx did not start: {err}")
        raise Failed("nginx found no free port")

    def transfers(self):
        """[(path, status, bytes sent)] of every answer so far."""
        with open(os.path.join(self.dir, "access.log")) as f:
            return [(p, int(s), int(n)) for p, s, n in (line.split() for line in f)]

    def get(self, path):
        c = http.client.HTTPConnection("127.0.0.1", int(self.url.rsplit(":", 1)[1].strip("/")), timeout=10)
        c.request("GET", "/" + path, headers={"Accept-Encoding": "gzip"})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


class Browser:
    """`gpu`: the browser's GPU stack as it comes (in headless Chromium,
    WebGL through SwiftShader), not turned off."""

    def __init__(self, phone=False, size=(540, 960), args=(), lang=None, gpu=False):
        self.profile = tempfile.mkdtemp(prefix="tq-chromium-")
        o = webdriver.ChromeOptions()
        o.binary_location = "/usr/bin/chromium"
        for a in ["--headless=new", "--no-sandbox", *([] if gpu else ["--disable-gpu"]), "--disable-dev-shm-usage",
                  "--no-first-run", "--disable-extensions", f"--user-data-dir={self.profile}",
                  f"--window-size={size[0]},{size[1]}", "--autoplay-policy=no-user-gesture-required", *args]:
            o.add_argument(a)
        if lang:
            # The browser's language, as a player's would be: navigator.languages.
            o.add_argument(f"--lang={lang}")
            o.add_experimental_option("prefs", {"intl.accept_languages": lang})
        o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
        self.d.set_script_timeout(60)
        if phone:
            self.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
            self.d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.logs = []

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def wait(self, script, what, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            failure = self.js("return window.tapquestFailure")
            check(not failure, f"the page failed while waiting for {what}: {failure}")
            r = self.js(script)
            if r:
                return r
            time.sleep(0.03)
        raise Failed(f"timed out waiting for {what}")

    def open(self, url):
        self.d.get(url)
        self.wait("return window.tapquestReady !== undefined", "the first frame")

    def start_again(self, url):
        """The game closed (its tab, not kept for going back) and started anew in another tab."""
        old = self.d.current_window_handle
        self.d.switch_to.new_window("tab")
        new = self.d.current_window_handle
        self.d.switch_to.window(old)
        self.d.close()
        self.d.switch_to.window(new)
        self.open(url)

    def start_on_a_waiting_version(self, url, timeout=30.0):
        """Starts the game again, in a new tab each time, until no version of the
        site waits any more: the browser lets a waiting version take over only
        once it has counted the closed tab gone, which a start may come before."""
        end = time.time() + timeout
        while True:
            self.start_again(url)
            waiting = self.d.execute_async_script(
                "navigator.serviceWorker.getRegistration().then((r) => arguments[0](!!(r && r.waiting)))")
            if not waiting or time.time() > end:
                return
            time.sleep(0.5)

    def trace(self):
        return self.js("return window.tapquestTrace.slice()")

    def wait_scene(self, name, timeout=15.0):
        self.wait("return (window.tapquestTrace||[]).some(l => l.includes('\"ev\":\"scene_start\",\"name\":\"%s\"'))"
                  % name, f"scene {name}", timeout)

    def button(self, op, timeout=15.0):
        return self.wait("return window.tapquestGame && window.tapquestGame.buttonAt(%s)" % json.dumps(op),
                         f"a button for {op}", timeout)

    def click(self, op):
        """A real mouse click where the button bound to `op` is drawn."""
        at = self.button(op)
        canvas = self.d.find_element(By.ID, "game")
        r = canvas.rect
        ActionChains(self.d).move_to_element_with_offset(
            canvas, int(at["x"] - r["width"] / 2), int(at["y"] - r["height"] / 2)).click().perform()

    def touch(self, op):
        """A real touch tap (finger down, finger up) on the button bound to `op`."""
        at = self.button(op)
        r = self.js("const b = document.getElementById('game').getBoundingClientRect(); return [b.left, b.top]")
        point = {"x": r[0] + at["x"], "y": r[1] + at["y"]}
        self.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        self.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def errors(self):
        self.logs += self.d.get_log("browser")
        return [e["message"] for e in self.logs if e["level"] == "SEVERE"]

    def close(self):
        try:
            self.d.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


def native(*args):
    r = subprocess.run([NATIVE, *args], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"native run failed: {r.stderr}")
    return r.stdout.splitlines()


def untimed(lines, until_scene=None):
    """Trace lines without their clock (frame, t): what happened, in order,
    up to and including the start of `until_scene`."""
    out = []
    for line in lines:
        j = json.loads(line)
        j.pop("frame", None)
        j.pop("t", None)
        out.append(json.dumps(j))
        if until_scene and j.get("ev") == "scene_start" and j.get("name") == until_scene:
            break
    return out


def game_only(lines):
    """Without the ad network's calls and answers and the game's notes on them."""
    out = []
    for line in lines:
        j = json.loads(line)
        if j["ev"] in ("ad", "ad_event") or (j["ev"] == "log" and " ad" in j.get("text", "").lower()):
            continue
        out.append(line)
    return out


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"line {i + 1}:\n  page:   {x}\n  native: {y}"
    return f"lengths {len(a)} (page) and {len(b)} (native)"


# ---- scenarios ----------------------------------------------------------------

def win_level_one_by_clicks(b, server):
    """Real clicks from Boot through the menu to winning Level 1 and reaching Level 2."""
    b.open(server.url + "index.html?trace")
    for op in ["Home", "Level1", "Bomb"]:
        b.click(op)
    b.wait_scene("Level2", timeout=30)
    # A player is slower than --choose, which taps on the first frame a
    # button is there: the ad network's answers, which come in real
    # seconds, and the game's notes on them fall elsewhere among the
    # game's events. Everything else, in order, is the same.
    want = game_only(untimed(native("--choose", "Home", "--choose", "Level1", "--choose", "Bomb"), "Level2"))
    got = game_only(untimed(b.trace(), "Level2"))
    check(got == want, "the page's trace is not the native --choose trace: " + first_difference(got, want))
    check(not b.errors(), f"console errors: {b.errors()}")


def clicks_win_level_one(server):
    """Real clicks from Boot through the menu to winning Level 1 and reaching Level 2."""
    b = Browser()
    try:
        win_level_one_by_clicks(b, server)
    finally:
        b.close()


def keys_choose(server):
    """Real keys: Tab puts the page's keyboard focus on Play's mirrored button
    and the game's focus follows it, Enter presses it; 1 opens the first group;
    Enter closes the ad once it can be closed (its close button takes the
    game's focus); the arrows move the ring (drawn round the focused choice)
    and Enter chooses: Level 2."""
    b = Browser()
    try:
        b.open(server.url + "index.html?trace")

        def press(*k):
            for key in k:
                ActionChains(b.d).send_keys(key).perform()

        def taps():
            return [json.loads(l)["obj"] for l in b.trace() if '"ev":"tap"' in l]

        b.button("Home")
        press(Keys.TAB)
        b.wait("return window.tapquestGame.focus().index >= 0", "the game's focus on Play")
        press(Keys.ENTER)
        b.wait_scene("Menu")
        b.button("Level1")
        press("1")
        b.wait_scene("Level1")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"show_interstitial\"'))", "the interstitial")
        # Once its close button works, it takes the focus (the keys are in use).
        b.wait("const f = window.tapquestGame.focus(); return f.count === 1 && f.index === 0",
               "the ad's close button focused", timeout=10)
        b.js("document.activeElement && document.activeElement.blur()")
        press(Keys.ENTER)
        b.wait("return window.tapquestTrace.some(l => l.includes('\"interstitial_hidden\"'))", "the ad closed")
        bomb = b.button("Bomb")
        # Home, the gear, sound, Bomb, Drill.
        b.wait("const f = window.tapquestGame.focus(); return f.count === 5 && f.index === 3",
               "the first choice focused")
        press(Keys.ARROW_RIGHT)
        b.wait("return window.tapquestGame.focus().index === 4", "right, to Drill")
        # The keyboard's focus (a screen reader's) goes with the game's.
        b.wait("return document.activeElement && document.activeElement.textContent === 'Drill'",
               "the page's keyboard focus on Drill's mirrored button")
        press(Keys.ARROW_LEFT)
        b.wait("return window.tapquestGame.focus().index === 3", "left, back to Bomb")
        # The ring's bright band, left of Bomb's hit box (300 design px wide,
        # the band 10 to 18 design px outside it), in the canvas's pixels.
        ring = b.js("""
            const c = document.getElementById('game'), r = c.getBoundingClientRect();
            const k = c.width / r.width, s = Math.min(c.width / 1080, c.height / 1920);
            const x = Math.round(arguments[0].x * k - (150 + 14) * s), y = Math.round(arguments[0].y * k);
            return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data);""", bomb)
        check(ring[0] > 200 and ring[1] > 160 and ring[2] < 120, f"no focus ring left of Bomb: {ring}")
        check(taps() == ["playBtn", "btn1"], f"taps before the choice: {taps()}")
        b.js("document.activeElement && document.activeElement.blur()")
        press(Keys.ENTER)
        b.wait_scene("Level2", timeout=30)
        check(taps() == ["playBtn", "btn1", "btnBomb"], f"taps: {taps()}")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def touch_tap_on_a_phone(server):
    """A touch tap under phone emulation (390x844 at 3x) reaches the button
    under the finger. The page asks the browser to keep its storage once, at
    the first tap, not before."""
    b = Browser(phone=True)
    try:
        b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.tapquestPersistAsked = 0;
            if (navigator.storage) navigator.storage.persist = () => { window.tapquestPersistAsked++; return Promise.resolve(true); };"""})
        b.open(server.url + "index.html?trace")
        size = b.js("const c = document.getElementById('game'); return [c.width, c.height]")
        check(size == [1170, 2532], f"the canvas is not drawn at the device's pixel ratio: {size}")
        check(b.js("return window.tapquestPersistAsked") == 0, "storage was asked to persist before any tap")
        b.touch("Home")
        b.wait_scene("Menu")
        b.touch("Level1")
        b.wait_scene("Level1")
        asked = b.js("return window.tapquestPersistAsked")
        check(asked == 1, f"storage asked to persist {asked} times over two taps, not once")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def autoplay_then_progress_after_reload(server):
    """?autoplay&trace equals tapquest-headless --autoplay byte for byte; then,
    after a reload, the menu opens as the native game's does with that progress."""
    b = Browser()
    prefs = tempfile.mkdtemp(prefix="tq-prefs-")
    try:
        b.d.get(server.url + "index.html?autoplay&trace")
        b.wait("return window.tapquestExit !== undefined", "the end of the autoplay", 30)
        check(b.js("return window.tapquestExit") == 0, "the autoplay did not end well")
        got = b.trace()
        want = native("--autoplay")
        check(got == want, "the autoplay trace differs from native: " + first_difference(got, want))
        path = os.path.join(prefs, "prefs.json")
        native("--autoplay", "--prefs", path)
        b.open(server.url + "index.html?trace")
        want = untimed(native("--prefs", path, "--choose", "Home", "--seconds", "1.5"))
        b.click("Home")
        b.wait("return window.tapquestTrace.length >= %d" % len(want), "the menu's first second")
        got = untimed(b.trace())[:len(want)]
        check(got == want, "the menu after a reload is not the native one with the same progress: " +
              first_difference(got, want))
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()
        shutil.rmtree(prefs, ignore_errors=True)


# Fetches each of the site's files named in arguments[0] and answers
# [[name, the bytes' length or the failure]].
FETCH_ALL = """const names = arguments[0], done = arguments[1];
    Promise.all(names.map((n) => fetch(n).then((r) => r.ok ? r.arrayBuffer().then((b) => [n, b.byteLength])
                                                            : [n, "answered " + r.status],
                                             (e) => [n, String(e)]))).then(done);"""


def offline_after_one_visit(server):
    """A first visit downloads each file the game needs once, by the server's
    own log (the service worker keeps what the page downloaded; the browser's
    asking again for what it holds is answered 304, with no body), and none of
    the pictures only an install offer asks for (the manifest's PNG icons and
    screenshots, the apple-touch-icon); after it the game starts and plays
    with the server gone. Those pictures, asked for through the worker once,
    are fetched once and then served by it offline too."""
    server.stop()
    work = tempfile.mkdtemp(prefix="tq-visit-")
    log = os.path.join(work, "requests.jsonl")
    logged = Server(SITE, "--log", log)
    with open(os.path.join(SITE, "manifest.webmanifest")) as f:
        manifest = json.load(f)
    pictures = sorted({i["src"] for i in manifest["icons"] + manifest["screenshots"] if i["type"] == "image/png"}
                      | {"apple-touch-icon.png"})
    sizes = {name: os.path.getsize(os.path.join(SITE, name)) for name in pictures}

    def sent():
        counts = {}
        with open(log) as f:
            for line in f:
                r = json.loads(line)
                name = r["path"].split("?")[0].lstrip("/")
                check(r["status"] in (200, 304), f"{r['path']} answered {r['status']}")
                if r["status"] == 200:
                    counts[name] = counts.get(name, 0) + 1
        return counts

    b = Browser()
    try:
        b.open(logged.url + "index.html?trace")
        caches = b.d.execute_async_script(SETTLED)
        check(len(caches) == 1, f"the site was not kept in one cache: {caches}")
        got = sent()
        want = {name: 1 for name in os.listdir(SITE) if name not in pictures}
        check(got == want, "a first visit did not fetch each file the game needs once, and no other: " +
              ", ".join(f"{n} {got.get(n, 0)} times" for n in sorted(set(got) | set(want))
                        if got.get(n, 0) != want.get(n, 0)))
        # A second start, under the worker: the pictures asked for twice.
        b.open(logged.url + "index.html?trace")
        for _ in range(2):
            fetched = dict(b.d.execute_async_script(FETCH_ALL, pictures))
            check(fetched == sizes, f"the install offer's pictures did not come whole: {fetched}, not {sizes}")
        got = sent()
        check(all(got.get(n) == 1 for n in pictures),
              "the install offer's pictures were not fetched once and then kept: " +
              ", ".join(f"{n} {got.get(n, 0)} times" for n in pictures))
        logged.stop()
        b.open(logged.url + "index.html?trace")
        fetched = dict(b.d.execute_async_script(FETCH_ALL, pictures))
        check(fetched == sizes, f"the pictures once asked for are not served offline: {fetched}")
        b.click("Home")
        b.click("Level1")
        b.wait_scene("Level1")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()
        logged.stop()
        shutil.rmtree(work, ignore_errors=True)


# Listens to the page's music from the page's first script: the gain node a
# music plays through (the one a GainNode connects straight to the master,
# which goes to the speakers) is heard by an analyser too, and every sound
# started into it is noted, in the context's time: [when asked, when to
# start, offset into the sound, its duration, looped].
MUSIC_EAR = r"""
(() => {
  const ear = window.tqEar = { tap: null, heard: null, starts: [] };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (to, ...rest) {
    const ctx = this.context;
    if (to instanceof AudioDestinationNode) ctx.tqMaster = this;
    else if (this instanceof GainNode && to === ctx.tqMaster) {
      this.tqMusic = true;
      if (!ctx.tqEar) { ctx.tqEar = ctx.createAnalyser(); ctx.tqEar.fftSize = 2048; ear.analyser = ctx.tqEar; }
      connect.call(this, ctx.tqEar);
    } else if (this instanceof AudioBufferSourceNode && to.tqMusic) this.tqMusic = true;
    return connect.call(this, to, ...rest);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, offset = 0, ...rest) {
    if (this.tqMusic) ear.starts.push([this.context.currentTime, when, offset, this.buffer.duration, this.loop]);
    return start.call(this, when, offset, ...rest);
  };
  addEventListener("pointerdown", () => { if (ear.tap === null) ear.tap = performance.now(); }, { capture: true });
  const samples = new Float32Array(2048);
  (function listen() {
    if (ear.analyser) {
      ear.analyser.getFloatTimeDomainData(samples);
      if (samples.some((v) => Math.abs(v) > 1e-3)) { ear.heard = performance.now(); return; }
    }
    setTimeout(listen, 5);
  })();
})();
"""


def music_from_its_beginning(server):
    """The music starts with its beginning while the rest is still being made
    (on a phone with its CPU slowed 4x, the first tap on Boot): it is heard
    before the whole loop is started, its pieces follow each other sample on
    sample, and the whole loop takes over exactly where they end."""
    b = Browser(phone=True)
    try:
        b.d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
        b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": MUSIC_EAR})
        b.open(server.url + "index.html?trace")
        b.touch("Home")
        b.wait("return window.tqEar.heard !== null", "the music heard", 60)
        heard_while = b.js("return window.tqEar.starts.map((s) => s[4])")
        b.wait("return window.tqEar.starts.some((s) => s[4])", "the whole loop playing", 120)
        starts = b.js("return window.tqEar.starts")
        pieces = [s for s in starts if not s[4]]
        loops = [s for s in starts if s[4]]
        check(pieces and not any(heard_while), f"the music waited for its whole loop: {starts}")
        check(len(loops) == 1 and starts[-1] is loops[0], f"more than the one loop, or pieces after it: {starts}")
        # Each piece from the end of the one before, and the loop from the
        # end of the last, offset by what they played. One asked for too
        # late to follow on (a slow moment) starts as soon as it can: a
        # pause, never an overlap or a jump in the music.
        end, offset = None, 0.0
        for asked, when, off, duration, loop in starts:
            if end is not None:
                due = asked + 0.02 <= end
                check(abs(when - end) < 1e-6 if due else when >= end - 1e-6,
                      f"a sound off the end of the one before ({end}): {starts}")
            check(abs(off - (offset if loop else 0)) < 1e-6, f"the loop does not go on from {offset} s: {starts}")
            end, offset = when + duration, offset + duration
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def storage_unavailable(server):
    """With storage refused (private mode), the game plays and says once, in words, that progress is not kept."""
    b = Browser()
    try:
        b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            Object.defineProperty(window, 'localStorage', {
              get() { throw new DOMException('The operation is insecure.', 'SecurityError'); } });"""})
        b.open(server.url + "index.html?trace")
        text = b.wait("const n = document.getElementById('notice'); return !n.hidden && n.textContent", "the notice")
        check("progress will not be kept" in text.lower(), f"the notice does not say it: {text!r}")
        b.click("Home")
        b.click("Level1")
        b.wait_scene("Level1")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def recording_replays_natively(server):
    """?record: a session played with real clicks, saved from the page, replays
    in tapquest-headless into the page's own trace, line for line."""
    b = Browser()
    work = tempfile.mkdtemp(prefix="tq-record-")
    try:
        b.open(server.url + "index.html?record&trace")
        b.click("Home")
        b.click("Level1")
        b.wait_scene("Level1")
        time.sleep(0.5)
        b.js("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
        b.wait_scene("Menu")
        lines, trace = b.js("return [window.tapquestRecording.slice(), window.tapquestTrace.slice()]")
        check(b.js("return document.getElementById('save-recording') !== null"), "no control saves the recording")
        path = os.path.join(work, "session.jsonl")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        replayed = native("--replay", path)
        check(any('"name":"Level1"' in line for line in replayed), "the replay never reached Level 1")
        check(replayed == trace, "the native replay is not the page's trace: " + first_difference(trace, replayed))
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()
        shutil.rmtree(work, ignore_errors=True)


def tall_art_drawn_at_phone_density(server):
    """Pictures taller than the browser's raster limit (Levels 13 and 15 at 3x on a
    phone, at 2x on a tablet) are drawn, not left out: no black void in the game."""
    for size, ratio in [((390, 844), 3), ((820, 1180), 2)]:
        b = Browser(size=size)
        try:
            b.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": size[0], "height": size[1], "deviceScaleFactor": ratio, "mobile": True})
            for scene in ["Level13", "Level15"]:
                b.open(server.url + f"index.html?scene={scene}")
                # Inside the game's own area (the canvas's bars around it do
                # not count), on a coarse grid: the share of its commonest
                # colour. A backdrop left out leaves the screen's clear colour
                # over most of it for good; the level's opening curtain, as
                # dark, fades within its first second (later on a loaded
                # machine), so the share is looked at for a while.
                commonest = """
                    const c = document.getElementById('game');
                    const s = Math.min(c.width / 1080, c.height / 1920);
                    const w = 1080 * s, h = 1920 * s, x0 = (c.width - w) / 2, y0 = (c.height - h) / 2;
                    const g = document.createElement('canvas');
                    g.width = 108; g.height = 192;
                    g.getContext('2d').drawImage(c, x0, y0, w, h, 0, 0, 108, 192);
                    const px = g.getContext('2d').getImageData(0, 0, 108, 192).data;
                    const counts = new Map();
                    for (let i = 0; i < px.length; i += 4) {
                      const k = (px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | px[i + 2] >> 4;
                      counts.set(k, (counts.get(k) || 0) + 1);
                    }
                    return Math.max(...counts.values()) / (108 * 192);"""
                end = time.time() + 20
                while True:
                    time.sleep(0.5)
                    share = b.js(commonest)
                    if share < 0.6 or time.time() > end:
                        break
                print(f"  {scene} at {size[0]}x{size[1]}@{ratio}: commonest colour {100 * share:.0f}%")
                check(share < 0.6, f"{scene} at {size[0]}x{size[1]}@{ratio}: one colour covers {100 * share:.0f}% "
                                   "of the game (a picture left undrawn)")
            check(not b.errors(), f"console errors: {b.errors()}")
        finally:
            b.close()


def two_tabs_keep_progress(server):
    """Two tabs of one browser on one origin: whatever order they write in,
    the stored progress never goes down and no write is lost, and a tab that
    stays open sees the other's progress when its menu opens."""
    b = Browser()
    stored = "return JSON.parse(localStorage.getItem('tapquest.prefs') || '{}')"
    press_m = "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'm'}))"
    try:
        b.open(server.url + "index.html?trace")
        tab_b = b.d.current_window_handle
        # Tab A wins every group while tab B stays open on its first screen.
        b.d.switch_to.new_window("tab")
        tab_a = b.d.current_window_handle
        b.d.get(server.url + "index.html?autoplay&trace")
        b.wait("return window.tapquestExit !== undefined", "the end of the autoplay in tab A", 30)
        check(b.js(stored).get("HighScore") == 12, f"tab A did not store its progress: {b.js(stored)}")
        # Tab B, which read the store before tab A won, opens its menu: every
        # group tab A won is open.
        b.d.switch_to.window(tab_b)
        b.click("Home")
        b.wait_scene("Menu")
        b.button("Level4", timeout=3)
        # Tab B writes another key.
        b.js(press_m)
        b.wait(stored + ".Muted === 1", "tab B's Muted")
        check(b.js(stored).get("HighScore") == 12, f"tab B's write lost tab A's progress: {b.js(stored)}")
        # A write tab B has not heard of (its own storage event never comes to
        # it), then tab B wins Level 1, whose score is below the stored one.
        b.js("localStorage.setItem('tapquest.prefs', JSON.stringify({HighScore: 12, Muted: 1, Other: 3}))")
        b.js("window.tapquestTrace.length = 0")
        for op in ["Level1", "Bomb"]:
            b.click(op)
        b.wait_scene("Level2", timeout=30)
        b.js(press_m)
        b.wait(stored + ".Muted === 0", "tab B's second Muted")
        # GamePassed, heard from tab A's win of the last level, is progress:
        # tab B keeps it, as it keeps HighScore.
        check(b.js(stored) == {"GamePassed": 1, "HighScore": 12, "Muted": 0, "Other": 3},
              f"tab B's writes lost what was stored: {b.js(stored)}")
        # The newest write of a key wins in the other tab too: tab A mutes.
        b.d.switch_to.window(tab_a)
        b.js(press_m)
        b.wait(stored + ".Muted === 1", "tab A's Muted")
        check(b.js(stored) == {"GamePassed": 1, "HighScore": 12, "Muted": 1, "Other": 3},
              f"tab A's write lost what tab B stored: {b.js(stored)}")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def hosted_by_nginx(server):
    """The documented nginx configuration (web/hosting/tapquest-site.conf):
    every file with its type, gzip and no-cache; headless Chromium installs
    the game from it, plays Level 1, and plays it again after a reload with
    the server gone. Prints the first visit's transfer size."""
    server.stop()
    check_example_config()
    types = {"index.html": "text/html", "page.js": "text/javascript", "view.js": "text/javascript",
             "view_gl.js": "text/javascript", "a11y.js": "text/javascript",
             "page.css": "text/css", "sw.js": "text/javascript", "tapquest-core.js": "text/javascript",
             "tapquest-core.wasm": "application/wasm", "tapquest-core.data": "application/octet-stream",
             "build.json": "application/json", "manifest.webmanifest": "application/manifest+json",
             "icon.svg": "image/svg+xml", "icon-192.png": "image/png", "icon-512.png": "image/png",
             "icon-maskable-512.png": "image/png", "apple-touch-icon.png": "image/png",
             "screenshot-title.png": "image/png", "screenshot-menu.png": "image/png"}
    check(sorted(types) == sorted(os.listdir(SITE)), f"the site holds other files than these: {sorted(os.listdir(SITE))}")
    n = Nginx()
    b = None
    try:
        for name, kind in types.items():
            r, body = n.get(name)
            check(r.status == 200, f"{name}: {r.status}")
            check(r.getheader("Content-Type", "").split(";")[0] == kind, f"{name}: {r.getheader('Content-Type')}")
            # PNGs are compressed already.
            gzipped = r.getheader("Content-Encoding") == "gzip"
            check(gzipped != (kind == "image/png"), f"{name}: Content-Encoding {r.getheader('Content-Encoding')}")
            check(r.getheader("Cache-Control") == "no-cache", f"{name}: Cache-Control {r.getheader('Cache-Control')}")
            with open(os.path.join(SITE, name), "rb") as f:
                check((gzip.decompress(body) if gzipped else body) == f.read(), f"{name} arrives changed")
        r, _ = n.get(".hidden")
        check(r.status == 404, "a dot file is served")
        before = len(n.transfers())

        b = Browser()
        b.open(n.url + "index.html?trace")
        b.d.execute_async_script("const done = arguments[0]; navigator.serviceWorker.ready.then(() => done(true));")
        visit = n.transfers()[before:]
        sent = sum(size for _, _, size in visit)
        files = sum(os.path.getsize(os.path.join(SITE, f)) for f in types)
        print(f"first visit through nginx (gzip): {sent} bytes in {len(visit)} answers; the site's files: {files} bytes")
        for op in ["Home", "Level1", "Bomb"]:
            b.click(op)
        b.wait_scene("Level2", timeout=30)

        n.stop()
        b.open(n.url + "index.html?trace")
        for op in ["Home", "Level1", "Bomb"]:
            b.click(op)
        b.wait_scene("Level2", timeout=30)
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        if b:
            b.close()
        n.stop()
        shutil.rmtree(n.dir, ignore_errors=True)


def check_example_config():
    """web/hosting/nginx.conf, the whole example, passes nginx -t (with a
    certificate made here and the snippet where the example looks for it)."""
    d = tempfile.mkdtemp(prefix="nginx-example-", dir=WEB)
    try:
        r = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                            "/CN=games.example.org", "-keyout", f"{d}/key.pem", "-out", f"{d}/cert.pem"],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"openssl: {r.stderr}")
        with open(os.path.join(HOSTING, "nginx.conf")) as f:
            site = f.read()
        site = (site.replace("/etc/letsencrypt/live/games.example.org/fullchain.pem", f"{d}/cert.pem")
                    .replace("/etc/letsencrypt/live/games.example.org/privkey.pem", f"{d}/key.pem")
                    .replace("/etc/nginx/snippets/tapquest-site.conf", os.path.join(HOSTING, "tapquest-site.conf")))
        with open(f"{d}/site.conf", "w") as f:
            f.write(site)
        with open(f"{d}/nginx.conf", "w") as f:
            f.write(f"pid {d}/nginx.pid;\nerror_log {d}/error.log;\nevents {{}}\n"
                    f"http {{ access_log off; include {d}/site.conf; }}\n")
        r = subprocess.run(["/usr/sbin/nginx", "-t", "-p", d, "-c", f"{d}/nginx.conf"], capture_output=True, text=True)
        check(r.returncode == 0, f"web/hosting/nginx.conf: {r.stderr}")
    finally:
        shutil.rmtree(d, ignore_errors=True)


class SiteCopy:
    """A copy of the site, served, whose files a test can cut, remove and put back."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tq-site-")
        self.site = os.path.join(self.root, "site")
        shutil.copytree(SITE, self.site)
        self.server = Server(self.site)
        self.url = self.server.url

    def cut(self, name):
        truncate(os.path.join(self.site, name))

    def remove(self, name):
        os.remove(os.path.join(self.site, name))

    def restore(self, name):
        shutil.copyfile(os.path.join(SITE, name), os.path.join(self.site, name))

    def close(self):
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)


SETTLED = """const done = arguments[0];
    (async () => {
      // The page has registered its worker (on a first visit, once the game
      // has started and handed over its files) or failed.
      for (let i = 0; i < 800 && !window.tapquestWorkerAsked && !window.tapquestFailure; i++)
        await new Promise((ok) => setTimeout(ok, 25));
      // The service worker's install, if any, has ended (kept or failed):
      // the update it would wait for is asked for at once.
      for (let i = 0; i < 400; i++) {
        const r = await navigator.serviceWorker.getRegistration();
        if (r && i === 0) await r.update().catch(() => {});
        if (r ? !r.installing && !r.waiting && (r.active ? r.active.state === "activated" : i > 20) : i > 20) break;
        await new Promise((ok) => setTimeout(ok, 25));
      }
      done(await caches.keys());
    })();"""


# The site's worker asked to look for a new version; answers once one is
# kept and waiting (or after 20 s): {waiting, controlled by the old one, caches}.
FIND_UPDATE = """const done = arguments[0];
    (async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update().catch(() => {});
      for (let i = 0; i < 800 && !(r.waiting && r.waiting.state === "installed"); i++)
        await new Promise((ok) => setTimeout(ok, 25));
      done({waiting: !!r.waiting, old: navigator.serviceWorker.controller === r.active && !!r.active,
            caches: await caches.keys()});
    })();"""


def new_version(copy):
    """The served copy of the site becomes another version (another cache name)."""
    sw = os.path.join(copy.site, "sw.js")
    with open(sw) as f:
        text = f.read()
    with open(sw, "w") as f:
        f.write(text.replace('const CACHE = "tapquest-', 'const CACHE = "tapquest-next-'))


def message(b):
    """The failure or notice the page shows, or ''."""
    return b.js("""for (const id of ['failure', 'notice']) {
                     const e = document.getElementById(id);
                     if (e && !e.hidden && e.textContent) return e.textContent; }
                   return '';""")


def served_compressed(server):
    """web/serve.py sends each file as a host does: Brotli to a browser that
    takes it, else gzip, PNGs as they are; what arrives unpacks to the file,
    and asking again with the ETag of that encoding gets a 304."""
    import brotli
    port = int(server.url.rsplit(":", 1)[1].strip("/"))

    def get(name, accept, etag=None):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        headers = {"Accept-Encoding": accept}
        if etag:
            headers["If-None-Match"] = etag
        c.request("GET", "/" + name, headers=headers)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    unpack = {"br": brotli.decompress, "gzip": gzip.decompress, None: lambda b: b}
    cases = [  # file, Accept-Encoding, the encoding sent
        ("tapquest-core.wasm", "gzip, deflate, br", "br"),
        ("tapquest-core.data", "br", "br"),
        ("index.html", "gzip, deflate", "gzip"),
        ("page.js", "br;q=0, gzip", "gzip"),
        ("build.json", "", None),
        ("icon-192.png", "gzip, br", None),
    ]
    sizes = {}
    for name, accept, want in cases:
        r, body = get(name, accept)
        sent = r.getheader("Content-Encoding")
        check(r.status == 200 and sent == want, f"{name} asked with '{accept}': {r.status}, Content-Encoding {sent}")
        with open(os.path.join(SITE, name), "rb") as f:
            check(unpack[sent](body) == f.read(), f"{name} ({sent}) arrives changed")
        check(r.getheader("Vary") == "Accept-Encoding", f"{name}: Vary {r.getheader('Vary')}")
        r2, _ = get(name, accept, r.getheader("ETag"))
        check(r2.status == 304, f"{name} asked again with its ETag: {r2.status}")
        sizes[name] = len(body)
    _, gz = get("tapquest-core.wasm", "gzip")
    print(f"  the module on the wire: {sizes['tapquest-core.wasm']} bytes in Brotli, {len(gz)} in gzip")
    check(sizes["tapquest-core.wasm"] < len(gz), "Brotli sent more than gzip")


def cut_module_is_never_kept(server):
    """A service worker installing while the server cuts the module keeps
    nothing; once the server serves it whole, a reload starts the game (no
    site data cleared), and it then plays offline."""
    copy = SiteCopy()
    b = Browser()
    try:
        copy.cut("tapquest-core.wasm")
        b.d.get(copy.url + "index.html")
        end = time.time() + 10
        while time.time() < end and not b.js("return window.tapquestFailure"):
            time.sleep(0.03)
        text = message(b)
        check("tapquest-core.wasm" in text, f"no message naming the cut module: {text!r}")
        caches = b.d.execute_async_script(SETTLED)
        check(caches == [], f"a cache was kept from a cut download: {caches}")
        copy.restore("tapquest-core.wasm")
        b.open(copy.url + "index.html?trace")
        caches = b.d.execute_async_script(SETTLED)
        check(len(caches) == 1, f"the whole version was not kept: {caches}")
        # A kept copy damaged since (the browser's own storage): fetched again
        # from the network, and kept whole.
        size = b.d.execute_async_script("""const done = arguments[1];
            caches.open(arguments[0]).then(async (c) => {
              await c.put('tapquest-core.wasm', new Response('damaged'));
              done((await (await c.match('tapquest-core.wasm')).arrayBuffer()).byteLength); });""", caches[0])
        check(size == 7, "the kept copy could not be damaged for the test")
        b.open(copy.url + "index.html?trace")
        size = b.d.execute_async_script("""const done = arguments[1];
            caches.open(arguments[0]).then(async (c) =>
              done((await (await c.match('tapquest-core.wasm')).arrayBuffer()).byteLength));""", caches[0])
        check(size == os.path.getsize(os.path.join(SITE, "tapquest-core.wasm")), f"the damaged copy was kept: {size}")
        copy.server.stop()
        b.open(copy.url + "index.html?trace")
        b.click("Home")
        b.wait_scene("Menu")
    finally:
        b.close()
        copy.close()


def damaged_update_keeps_the_old_version(server):
    """A new version whose module the server cuts is not installed: the game
    plays on the kept version, says why it is not kept, and takes the new
    version once it is served whole. The page itself cut on the server after
    a visit: the kept page starts."""
    copy = SiteCopy()
    b = Browser()
    try:
        b.open(copy.url + "index.html")
        old = b.d.execute_async_script(SETTLED)
        check(len(old) == 1, f"the first version was not kept: {old}")
        # A new version: another cache name, and its module cut.
        new_version(copy)
        copy.cut("tapquest-core.wasm")
        b.open(copy.url + "index.html?trace")
        caches = b.d.execute_async_script(SETTLED)
        check(caches == old, f"the kept version was replaced by a damaged one: {caches}")
        said = b.wait("const n = document.getElementById('notice'); return !n.hidden && n.textContent",
                      "the notice that the new version is not kept")
        check("tapquest-core.wasm" in said, f"the notice does not name the damaged file: {said!r}")
        b.click("Home")
        b.wait_scene("Menu")
        copy.restore("tapquest-core.wasm")
        b.open(copy.url + "index.html")
        found = b.d.execute_async_script(FIND_UPDATE)
        check(found["waiting"], f"the whole new version was not kept: {found}")
        b.start_on_a_waiting_version(copy.url + "index.html")  # the game closed: the next start takes it
        caches = b.d.execute_async_script(SETTLED)
        check(len(caches) == 1 and caches[0].startswith("tapquest-next-"), f"the new version was not taken: {caches}")
        copy.cut("index.html")
        b.open(copy.url + "index.html?trace")
        b.click("Home")
        b.wait_scene("Menu")
        check(not [e for e in b.errors() if "tapquest-core.wasm" not in e], f"console errors: {b.errors()}")
    finally:
        b.close()
        copy.close()


def update_waits_for_the_next_start(server):
    """A new version found while the game is open is kept and waits: the open
    game, and a second one opened meanwhile, play on the old version's worker
    and files. The next start with no other page open uses the new version,
    and the old version's files are gone."""
    copy = SiteCopy()
    b = Browser()
    try:
        b.open(copy.url + "index.html?trace")
        old = b.d.execute_async_script(SETTLED)
        check(len(old) == 1, f"the first version was not kept: {old}")
        b.open(copy.url + "index.html?trace")  # a start under the worker
        new_version(copy)
        found = b.d.execute_async_script(FIND_UPDATE)
        check(found["waiting"] and found["old"], f"the new version took over the open game: {found}")
        check(old[0] in found["caches"], f"the open game's files were removed: {found}")
        b.click("Home")
        b.wait_scene("Menu")
        first = b.d.current_window_handle
        b.d.switch_to.new_window("tab")
        b.open(copy.url + "index.html?trace")
        b.click("Home")
        b.wait_scene("Menu")
        second = b.js("""return navigator.serviceWorker.getRegistration().then(async (r) =>
                           ({waiting: !!r.waiting, old: navigator.serviceWorker.controller === r.active,
                             caches: await caches.keys()}))""")
        check(second["waiting"] and second["old"] and old[0] in second["caches"],
              f"a game opened beside an open one did not keep to its version: {second}")
        # Every game closed, the next start uses the new version.
        b.d.close()
        b.d.switch_to.window(first)
        b.start_on_a_waiting_version(copy.url + "index.html?trace")
        caches = b.d.execute_async_script(SETTLED)
        check(len(caches) == 1 and caches[0].startswith("tapquest-next-"), f"the next start kept the old version: {caches}")
        check(b.js("return navigator.serviceWorker.controller !== null"), "the new version does not serve the page")
        b.click("Home")
        b.wait_scene("Menu")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()
        copy.close()


# What the page needs to play; the others (the manifest, its icon, the
# service worker) only to be installed and kept offline.
NEEDED = ["page.js", "view.js", "view_gl.js", "a11y.js", "page.css", "build.json", "tapquest-core.js", "tapquest-core.wasm",
          "tapquest-core.data"]
KEPT = ["manifest.webmanifest", "icon.svg", "sw.js"]
# Asked for only by a browser offering to install the game: kept when first asked for.
ASKED_FOR = ["icon-192.png", "icon-512.png", "icon-maskable-512.png", "apple-touch-icon.png",
             "screenshot-title.png", "screenshot-menu.png"]


def broken_downloads(server):
    """Every file of the site, cut or missing on a first visit: a message every
    time, naming it; when the page needs it, no game behind the message. A
    picture only an install offer asks for, cut, spoils nothing: the game is
    kept and plays, and the cut copy, asked for through the worker, is not
    kept."""
    # One browser: each copy is served on a port of its own, so each visit is
    # a first visit to its own origin.
    b = Browser()
    try:
        for name in ASKED_FOR:
            copy = SiteCopy()
            try:
                copy.cut(name)
                b.open(copy.url + "index.html")
                caches = b.d.execute_async_script(SETTLED)
                check(len(caches) == 1 and not message(b), f"{name} cut: the game was not kept: {caches}, {message(b)!r}")
                b.open(copy.url + "index.html")
                got = b.d.execute_async_script("""const done = arguments[1];
                    fetch(arguments[0]).then((r) => r.arrayBuffer()).then(async (bytes) =>
                      done([bytes.byteLength, !!(await caches.match(arguments[0]))]));""", name)
                check(got[0] < os.path.getsize(os.path.join(SITE, name)) and not got[1],
                      f"{name} cut: the cut copy was kept ({got})")
                check(not b.errors(), f"{name} cut: console errors: {b.errors()}")
            finally:
                copy.close()
        for name in NEEDED + KEPT:
            for how in ["cut", "missing"]:
                copy = SiteCopy()
                try:
                    copy.cut(name) if how == "cut" else copy.remove(name)
                    b.d.get(copy.url + "index.html")
                    end = time.time() + 10
                    text = ""
                    while time.time() < end and not text:
                        text = message(b)
                        time.sleep(0.03)
                    print(f"  {name} {how}: {text!r}")
                    check(text.startswith("Tapquest") and name in text, f"{name} {how}: no message naming it: {text!r}")
                    if name in NEEDED:
                        # The worker's notice that it cannot keep the site may come first.
                        end = time.time() + 20
                        while time.time() < end and b.js("return window.tapquestFailure") is None:
                            time.sleep(0.03)
                        check(b.js("return window.tapquestFailure") is not None, f"{name} {how}: not a failure")
                        check(name in b.js("return window.tapquestFailure") + message(b),
                              f"{name} {how}: the failure does not name it: {message(b)!r}")
                        time.sleep(0.3)
                        check(b.js("return window.tapquestReady") is None, f"{name} {how}: a game was started anyway")
                finally:
                    copy.close()
    finally:
        b.close()


def storage_full_keeps_the_win(server):
    """With the page's storage full, Level 5 won keeps its win for the
    session (the menu opens group 2), the canvas shows the notice, and once
    there is room the next change stores the win and the notice goes."""
    b = Browser()
    stored = "return JSON.parse(localStorage.getItem('tapquest.prefs') || '{}')"
    # The notice's plate along the top edge, on the canvas itself.
    notice = """const c = document.getElementById('game');
        const w = Math.min(c.width, c.height * 9 / 16), h = Math.min(c.height, c.width * 16 / 9);
        const x = (c.width - w) / 2 + w * 0.03, y = (c.height - h) / 2 + h * 0.008;
        const [r, g, bl] = c.getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data;
        return r > 140 && g < 100 && bl < 90"""
    try:
        b.open(server.url + "index.html?trace&scene=Level5")
        check(not b.js(notice), "a notice before anything was stored")
        # Fill the origin's storage to the last character.
        b.js("""let n = 0;
            for (let size = 1 << 22; size >= 1; size >>= 1) {
              for (;;) { try { localStorage.setItem('fill' + n, 'x'.repeat(size)); n++; } catch (e) { break; } }
            }""")
        b.click("Apple")
        b.wait_scene("Level6", timeout=30)
        check(any('"key":"HighScore","value":4' in l for l in b.trace()), "the win was not written")
        # Level 6's full-screen ad comes 3 s in and stays 3 s, over the
        # notice: a loaded machine first looks after it came.
        b.wait("return (() => { " + notice + " })()", "the notice on the canvas", 30)
        b.click("Home")
        b.wait_scene("Menu")
        b.button("Level2", timeout=30)
        b.js("Object.keys(localStorage).filter(k => k.startsWith('fill')).forEach(k => localStorage.removeItem(k))")
        b.js("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'm'}))")
        b.wait(stored + ".HighScore === 4", "the win stored once there is room")
        b.wait("return !(() => { " + notice + " })()", "the notice to go", 30)
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def idle_page_draws_nothing(server):
    """Sitting on the menu, the page draws no frame for 5 s while its frame
    loop and the game go on; a level's countdown still shows its choice
    panel, drawn, on time."""
    b = Browser()
    try:
        b.open(server.url + "index.html?trace&stats")
        b.click("Home")
        b.wait_scene("Menu")
        # The menu's opening moves are over once a second passes with no frame drawn.
        count = "return [window.tapquestDraws, window.tapquestFrameStats.length]"
        end = time.time() + 30
        draws, frames = b.js(count)
        while time.time() < end:
            time.sleep(1)
            now, frames = b.js(count)
            if now == draws:
                break
            draws = now
        time.sleep(5)
        draws2, frames2 = b.js(count)
        check(draws2 == draws, f"{draws2 - draws} frames drawn in 5 s on a still menu")
        check(frames2 - frames > 30, f"only {frames2 - frames} frames in 5 s: the frame loop stalled")
        # The countdown: the panel appears on the frame the core says, and is drawn.
        b.click("Level1")
        b.wait_scene("Level1")
        b.js("const c = document.getElementById('game');"
             "window.tqBefore = c.getContext('2d').getImageData(0, 0, c.width, c.height);")
        check(not b.js("return window.tapquestGame.buttonAt('Bomb')"), "the panel is there at the level's start")
        at = b.button("Bomb")
        changed = b.wait("""
            const c = document.getElementById('game'), r = c.getBoundingClientRect();
            const x = Math.round(arguments[0] * c.width / r.width), y = Math.round(arguments[1] * c.height / r.height);
            const now = c.getContext('2d').getImageData(x - 2, y - 2, 5, 5).data;
            let differ = 0;
            for (let j = 0; j < 5; j++) for (let i = 0; i < 5; i++) {
              const o = ((y - 2 + j) * c.width + (x - 2 + i)) * 4;
              for (let k = 0; k < 3; k++) if (Math.abs(now[(j * 5 + i) * 4 + k] - window.tqBefore.data[o + k]) > 8) differ++;
            }
            return differ;""".replace("arguments[0]", str(at["x"])).replace("arguments[1]", str(at["y"])),
                         "the choice panel drawn where the core shows its button", 10)
        check(changed > 0, "the choice panel is not drawn where the core shows its button")
        # What happened is what the native game does with the same taps.
        want = game_only(untimed(native("--choose", "Home", "--choose", "Level1", "--seconds", "8"), None))
        got = game_only(untimed(b.trace()))[:len(want)]
        check(got[:len(want)] == want[:len(got)], "the page's trace is not the native one: " +
              first_difference(got, want))
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def art_made_ahead_of_each_scene(server):
    """On a phone (390x844 at 3x), the art of the scene that comes next is
    made while the one before plays: the first three frames of Level 1 (from
    the menu) and of Level 2 (from winning Level 1) make no raster themselves
    and miss no picture."""
    b = Browser(phone=True)
    made = "return window.tapquestRasters"
    try:
        b.open(server.url + "index.html?trace")
        b.touch("Home")
        b.wait_scene("Menu")
        for op, scene in [("Level1", "Level1"), ("Bomb", "Level2")]:
            b.wait(made + ".ready", f"the art of the scenes after this one made ahead ({scene} next)", 60)
            was = b.js(made)
            b.touch(op)
            b.wait_scene(scene, timeout=30)
            start = b.wait(f"const s = window.tapquestRasters.start; return s.scene > {was['start']['scene']} && "
                           "s.frames >= 3 && s", f"{scene}'s first three frames drawn")
            print(f"  {scene}: {b.js(made)['ahead'] - was['ahead']} rasters made ahead meanwhile; "
                  f"its first frames: {start}")
            check(start["onDemand"] == 0, f"{scene}'s first frames made {start['onDemand']} rasters themselves")
            check(start["missing"] == 0, f"{scene}'s first frames missed a picture")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def truncate(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) // 2)


def png_size(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def png_pixels(data):
    """A PNG's (width, height, rows of (r, g, b)): 8-bit RGB or RGBA, not interlaced."""
    import zlib
    w, h = png_size(data)
    depth, colour, interlace = data[24], data[25], data[28]
    check(depth == 8 and colour in (2, 6) and interlace == 0, f"an unexpected PNG: {depth}, {colour}, {interlace}")
    at, idat = 8, b""
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            idat += data[at + 8:at + 8 + n]
        at += 12 + n
    raw, bpp = zlib.decompress(idat), 3 if colour == 2 else 4
    stride, rows, prev = w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def screenshot(b, width, height, across=120):
    """The screen as Chromium shows it, shrunk to about `across` pixels wide."""
    import base64
    shot = b.d.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": across / width}})
    return png_pixels(base64.b64decode(shot["data"]))


def dark(p):
    return max(p) < 40


def black_bands(rows):
    """Rows and columns wholly near-black (bars, or the clear colour), counted
    in from each edge: (top, bottom, left, right), and their share of the screen."""
    h, w = len(rows), len(rows[0])
    def run(lines):
        n = 0
        for line in lines:
            if sum(map(dark, line)) < 0.95 * len(line):
                break
            n += 1
        return n
    cols = [[rows[y][x] for y in range(h)] for x in range(w)]
    top, bottom, left, right = run(rows), run(rows[::-1]), run(cols), run(cols[::-1])
    covered = (w * (top + bottom) + h * (left + right) - (top + bottom) * (left + right))
    return (top, bottom, left, right), min(1.0, covered / (w * h))


def wide_world(scene):
    """Whether a scene's world is wider than the screen (a backdrop the camera
    pans along, over one and a half design widths): a landscape screen's sides
    show more of it, not the backdrop's edge."""
    with open(os.path.join(HERE, "..", "..", "assets", "scenes", scene + ".json")) as f:
        objects = json.load(f)["objects"]
    return any(o.get("art") and o.get("size", [0])[0] > 1.5 * 1080 for o in objects)


def uneven_side_rows(rows, tolerance=8):
    """Rows whose outer eighths (a landscape screen's sides, past any
    backdrop's drawn edge) are not of one colour across: a copy of the scene
    shows there, the backdrop's edge continued does not."""
    w, n = len(rows[0]), 0
    for row in rows:
        for side in (row[:w // 8], row[w - w // 8:]):
            if any(abs(a - b) > tolerance for p in side for a, b in zip(p, side[0])):
                n += 1
                break
    return n


def emulate(b, width, height, ratio, touch, landscape=False):
    b.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch,
        "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                              "angle": 90 if landscape else 0}})
    b.d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})


def settled(b, width, height):
    """Waits until the canvas has the size asked and a frame drawn whole on it."""
    b.wait("const c = document.getElementById('game'); return c.clientWidth === %d && c.clientHeight === %d"
           % (width, height), f"the canvas at {width}x{height}")
    time.sleep(0.3)
    b.wait("return window.tapquestGame && window.tapquestGame.state().drawn", "a frame drawn whole", 20)


SCREENS = [  # name, CSS size, pixel ratio, touch
    ("phone 390x844@3", 390, 844, 3, True), ("phone 412x915@2.625", 412, 915, 2.625, True), ("tall phone 360x840@3", 360, 840, 3, True),
    ("tablet 820x1180@2", 820, 1180, 2, True), ("tablet 768x1024@2", 768, 1024, 2, True),
    ("tablet landscape 1024x768@2", 1024, 768, 2, True), ("desktop 1366x768@1", 1366, 768, 1, False),
]
SCENES = ["Boot", "Menu"] + [f"Level{n}" for n in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16)] + ["End"]


def fills_every_screen(server):
    """Every scene on phones and tablets of several shapes (9:19.5 to 9:21, and
    3:4) and pixel ratios, in portrait and landscape (a tablet's and a
    desktop's): the scene reaches every edge of the screenshot, with no black
    band; at a landscape screen's sides the backdrop's edge continues, with no
    copy of the scene (each row of one colour there, where the scene's world
    is no wider than the screen)."""
    b = Browser(size=(1366, 1180))
    faults, shares = [], {}
    try:
        # A full-screen ad is dark by design: a level is opened again before
        # its first one shows (when its choices do, a few seconds in).
        ad_up = ("const t = window.tapquestTrace.join('\\n');"
                 "return (t.match(/_displayed/g) || []).length > (t.match(/_hidden/g) || []).length"
                 " || t.includes('\"obj\":\"btnPanel\"')")
        for scene in SCENES:
            emulate(b, *SCREENS[0][1:])
            b.open(server.url + f"index.html?trace&scene={scene}")
            for name, w, h, ratio, touch in SCREENS:
                emulate(b, w, h, ratio, touch, landscape=w > h)
                settled(b, w, h)
                # A level opens under its black curtain, fading out over its
                # first second: on a loaded machine the first screenshot can
                # come before that. Bars stay; the curtain goes.
                for _ in range(4):
                    if b.js(ad_up):
                        b.open(server.url + f"index.html?trace&scene={scene}")
                        settled(b, w, h)
                    rows = screenshot(b, w, h)[2]
                    if b.js(ad_up):  # it came while the screenshot was taken
                        continue
                    if not any(black_bands(rows)[0]):
                        break
                    time.sleep(1.0)
                bands, share = black_bands(rows)
                shares[name] = max(shares.get(name, 0), share)
                if any(bands):
                    faults.append(f"{scene} on {name}: black bands (top, bottom, left, right) {bands}")
                uneven = uneven_side_rows(rows) if w > h and not wide_world(scene) else 0
                if uneven:
                    faults.append(f"{scene} on {name}: {uneven} rows with more than one colour at the sides")
        for name, share in shares.items():
            print(f"  {name}: largest black-band share over all scenes {100 * share:.1f}%")
        check(not faults, "; ".join(faults))
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def turn_card_on_a_sideways_phone(server):
    """A phone turned sideways (touch, short side under 600 CSS px): the game
    stops where it is and a card asks to turn it back; upright again, the game
    goes on from there. A tablet turned sideways plays on."""
    b = Browser(size=(1024, 768))
    try:
        emulate(b, 390, 844, 3, True)
        b.open(server.url + "index.html?trace&scene=Level1")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"obj\":\"btnPanel\"'))", "Level 1's choices", 20)
        emulate(b, 844, 390, 3, True, landscape=True)
        b.wait("const s = window.tapquestGame.state(); return s.paused && s.sideways", "the pause when sideways")
        settled(b, 844, 390)
        frames = b.js("return window.tapquestTrace.length")
        time.sleep(1.0)
        check(b.js("return window.tapquestTrace.length") == frames, "the game went on while sideways")
        rows = screenshot(b, 844, 390, across=211)[2]
        # The card: the game's cream panel in the middle of a dark screen.
        h, w = len(rows), len(rows[0])
        mid = rows[h // 2][w // 2 - w // 8]
        check(mid[0] > 200 and mid[1] > 200 and mid[2] > 180, f"no card in the middle of the screen: {mid}")
        check(dark(rows[2][2]) and dark(rows[h - 3][w - 3]), "the game shows around the card")
        # A touch on the card reaches nothing.
        b.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": 422, "y": 195}]})
        b.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        emulate(b, 390, 844, 3, True)
        b.wait("return !window.tapquestGame.state().paused", "the game going on upright")
        b.touch("Bomb")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"op\":\"Bomb\"'))", "the choice tapped upright")
        check(not any('"op":' in l and '"Bomb"' not in l for l in b.trace() if '"ev":"tap"' in l and "Level1" in l),
              "a tap reached the game through the card")
        # A tablet on its side is no phone: it plays on, its game in the middle.
        emulate(b, 1024, 768, 2, True, landscape=True)
        settled(b, 1024, 768)
        check(not b.js("return window.tapquestGame.state().paused"), "a sideways tablet was paused")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def hud_inside_the_safe_area(server):
    """With a notch and a home bar (safe-area insets 47 and 34 CSS px), Home
    keeps its place below the notch and the choice its place above the home
    bar, as on a 9:16 screen at their edges, and real touches reach them."""
    b = Browser(size=(390, 844))
    try:
        # Where they are on a 9:16 phone, which shows the design screen whole.
        emulate(b, 360, 640, 2, True)
        b.open(server.url + "index.html?trace&scene=Level1")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"obj\":\"btnPanel\"'))", "Level 1's choices", 20)
        home, bomb = b.button("Home"), b.button("Bomb")
        k = 1080 / 360
        home_top, bomb_bottom = home["y"] * k, 1920 - bomb["y"] * k  # design px from the edges
        emulate(b, 390, 844, 3, True)
        b.d.execute_cdp_cmd("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": 47, "bottom": 34}})
        b.open(server.url + "index.html?trace&scene=Level1")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"obj\":\"btnPanel\"'))", "Level 1's choices", 20)
        home, bomb = b.button("Home"), b.button("Bomb")
        s = 390 / 1080
        check(abs(home["y"] - (47 + home_top * s)) < 3, f"Home is not below the notch as on a 9:16 screen: {home}")
        check(abs(bomb["y"] - (844 - 34 - bomb_bottom * s)) < 3, f"the choice is not above the home bar: {bomb}")
        b.touch("Bomb")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"op\":\"Bomb\"'))", "the choice tapped")
        b.touch("Home")
        b.wait_scene("Menu")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()

def installable_on_a_home_screen(server):
    """The manifest and its icons as Chromium reads them: no installability
    error, an id, PNG icons of 192 and 512 px and a maskable one whose art lies
    inside the inner 80% circle, an apple-touch-icon, narrow screenshots, the
    game's colours; a meta description, and the page may be zoomed."""
    b = Browser()
    try:
        b.open(server.url + "index.html")
        b.d.execute_async_script(SETTLED)
        errors = b.d.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
        check(errors == [], f"installability errors: {errors}")
        got = b.d.execute_cdp_cmd("Page.getAppManifest", {})
        check(not got.get("errors"), f"manifest errors: {got.get('errors')}")
        m = json.loads(got["data"])
        check(m.get("id") and "puzzle" in m.get("description", ""), f"no id or description: {m}")
        for key in ["theme_color", "background_color"]:
            check(m[key].lower() not in ["#000000", "#000"], f"{key} is black")
        icons = {}
        for icon in m["icons"]:
            if icon["type"] != "image/png":
                continue
            with urllib.request.urlopen(server.url + icon["src"], timeout=10) as r:
                w, h = png_size(r.read())
            check(icon["sizes"] == f"{w}x{h}", f"{icon['src']} is {w}x{h}, the manifest says {icon['sizes']}")
            icons[(icon.get("purpose", "any"), w)] = icon["src"]
        for want in [("any", 192), ("any", 512), ("maskable", 512)]:
            check(want in icons, f"no {want[0]} icon of {want[1]} px: {icons}")
        shots = [s for s in m.get("screenshots", []) if s.get("form_factor") == "narrow"]
        check(len(shots) >= 2, f"no narrow screenshots: {m.get('screenshots')}")
        page = b.js("""return {
            apple: (document.querySelector('link[rel=apple-touch-icon]') || {}).href,
            description: (document.querySelector('meta[name=description]') || {}).content,
            viewport: document.querySelector('meta[name=viewport]').content}""")
        check(page["description"], "no meta description")
        check("user-scalable" not in page["viewport"], f"zoom is refused: {page['viewport']}")
        check(page["apple"], "no apple-touch-icon")
        # The maskable icon and the screenshots, decoded by the browser: the
        # maskable art fills its square, and outside the inner 80% circle
        # there is nothing but the plate's colour; a screenshot is no blank.
        looks = b.d.execute_async_script("""const [mask, shots, done] = arguments;
            const load = (src) => new Promise((ok, no) => { const i = new Image(); i.onload = () => ok(i);
                                                            i.onerror = () => no(src); i.src = src; });
            (async () => {
              const pixels = (img) => { const c = document.createElement('canvas'); c.width = img.naturalWidth;
                c.height = img.naturalHeight; const x = c.getContext('2d'); x.drawImage(img, 0, 0);
                return [c.width, c.height, x.getImageData(0, 0, c.width, c.height).data]; };
              const [w, h, d] = pixels(await load(mask));
              const plate = Array.from(d.slice(0, 4));
              let outside = 0, opaque = true;
              for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
                const i = 4 * (y * w + x);
                if (d[i + 3] !== 255) opaque = false;
                const r = Math.hypot(x + 0.5 - w / 2, y + 0.5 - h / 2);
                if (r > 0.4 * w && (Math.abs(d[i] - plate[0]) + Math.abs(d[i + 1] - plate[1]) + Math.abs(d[i + 2] - plate[2])) > 6) outside++;
              }
              const colours = [];
              for (const s of shots) { const [sw, sh, sd] = pixels(await load(s)); const seen = new Set();
                for (let i = 0; i < sd.length; i += 4 * 97) seen.add((sd[i] << 16) | (sd[i + 1] << 8) | sd[i + 2]);
                colours.push([sw, sh, seen.size]); }
              done({opaque, outside, colours});
            })().catch((e) => done({error: String(e)}));""", icons[("maskable", 512)], [s["src"] for s in shots])
        check(not looks.get("error"), f"an image would not load: {looks.get('error')}")
        check(looks["opaque"] and looks["outside"] == 0,
              f"maskable icon: opaque {looks['opaque']}, {looks['outside']} pixels of art outside the safe zone")
        for (w, h, n), s in zip(looks["colours"], shots):
            check(s["sizes"] == f"{w}x{h}" and h > w and n > 20, f"screenshot {s['src']}: {w}x{h}, {n} colours")
    finally:
        b.close()


def splash_while_downloading(server):
    """On a slow link the page shows the title art and a bar of the bytes
    received while the module and package download (never a black screen),
    and the canvas in its place once the game starts."""
    # A slow link, made by the server itself (about 2 Mbit/s for each file),
    # so that the first visit takes a few seconds whatever the browser's own
    # throttling does with a page that starts its downloads at once.
    slow = Server(SITE, "--rate", "250000")
    b = Browser(phone=True)
    try:
        b.d.get(slow.url + "index.html")
        seen = []
        end = time.time() + 60
        while time.time() < end and b.js("return window.tapquestReady") is None:
            check(not b.js("return window.tapquestFailure"), f"the page failed: {b.js('return window.tapquestFailure')}")
            seen.append(b.js("""const s = document.getElementById('splash'); if (!s) return null;
                const r = s.getBoundingClientRect(), img = s.querySelector('img');
                const bar = document.getElementById('splash-bar');
                return {shown: getComputedStyle(s).display !== 'none' && r.width >= innerWidth && r.height >= innerHeight,
                        art: img.complete && img.naturalWidth > 0,
                        bar: bar.getBoundingClientRect().width / bar.parentElement.getBoundingClientRect().width,
                        back: getComputedStyle(s).backgroundImage}"""))
            time.sleep(0.1)
        check(b.js("return window.tapquestReady") is not None, "the game did not start within 60 s")
        splash = [s for s in seen if s]
        check(len(splash) >= 5 and all(s["shown"] for s in splash), f"no splash over the whole screen while loading: {seen[:5]}")
        check(any(s["art"] for s in splash), "the splash's title art never showed")
        bars = [s["bar"] for s in splash]
        check(any(0.05 < x < 0.95 for x in bars) and bars == sorted(bars),
              f"the bar did not grow with the bytes received: {bars}")
        check("gradient" in splash[0]["back"], f"the splash has no backdrop: {splash[0]['back']}")
        gone = b.js("""return document.getElementById('splash') === null &&
                       getComputedStyle(document.getElementById('game')).display !== 'none'""")
        check(gone, "the splash was not replaced by the canvas when the game started")
    finally:
        b.close()
        slow.stop()


def settings_card_and_vibration(server):
    """The settings card opens from the gear by clicks; its music volume reaches
    the page's music gain and is kept over a reload; navigator.vibrate (counted
    by a stub) gives a short pulse on a press and a pattern on a fail screen,
    and nothing once the card's vibration is off."""
    b = Browser()
    stored = "return JSON.parse(localStorage.getItem('tapquest.prefs') || '{}')"
    buzzes = "return window.tapquestBuzz.slice()"
    try:
        b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.tapquestBuzz = [];
            Object.defineProperty(Navigator.prototype, 'vibrate', {configurable: true,
                value: function (p) { window.tapquestBuzz.push(p); return true; }});"""})
        b.open(server.url + "index.html?trace")
        b.click("Home")
        b.wait_scene("Menu")
        got = b.js(buzzes)
        check(len(got) == 1 and 10 <= got[0] <= 20, f"a press on Play gave no 10-20 ms pulse: {got}")
        b.click("OpenSettings")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"ev\":\"show\",\"obj\":\"settings\"'))",
               "the settings card")
        # The music is made from its recipe in idle moments after the first tap.
        b.wait("const m = window.tapquestGame.mix(); return m.music_nodes.length > 0 && m.music_nodes[0] !== null",
               "the music playing", 60)
        full = b.js("return window.tapquestGame.mix()")
        b.click("MusicDown")
        b.click("MusicDown")
        b.wait(stored + ".MusicVolume === 8", "the stored music volume")
        b.wait("const m = window.tapquestGame.mix(); return m.music_nodes.length > 0 && m.music_nodes[0] !== null"
               " && Math.abs(m.music_nodes[0] / %r - 0.8) < 0.01" % full["music_nodes"][0],
               "the music's gain node at 80%% (it was %r)" % full["music_nodes"][0])
        b.click("CloseSettings")
        b.click("Level1")
        b.click("Drill")
        b.wait("return window.tapquestTrace.some(l => l.includes('\"ev\":\"show\",\"obj\":\"fail\"'))",
               "the fail screen", 30)
        b.wait("return window.tapquestBuzz.some(p => Array.isArray(p) && p.length >= 3)", "the fail pattern")
        # After a reload: the volume kept, vibration switched off, no more buzzing.
        b.open(server.url + "index.html?trace")
        b.click("Home")
        b.wait_scene("Menu")
        b.click("OpenSettings")
        b.wait("return window.tapquestGame.buttonAt('ToggleVibration')", "the card again")
        check(b.js(stored).get("MusicVolume") == 8, f"the music volume was not kept: {b.js(stored)}")
        b.click("ToggleVibration")
        b.wait(stored + ".Vibration === 0", "vibration off")
        n = len(b.js(buzzes))
        b.click("CloseSettings")
        b.click("Level1")
        b.wait_scene("Level1")
        check(len(b.js(buzzes)) == n, f"presses still buzz with vibration off: {b.js(buzzes)[n:]}")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


# ---- what a screen reader finds ----------------------------------------------

def ax_buttons(b):
    """[(name, disabled, [left, top, width, height] in CSS px)] of every button
    in the page's accessibility tree, as Chromium gives it to a screen reader."""
    out = []
    for n in b.d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]:
        if n.get("ignored") or n.get("role", {}).get("value") != "button":
            continue
        disabled = any(p["name"] == "disabled" and p["value"].get("value") for p in n.get("properties", []))
        quad = b.d.execute_cdp_cmd("DOM.getBoxModel", {"backendNodeId": n["backendDOMNodeId"]})["model"]["border"]
        xs, ys = quad[0::2], quad[1::2]
        out.append((n.get("name", {}).get("value", ""), disabled,
                    [min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)]))
    return out


def wait_ax_buttons(b, names, what, timeout=15.0):
    """The tree's buttons once their names are `names` (in order)."""
    end = time.time() + timeout
    while True:
        found = ax_buttons(b)
        if [n for n, _, _ in found] == names:
            return found
        if time.time() > end:
            raise Failed(f"{what}: the accessibility tree's buttons are {[n for n, _, _ in found]}, not {names}")
        time.sleep(0.1)


def said(b):
    return b.js("return document.getElementById('said').textContent")


def tab_to(b, name, limit=12):
    """Tab (real key presses) until the focused element is the button `name`."""
    for _ in range(limit):
        ActionChains(b.d).send_keys(Keys.TAB).perform()
        if b.js("const e = document.activeElement; return e && e.tagName === 'BUTTON' && e.textContent") == name:
            return
    raise Failed(f"{limit} presses of Tab never reached the button {name!r}")


def choice_size():
    """A choice button's hit box in design px, as the kit gives it."""
    with open(os.path.join(HERE, "..", "..", "assets", "scenes", "kit", "ChoiceButton.json")) as f:
        return json.load(f)["object"]["button"]["size"]


def screen_reader_finds_level_one(server):
    """On Level 1's panel the accessibility tree holds the game as a player
    sees it: the choices as buttons named by their labels, each over the place
    its art is drawn (within 2 CSS px of where the game's hit test puts it),
    Home and the sound switch, the question as a heading, the canvas inside
    the page's main landmark. Prints how many buttons are named."""
    b = Browser(size=(540, 960))
    try:
        b.open(server.url + "index.html?scene=Level1")
        b.button("Bomb")
        found = wait_ax_buttons(b, ["Home", "Settings", "Sound", "Bomb", "Drill"], "Level 1's panel")
        print(f"  buttons named in the accessibility tree on Level 1's panel: {len(found)} "
              f"({', '.join(n for n, _, _ in found)})")
        canvas = b.js("const r = document.getElementById('game').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]")
        scale = min(canvas[2] / 1080, canvas[3] / 1920)
        w, h = (v * scale for v in choice_size())
        for name, op in [("Bomb", "Bomb"), ("Drill", "Drill")]:
            _, disabled, box = next(x for x in found if x[0] == name)
            at = b.button(op)
            centre = [canvas[0] + at["x"], canvas[1] + at["y"]]
            got = [box[0] + box[2] / 2, box[1] + box[3] / 2]
            check(not disabled, f"{name} is disabled in the tree")
            check(all(abs(g - c) <= 2 for g, c in zip(got, centre)) and abs(box[2] - w) <= 2 and abs(box[3] - h) <= 2,
                  f"{name}'s element is at {box}, not over its hit box (centre {centre}, {w:.1f} x {h:.1f})")
        nodes = [n for n in b.d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"] if not n.get("ignored")]
        headings = [n.get("name", {}).get("value") for n in nodes if n.get("role", {}).get("value") == "heading"]
        check(headings == ["How do you get out?"], f"the headings are {headings}")
        check(b.js("return document.getElementById('game').closest('main') !== null"), "the canvas is not inside <main>")
        live = b.js("const e = document.getElementById('said'); return e.getAttribute('aria-live')")
        check(live == "polite", f"the live region is {live!r}, not polite")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def keyboard_chooses_through_the_mirror(server):
    """Tab and Enter on Level 1's winning choice play the level as a tap does:
    the trace is the native --choose trace, the live region then says the next
    level. A wrong choice by Tab and Space is said aloud ("Caught! Try again");
    the full-screen ad that follows leaves only its close in the tree, and
    Enter on it closes the ad."""
    b = Browser()
    try:
        b.open(server.url + "index.html?scene=Level1&trace")
        b.button("Drill")
        tab_to(b, "Drill")
        ActionChains(b.d).send_keys(Keys.SPACE).perform()
        b.wait("return document.getElementById('said').textContent === 'Caught! Try again'",
               "the failure said aloud", 15)
        found = wait_ax_buttons(b, ["Close the ad"], "the full-screen ad", 30)
        end = time.time() + 15
        while found[0][1] and time.time() < end:
            time.sleep(0.1)
            found = ax_buttons(b)
        check(found and not found[0][1], "the ad's close never became pressable")
        tab_to(b, "Close the ad")
        ActionChains(b.d).send_keys(Keys.ENTER).perform()
        b.wait("return !document.querySelector('#mirror button') || "
               "document.querySelector('#mirror button').textContent !== 'Close the ad'", "the ad closed", 15)
        b.js("window.tapquestTrace.length = 0")
        b.button("Bomb", timeout=30)
        tab_to(b, "Bomb")
        ActionChains(b.d).send_keys(Keys.ENTER).perform()
        b.wait_scene("Level2", timeout=30)
        b.wait("return document.getElementById('said').textContent === 'Level 2'", "the next level said aloud", 15)
        taps = [json.loads(line) for line in b.trace() if '"ev":"tap"' in line]
        check([(t["obj"], t["op"]) for t in taps] == [("btnBomb", "Bomb")], f"the taps traced are {taps}")
        # From the panel on, what Enter did is what a tap does.
        got = game_only(untimed(b.trace(), "Level2"))
        want = game_only(untimed(native("--scene", "Level1", "--choose", "Bomb"), "Level2"))
        def from_tap(lines):
            return lines[next(i for i, line in enumerate(lines) if json.loads(line)["ev"] == "tap"):]
        got, want = from_tap(got), from_tap(want)
        check(got == want, "Enter's trace is not a tap's: " + first_difference(got, want))
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def page_speaks_the_players_language(server):
    """With the browser in French the page's own words, the mirror's names and
    <html lang> are French; a browser asking for pt-PT, then fr, gets
    Brazilian Portuguese (pt-PT's chain); a stored choice of Arabic wins over
    the browser and turns the page right to left."""
    b = Browser(args=["--lang=fr", "--accept-lang=fr"])
    try:
        cases = [(None, None, "fr", "ltr", ["Accueil", "Réglages", "Son", "Bombe", "Perceuse"]),
                 (["pt-PT", "fr"], None, "pt-BR", "ltr", None),
                 (None, 9, "ar", "rtl", None)]
        for languages, stored, lang, direction, buttons in cases:
            script = None
            if languages:
                script = b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source":
                    "Object.defineProperty(navigator, 'languages', {get: () => %s});" % json.dumps(languages)})
            b.d.get(server.url + "index.html")
            b.js("localStorage.clear()" if stored is None else
                 "localStorage.setItem('tapquest.prefs', JSON.stringify({Language: %d}))" % stored)
            b.open(server.url + "index.html?scene=Level1")
            got = b.js("return [document.documentElement.lang, document.documentElement.dir]")
            check(got == [lang, direction], f"asked for {languages or stored}: <html> has lang and dir {got}")
            loading = b.js("return tr('page.loading', 'Loading Tapquest')")
            check(loading != "Loading Tapquest", f"{lang}: the page's words are in English: {loading!r}")
            if buttons:
                b.button("Bomb")
                wait_ax_buttons(b, buttons, f"{lang}: the mirror's names")
            if script:
                b.d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)
        # The page's words before the game runs: a file it cannot load, said in French.
        b.d.execute_cdp_cmd("Network.enable", {})
        b.d.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*a11y.js"]})
        b.d.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        b.js("localStorage.clear()")
        b.d.get(server.url + "index.html?missing")
        end = time.time() + 15
        while not b.js("return window.tapquestFailure") and time.time() < end:
            time.sleep(0.05)
        text = b.js("const f = document.getElementById('failure'); return !f.hidden && f.textContent")
        check(text and "n’a pas pu charger son fichier a11y.js" in text, f"the message is not French: {text!r}")
    finally:
        b.close()


# ---- a label cut from the canvas against HarfBuzz's own drawing ----

LABEL_BOX = (490, 920, 220, 80)  # Level 7's box label plate, design pixels (level7/box.svg's inner card)


def label_crop(b, out):
    """The canvas's pixels over LABEL_BOX, into the PNG file `out`, once they have settled
    (the panel's interstitial ad, which covers them for a few seconds, has gone)."""
    last, same, k = None, 0, 1
    end = time.time() + 90
    while time.time() < end:
        data, k = b.js("""
            const c = document.getElementById('game'), box = arguments[0];
            const k = Math.min(c.width / 1080, c.height / 1920);
            const ox = Math.round((c.width - 1080 * k) / 2), oy = Math.round((c.height - 1920 * k) / 2);
            const [x, y, w, h] = box.map((v) => Math.round(v * k));
            const cut = document.createElement('canvas');
            cut.width = w, cut.height = h;
            cut.getContext('2d').drawImage(c, ox + x, oy + y, w, h, 0, 0, w, h);
            return [cut.toDataURL('image/png'), k];""", list(LABEL_BOX))
        now = base64.b64decode(data.split(",", 1)[1])
        with open(out, "wb") as f:
            f.write(now)
        inked = subprocess.run(["convert", out, "-colorspace", "Gray", "-threshold", "60%", "-negate", "-format",
                                "%[fx:mean>0.02 && mean<0.5]", "info:"], capture_output=True, text=True).stdout
        same = same + 1 if now == last and inked == "1" else 0
        if same >= 2:
            return k
        last = now
        time.sleep(0.1)
    raise Failed(f"the label never settled (the last cut is {'' if inked == '1' else 'not '}dark words on a light plate)")


def ink(png, out):
    subprocess.run(["convert", png, "-colorspace", "Gray", "-threshold", "60%", "-negate", "-trim", "+repage",
                    "-resize", "240x60!", out], check=True)
    return out


def ncc(a, b):
    r = subprocess.run(["compare", "-metric", "NCC", a, b, "null:"], capture_output=True, text=True)
    return float(r.stderr.split()[0])


def hb_drawing(family, words, px, out, *options):
    """HarfBuzz's drawing (hb-view) of `words` in fontconfig's bold `family`."""
    got = subprocess.run(["fc-match", "-f", "%{file}|%{index}|%{family[0]}", family + ":bold"],
                         capture_output=True, text=True, check=True).stdout.split("|")
    check(got[2] == family, f"fontconfig has no {family} (it gives {got[2]})")
    subprocess.run(["hb-view", f"--font-file={got[0]}", f"--face-index={got[1]}", f"--font-size={px}",
                    "--margin=8", "--output-format=png", f"--output-file={out}", *options, "--", words], check=True)
    return out


def labels_in_their_scripts(server):
    """The page with the browser in Arabic, then in Japanese (Chromium --lang): Level 7's box
    label is drawn as HarfBuzz shapes it with fontconfig's Noto font, Arabic joined and right
    to left, Japanese in its glyphs, not in the boxes of a font that lacks them."""
    text_dir = os.path.join(os.path.dirname(NATIVE), "tapquest-data", "text")
    work = tempfile.mkdtemp(prefix="tq-scripts-")
    try:
        for lang, family, others in [
                ("ar", "Noto Sans Arabic", {"unjoined": ("Noto Sans Arabic", "--script=Latn", "--direction=ltr"),
                                            "left to right": ("Noto Sans Arabic", "--direction=ltr")}),
                ("ja", "Noto Sans CJK JP", {"missing-glyph boxes": ("DejaVu Sans",)})]:
            words = json.load(open(os.path.join(text_dir, lang + ".json"), encoding="utf-8"))["level7.boxLabel"]
            b = Browser(size=(1080, 1920), lang=lang)
            try:
                b.open(server.url + "index.html?trace&scene=Level7")
                b.wait_scene("Level7")
                k = label_crop(b, os.path.join(work, lang + ".png"))
                check(not b.errors(), f"console errors: {b.errors()}")
            finally:
                b.close()
            px = round(46 * k)
            drawn = ink(os.path.join(work, lang + ".png"), os.path.join(work, lang + ".ink.png"))
            like = ncc(drawn, ink(hb_drawing(family, words, px, os.path.join(work, lang + ".ref.png")),
                                  os.path.join(work, lang + ".ref.ink.png")))
            unlike = {}
            for what, (fam, *options) in others.items():
                ref = hb_drawing(fam, words, px, os.path.join(work, f"{lang}.{len(unlike)}.png"), *options)
                unlike[what] = ncc(drawn, ink(ref, ref + ".ink.png"))
            print(f"{lang} \"{words}\": like HarfBuzz's drawing {like:.3f}, " +
                  ", ".join(f"{w} {v:.3f}" for w, v in unlike.items()))
            check(like > 0.85, f"the {lang} label is not drawn as HarfBuzz draws it ({like:.3f})")
            for what, v in unlike.items():
                check(like > v + 0.1, f"the {lang} label looks as much {what} ({v:.3f}) as shaped ({like:.3f})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- drawing: through WebGL as with the 2D canvas -------------------------------

# The game's view drawn on two canvases of cw x ch pixels, beside the page's
# own drawer, in the same frame, by the drawers of kinds `a` and `b`
# ("webgl", "2d"), once both had every picture at its size three times in a
# row. Returns how far apart they are within the box [x0, y0, x1, y1] of
# those pixels (null: all of them): the mean absolute difference per
# channel (0..255), the share of pixels off by more than `by` in a channel,
# and the bounding box of those.
COMPARE = """const [cw, ch, a, b, box, by, done] = arguments;
function drawer(kind) {
  const c = document.createElement('canvas');
  c.width = cw; c.height = ch;
  const draw = tapquestGame.drawOn(c, kind);
  if (!draw) throw new Error('no ' + kind + ' drawer');
  return [c, draw];
}
const [x0, y0, x1, y1] = box || [0, 0, cw, ch], w = x1 - x0, h = y1 - y0;
function pixels(source) {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  const x = c.getContext('2d');
  x.drawImage(source, x0, y0, w, h, 0, 0, w, h);
  return x.getImageData(0, 0, w, h).data;
}
const [ca, da] = drawer(a), [cb, db] = drawer(b);
let whole = 0;
const end = performance.now() + 30000;
function step() {
  whole = da() & db() ? whole + 1 : 0;
  if (whole < 3) {
    if (performance.now() > end) { done({error: 'the pictures were not all drawn within 30 s'}); return; }
    requestAnimationFrame(step);
    return;
  }
  // Read at once: a WebGL canvas keeps its pixels only until the frame is shown.
  const p = pixels(ca), q = pixels(cb);
  let sum = 0, off = 0, bx0 = w, by0 = h, bx1 = -1, by1 = -1;
  for (let i = 0; i < p.length; i += 4) {
    const d0 = Math.abs(p[i] - q[i]), d1 = Math.abs(p[i + 1] - q[i + 1]), d2 = Math.abs(p[i + 2] - q[i + 2]);
    sum += d0 + d1 + d2;
    if (d0 > by || d1 > by || d2 > by) {
      off++;
      const x = (i / 4) % w, y = Math.floor(i / 4 / w);
      bx0 = Math.min(bx0, x); by0 = Math.min(by0, y); bx1 = Math.max(bx1, x); by1 = Math.max(by1, y);
    }
  }
  done({mean: sum / (3 * w * h), off: off / (w * h), box: off ? [x0 + bx0, y0 + by0, x0 + bx1, y0 + by1] : null});
}
requestAnimationFrame(step);"""

# How close the two drawings of one view must be. Both drawers draw the same
# rasters and the browser's own letters; what differs is at edges (the
# GPU's resampling of a raster against the 2D canvas's, a rectangle's edge
# on a pixel, a text's texture placed on a whole pixel): a mean difference
# of at most 1.5 per channel (0..255) and at most 1% of pixels off by more
# than 32 in a channel. Round a button (a pressed look, the focus ring),
# where a look left out would show: the same.
CLOSE_MEAN, CLOSE_SHARE, CLOSE_BY = 1.5, 0.01, 32
COMPARE_SIZE = (1080, 1920)


def compare(b, what, box=None, size=COMPARE_SIZE):
    r = b.d.execute_async_script(COMPARE, *size, "webgl", "2d", box, CLOSE_BY)
    check("error" not in r, f"{what}: {r.get('error')}")
    print(f"  {what}: mean difference {r['mean']:.2f} per channel, {100 * r['off']:.2f}% of pixels off "
          f"by more than {CLOSE_BY} {r['box'] or ''}")
    check(r["mean"] <= CLOSE_MEAN and r["off"] <= CLOSE_SHARE,
          f"{what}: WebGL draws it unlike the 2D canvas (mean {r['mean']:.2f} per channel, {100 * r['off']:.2f}% "
          f"of pixels off by more than {CLOSE_BY}, within {r['box']}; allowed {CLOSE_MEAN} and "
          f"{100 * CLOSE_SHARE:.0f}%)")


def around(b, op, half=(300, 150)):
    """The box of COMPARE_SIZE's pixels round the button bound to `op`."""
    at = b.button(op)
    k = b.js("return %d / document.getElementById('game').getBoundingClientRect().width" % COMPARE_SIZE[0])
    x, y = at["x"] * k, at["y"] * k
    return [max(0, int(x - half[0])), max(0, int(y - half[1])),
            min(COMPARE_SIZE[0], int(x + half[0])), min(COMPARE_SIZE[1], int(y + half[1]))]


# Counts, from before the page's first script, the textures uploaded through
# WebGL and the filters set on a 2D canvas.
COUNT_DRAWING = """window.tapquestUploads = 0; window.tapquestFilters = 0;
for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
  if (!C) continue;
  const up = C.prototype.texImage2D;
  C.prototype.texImage2D = function (...a) { window.tapquestUploads++; return up.apply(this, a); };
}
const f = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'filter');
Object.defineProperty(CanvasRenderingContext2D.prototype, 'filter', {
  get() { return f.get.call(this); },
  set(v) { if (v !== 'none') window.tapquestFilters++; f.set.call(this, v); },
});"""


def webgl_draws_as_the_2d_canvas(server):
    """Headless Chromium's WebGL is SwiftShader, software: by default the page
    refuses it and draws with the 2D canvas. Forced (draw=webgl), it draws
    through WebGL 2, and every scene, a pressed button and the focus ring
    come out as the 2D canvas draws them; a still menu uploads no texture."""
    b = Browser(gpu=True)
    try:
        b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_DRAWING})
        b.open(server.url + "index.html?scene=Menu")
        drawer = b.js("return tapquestGame.drawer")
        check(drawer == "2d", f"the page draws through {drawer} under software GL")
        for scene in SCENES:
            # While the machine starts many browsers at once, SwiftShader can
            # refuse a context for a while (the page then draws in 2D): the
            # page is opened again before that counts.
            for _ in range(3):
                b.open(server.url + f"index.html?scene={scene}&draw=webgl")
                drawer = b.js("return tapquestGame.drawer")
                if drawer == "webgl2":
                    break
                time.sleep(2)
            check(drawer == "webgl2", f"{scene}: draw=webgl draws through {drawer}, not WebGL 2")
            compare(b, scene)
        # Sitting still on the menu (the last scene's page was End's):
        # every texture is there already.
        b.open(server.url + "index.html?scene=Menu&draw=webgl")
        b.wait("return window.tapquestGame.state().drawn && window.tapquestRasters.ready", "the menu drawn whole")
        time.sleep(1)
        before = b.js("return window.tapquestUploads")
        time.sleep(2)
        uploads = b.js("return window.tapquestUploads") - before
        check(uploads == 0, f"the still menu uploaded {uploads} textures in 2 s")
        # Boot's button held down (its pressed look), then the focus ring round it.
        b.open(server.url + "index.html?scene=Boot&draw=webgl")
        at = b.button("Home")
        r = b.js("const c = document.getElementById('game').getBoundingClientRect(); return [c.left, c.top]")
        press = {"x": r[0] + at["x"], "y": r[1] + at["y"], "button": "left", "clickCount": 1}
        b.d.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": press["x"], "y": press["y"]})
        b.d.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mousePressed", **press})
        compare(b, "Boot, its button pressed", around(b, "Home"))
        b.d.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 1, "y": 1})
        b.d.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseReleased", **press, "x": 1, "y": 1})
        b.js("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown'}));"
             "window.dispatchEvent(new KeyboardEvent('keyup', {key: 'ArrowDown'}))")
        b.wait("return window.tapquestGame.focus().index >= 0", "the game's focus on Play")
        compare(b, "Boot, the focus ring round its button", around(b, "Home"))
        check(b.js("return window.tapquestFilters") == 0, "a 2D canvas filter was set")
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()
    # A landscape window: past the backdrops' drawn edges, their edges
    # continued (parts of a picture, one pixel stretched) as the 2D canvas
    # draws them.
    b = Browser(gpu=True, size=(1024, 768))
    try:
        for scene in ["Level1", "Level13"]:
            b.open(server.url + f"index.html?scene={scene}&draw=webgl")
            compare(b, f"{scene} in a landscape window", size=(1024, 768))
        check(not b.errors(), f"console errors: {b.errors()}")
    finally:
        b.close()


def no_webgl_plays_on_the_2d_canvas(server):
    """A browser without WebGL plays with the 2D canvas, its looks without a
    canvas filter: real clicks win Level 1."""
    b = Browser(gpu=True, args=["--disable-3d-apis"])
    try:
        b.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_DRAWING})
        check(not b.js("return !!document.createElement('canvas').getContext('webgl')"), "the browser has WebGL")
        win_level_one_by_clicks(b, server)
        drawer = b.js("return tapquestGame.drawer")
        check(drawer == "2d", f"drawn by {drawer}")
        check(b.js("return window.tapquestFilters") == 0, "a 2D canvas filter was set")
    finally:
        b.close()


SCENARIOS = {f.__name__: f for f in [settings_card_and_vibration, music_from_its_beginning, clicks_win_level_one, keys_choose, touch_tap_on_a_phone, autoplay_then_progress_after_reload,
                                     offline_after_one_visit, storage_unavailable, broken_downloads,
                                     recording_replays_natively, tall_art_drawn_at_phone_density,
                                     two_tabs_keep_progress, hosted_by_nginx, served_compressed, cut_module_is_never_kept,
                                     damaged_update_keeps_the_old_version, installable_on_a_home_screen,
                                     splash_while_downloading, storage_full_keeps_the_win,
                                     update_waits_for_the_next_start,
                                     screen_reader_finds_level_one, keyboard_chooses_through_the_mirror,
                                     page_speaks_the_players_language, fills_every_screen,
                                     turn_card_on_a_sideways_phone, hud_inside_the_safe_area, idle_page_draws_nothing,
                                     art_made_ahead_of_each_scene, labels_in_their_scripts,
                                     webgl_draws_as_the_2d_canvas, no_webgl_plays_on_the_2d_canvas]}


def main():
    names = sys.argv[3:] or list(SCENARIOS)
    failed = 0
    for name in names:
        server = Server()
        start = time.time()
        try:
            SCENARIOS[name](server)
            print(f"ok: {name} ({time.time() - start:.1f} s)")
        except Failed as e:
            print(f"FAILED: {name}: {e}")
            failed = 1
        finally:
            server.stop()
    return failed


if __name__ == "__main__":
    sys.exit(main())
