// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The page: loads the game's module (the C++ core compiled to WebAssembly)
// and its package, then each frame hands it the real time that passed and
// the player's taps and keys, draws what the core says is on screen and
// plays the sounds it asks for. No rule of the game is here.
//
//   index.html                 play
//   index.html?trace           ... and keep the trace lines in window.tapquestTrace
//   index.html?autoplay&trace  play the winning choices on the fixed clock of
//                              --fps 60, as fast as the page can; the trace
//                              equals tapquest-headless --autoplay
//   index.html?autoplay=realtime  the same choices on the real clock, at the
//                              pace a player sees (the phone benchmark)
//   index.html?scene=NAME      start at that scene, as --scene does
//   index.html?record          record the session (tapquest-headless --replay
//                              plays it again): its lines are kept in
//                              window.tapquestRecording and a button saves them
//   index.html?stats           keep each frame's work (milliseconds of game
//                              step and drawing) in window.tapquestFrameStats
//   index.html?draw=webgl      draw through WebGL even where the browser's is
//   index.html?draw=2d         software, or with the 2D canvas where it has a
//                              GPU (tests, the benchmark); tapquestGame.drawer
//                              says which draws
"use strict";
(function () {
  const params = new URLSearchParams(window.location.search);
  const TRACE = params.has("trace");
  const AUTOPLAY = params.has("autoplay");
  const REALTIME = params.get("autoplay") === "realtime";
  const STATS = params.has("stats");
  const RECORD = params.has("record");
  // Read only to pick the drawer below.
  const DRAW = params.get("draw");
  if (RECORD) window.tapquestRecording = [];
  if (STATS) window.tapquestFrameStats = [];
  const canvas = document.getElementById("game");
  const stage = document.getElementById("stage");
  const noticeBox = document.getElementById("notice");
  const failureBox = document.getElementById("failure");
  if (TRACE) window.tapquestTrace = [];
  // The page's stylesheet or a script before this one did not arrive whole:
  // index.html says so already, and nothing starts.
  if (window.tapquestFailure) return;

  let M = null;          // the module, once it runs
  let failed = false;

  // An error whose message is the page's own words for the player.
  class Told extends Error {}

  // A plain message instead of the game; nothing half-started goes on.
  function fail(text, detail) {
    if (failed) return;
    failed = true;
    window.tapquestFailure = text;
    failureBox.textContent = text + (detail ? "\n\n(" + detail + ")" : "");
    failureBox.hidden = false;
    canvas.hidden = true;
    document.getElementById("splash").hidden = true;
    try { if (audio.ctx) audio.ctx.close(); } catch (e) { /* nothing to stop */ }
  }
  window.tapquestFail = fail;
  // A file the browser refused (its integrity) or could not fetch, as index.html says it.
  const missingText = window.tapquestMissingText;
  // Words for the player that do not stop the game, each said once.
  const said = new Set();
  function say(text) {
    if (said.has(text)) return;
    said.add(text);
    noticeBox.textContent = text;
    noticeBox.hidden = false;
    setTimeout(() => { noticeBox.hidden = true; }, 8000);
  }

  // While the files load, a module made from damaged bytes may fail before
  // their check says why: the load's own outcome is what the player is told.
  let loading = true;
  window.addEventListener("error", (e) => {
    if (!M && !loading) fail(tr("page.cannotStart", "Tapquest could not start."), e.message);
  });
  window.addEventListener("unhandledrejection", (e) => {
    if (!M && !loading) fail(tr("page.cannotStart", "Tapquest could not start."), String(e.reason));
  });

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail(tr("page.noWebAssembly", "Tapquest cannot run in this browser: it has no WebAssembly."));
    return;
  }
  if (typeof window.tapquestViewDrawer !== "function") {
    fail(missingText("view.js"));
    return;
  }
  if (typeof window.tapquestGLDrawer !== "function") {
    fail(missingText("view_gl.js"));
    return;
  }
  if (typeof window.tapquestMirror !== "function") {
    fail(missingText("a11y.js"));
    return;
  }

  // Installable and offline: the service worker keeps every file of the site,
  // each checked first. When it cannot (a file missing or damaged, storage
  // refused) the game plays on online and says why; the next visit tries again.
  const worker = "serviceWorker" in navigator && window.isSecureContext ? navigator.serviceWorker : null;
  const offlineLater = (why) => say(fill(tr("page.notOffline", "Tapquest cannot be kept for playing offline yet: {why}. It will be tried again at the next visit."), { why }));
  if (worker) {
    worker.addEventListener("message", (e) => {
      if (e.data && e.data.tapquest === "install-failed") offlineLater(e.data.text);
    });
    worker.startMessages();
  }
  // With a worker kept from an earlier visit, its update is looked for at
  // once. On a first visit the worker is registered only once the game has
  // started, with the files this page downloaded handed to it (handOver), so
  // that nothing is downloaded twice.
  const firstVisit = worker ? worker.getRegistration().then((r) => {
    if (r) registerWorker();
    return !r;
  }, () => false) : Promise.resolve(false);
  // window.tapquestWorkerAsked: the worker's registration is made or refused
  // (tests wait for it before they look at what is kept).
  function registerWorker() {
    return worker.register("sw.js").catch(() => {
      offlineLater(tr("page.workerNotLoaded", "sw.js could not be loaded"));
      caches.delete(HANDED).catch(() => {});
    }).then(() => { window.tapquestWorkerAsked = true; });
  }

  // ---- one download ----
  // The files of a first visit go to the service worker from here: those the
  // page holds (the module, the package, build.json) as they came, the others
  // it loaded (the page, its scripts, stylesheet, manifest and icon, in its
  // resource timing) as the browser keeps them, never from the network again
  // ("only-if-cached"). The worker checks each against the build before it
  // keeps it, downloads only what is missing or not whole, then deletes this
  // cache.
  const HANDED = "tapquest-from-page";
  const held = new Map();  // file -> {bytes, type} as downloaded, until handed over
  async function handOver(names) {
    const page = location.href.split("#")[0];
    const loaded = new Set(performance.getEntriesByType("resource").map((e) => e.name));
    const cache = await caches.open(HANDED);
    await Promise.all(names.map(async (name) => {
      let copy = held.get(name);
      const url = name === "index.html" ? page : new URL(name, page).href;
      if (!copy && (url === page || loaded.has(url))) {
        const r = await fetch(url, { cache: "only-if-cached", mode: "same-origin" }).catch(() => null);
        if (r && r.ok) copy = { bytes: await r.arrayBuffer(), type: r.headers.get("Content-Type") };
      }
      if (copy) await cache.put(name, new Response(copy.bytes, { headers: copy.type ? { "Content-Type": copy.type } : {} }));
    }));
    held.clear();
  }
  function keep(name, response, bytes) {
    if (worker) held.set(name, { bytes, type: response.headers.get("Content-Type") });
    return bytes;
  }
  // After the first frame: the game's own start goes first.
  function keepOffline(build) {
    firstVisit.then(async (first) => {
      if (!first) {
        held.clear();
        return;
      }
      try {
        await handOver(Object.keys(build.files || {}).concat("build.json"));
      } catch (e) {
        // Nothing handed over: the worker downloads what it needs.
      }
      await registerWorker();
    });
  }

  // Asked once the player has tapped (a browser grants it more readily to a
  // page in use): the browser should not clear the game's progress and files
  // when it runs short of space.
  let persistAsked = false;
  function askToPersist() {
    if (persistAsked) return;
    persistAsked = true;
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  }

  // ---- text to and from the module's memory ----
  const encoder = new TextEncoder();
  function withString(s, f) {
    const bytes = encoder.encode(s);
    const p = M._malloc(bytes.length + 1);
    M.HEAPU8.set(bytes, p);
    M.HEAPU8[p + bytes.length] = 0;
    try { return f(p); } finally { M._free(p); }
  }

  // ---- sound (WebAudio) ----
  const VOICES = 32;  // one-shots that overlap; the oldest gives way, as in the window
  const audio = {
    ctx: null, master: null, muted: false,
    buffers: new Map(),     // clip -> AudioBuffer, or null when it cannot be made
    made: new Map(),        // clip -> its samples made in idle moments, not yet an AudioBuffer
    voices: [],             // playing one-shots, oldest first
    music: new Map(),       // owner -> {clip, loop, volume, node, gain, stopped}
    ducked: false,          // a full-screen ad covers the game
    gains: { effects: 1, music: 1, ducked: 1 },
  };
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;

  // Runs `f(deadline)` in an idle moment between frames (within 200 ms even
  // on a busy page); `deadline.timeRemaining()` is what is left of it.
  function idle(f) {
    if (window.requestIdleCallback) return window.requestIdleCallback(f, { timeout: 200 });
    setTimeout(() => {
      const end = performance.now() + 8;
      f({ timeRemaining: () => Math.max(0, end - performance.now()) });
    }, 30);
  }

  // The n samples the core has just made, as the Web Audio API takes them.
  function takePcm(n) {
    const base = M._tq_web_samples() >> 1;
    const pcm = M.HEAP16.subarray(base, base + n);
    const out = new Float32Array(n);
    for (let i = 0; i < n; i++) out[i] = pcm[i] / 32768;
    M._tq_web_free_samples();
    return out;
  }
  function bufferOf(pcm) {
    const buffer = audio.ctx.createBuffer(1, pcm.length, 44100);
    buffer.getChannelData(0).set(pcm);
    return buffer;
  }

  function cannotMake(clip) {
    console.warn("tapquest: warning: cannot make sound " + clip + ": " + M.UTF8ToString(M._tq_web_message()));
  }

  // A clip at once (a one-shot is short), or as made in idle moments.
  function clipBuffer(clip) {
    if (audio.buffers.has(clip)) return audio.buffers.get(clip);
    let pcm = audio.made.get(clip);
    if (pcm === undefined) {
      const n = withString(clip, (p) => M._tq_web_synthesise(p));
      pcm = n > 0 ? takePcm(n) : null;
      if (!pcm) cannotMake(clip);
    }
    audio.made.delete(clip);
    const buffer = pcm && bufferOf(pcm);
    audio.buffers.set(clip, buffer);
    return buffer;
  }
  // A clip's samples, if made: from its AudioBuffer, or as made in idle moments.
  function madePcm(clip) {
    if (!audio.buffers.has(clip)) return audio.made.get(clip);
    const buffer = audio.buffers.get(clip);
    return buffer && buffer.getChannelData(0);
  }

  // A clip made a little at a time in idle moments, one clip after another,
  // so that no frame waits for a long one (the music is 48 s of sound);
  // `then` gets its samples (null when it cannot be made). A clip whose peak
  // the build measured is made from its start on, and `part`, if given, gets
  // each piece of its beginning as soon as it is final, with the sample it
  // starts on: the music plays from there while the rest is made.
  const later = new Map();  // clip -> {waiting: what waits for it, in the order asked; parts: who takes its pieces}
  let making = null;        // the clip being made: {clip, hurry()}
  function clipPcmLater(clip, then, part) {
    const done = madePcm(clip);
    if (done !== undefined) return then(done);
    const known = later.get(clip);
    if (known) {
      known.waiting.push(then);
      if (part) known.parts.push(part);
      if (making && making.clip === clip) making.hurry();
      return;
    }
    later.set(clip, { waiting: [then], parts: part ? [part] : [] });
    if (later.size === 1) makeNextLater();
  }
  function makeNextLater() {
    making = null;
    const clip = later.keys().next().value;
    if (clip === undefined) return;
    const made = (pcm) => {
      if (!audio.buffers.has(clip)) audio.made.set(clip, pcm);
      const { waiting } = later.get(clip);
      later.delete(clip);
      for (const then of waiting) then(pcm);
      makeNextLater();
    };
    if (audio.buffers.has(clip)) return made(madePcm(clip));  // a one-shot made at once meanwhile
    if (withString(clip, (p) => M._tq_web_synthesis_start(p)) < 0) {
      cannotMake(clip);
      return made(null);
    }
    // The pieces of its beginning made final so far (a quarter of a second
    // at least), to whoever plays them.
    const { parts } = later.get(clip);
    let handed = 0;
    const hand = () => {
      if (!parts.length) return;
      const k = M._tq_web_synthesis_take(11025);
      if (k <= 0) return;
      const pcm = takePcm(k);
      for (const part of parts) part(pcm, handed);
      handed += k;
    };
    // Some 6 ms of each idle moment, even when the page has none to spare.
    // A music that should be playing does not wait for idle moments (the
    // first tap's frames have none) while it has less than two seconds made
    // ahead of what plays: up to 40 ms at once for its first piece, 10 ms
    // between frames after it.
    let since = null;  // the context's time when it was first wanted
    const urgent = () => {
      if (audio.ctx === null || parts.length === 0) return false;
      if (since === null) since = audio.ctx.currentTime;
      return handed < 44100 * (audio.ctx.currentTime - since + 2);
    };
    let pending = null;
    const next = () => {
      pending = urgent() ? { timer: setTimeout(step, 0) } : { idle: idle(step) };
    };
    const step = (deadline) => {
      pending = null;
      const budget = !urgent() ? Math.max(6, deadline.timeRemaining() - 2) : handed === 0 ? 40 : 10;
      const end = performance.now() + budget;
      let n = 0;
      do {
        n = M._tq_web_synthesis_advance(4410);
        if (n === 0) hand();
      } while (n === 0 && performance.now() < end);
      if (n === 0) return next();
      if (n < 0) cannotMake(clip);
      made(n > 0 ? takePcm(n) : null);
    };
    making = {
      clip,
      hurry() {
        if (!pending || pending.timer !== undefined || !urgent() || !window.cancelIdleCallback) return;
        window.cancelIdleCallback(pending.idle);
        next();
      },
    };
    next();
  }

  // The pieces of a music's beginning made before the first tap (it starts
  // on Boot, and no sound plays before a tap): played at once then. They are
  // made once the first screen is drawn whole, not while it is being drawn.
  const early = new Map();  // clip -> [[samples, the sample they start on]]
  const ahead = { drawn: false, waiting: [] };
  function makeAhead(clip) {
    if (early.has(clip)) return;
    const pieces = [];
    early.set(clip, pieces);
    const go = () => clipPcmLater(clip, () => early.delete(clip), (pcm, from) => { if (!audio.ctx) pieces.push([pcm, from]); });
    if (ahead.drawn) go();
    else ahead.waiting.push(go);
  }
  function firstScreenDrawn() {
    ahead.drawn = true;
    for (const go of ahead.waiting.splice(0)) go();
  }

  // The music: its pieces played one after another as they are made (each
  // starts on the sample where the one before ends), then, from where they
  // end, the whole clip, looped. A piece that comes too late is played as
  // soon as it can be: a pause in the first pass, never a jump. A music
  // started again while its making goes on waits for the whole.
  function startMusicNode(m) {
    let zero = 0;      // the context's time of the clip's first sample
    let queued = 0;    // samples of the clip handed to the context so far
    m.pieces = [];
    const lead = () => audio.ctx.currentTime + 0.02;
    const begin = () => {
      m.gain = audio.ctx.createGain();
      m.gain.connect(audio.master);
      setMusicGain(m);
      zero = lead();
    };
    const source = (buffer) => {
      const src = audio.ctx.createBufferSource();
      src.buffer = buffer;
      src.connect(m.gain);
      return src;
    };
    const piece = (pcm, from) => {
      if (m.stopped || from !== queued) return;
      if (!m.gain) begin();
      let when = zero + queued / 44100;
      if (when < lead()) {
        zero += lead() - when;
        when = lead();
      }
      const src = source(bufferOf(pcm));
      src.start(when);
      src.onended = () => { const i = m.pieces.indexOf(src); if (i >= 0) m.pieces.splice(i, 1); };
      m.pieces.push(src);
      queued += pcm.length;
    };
    const whole = (pcm) => {
      if (!pcm || m.stopped || m.node) return;
      if (!m.gain) begin();
      let buffer = audio.buffers.get(m.clip);
      if (!buffer) {
        buffer = bufferOf(pcm);
        audio.buffers.set(m.clip, buffer);
        audio.made.delete(m.clip);
      }
      const src = source(buffer);
      src.loop = m.loop;
      src.start(Math.max(zero + queued / 44100, lead()), (queued % buffer.length) / 44100);
      m.node = src;
    };
    if (madePcm(m.clip) === undefined)
      for (const [pcm, from] of early.get(m.clip) || []) piece(pcm, from);
    clipPcmLater(m.clip, whole, piece);
  }

  // The window's mix: effects and music with headroom, music lower under a
  // full-screen ad (the gains come from the game).
  function setMusicGain(m) {
    if (!m.gain) return;
    m.gain.gain.value = Math.min(Math.max(m.volume, 0), 1) * (audio.ducked ? audio.gains.ducked : audio.gains.music);
  }

  // The first tap or key opens the sound (browsers allow it only then).
  function unlockAudio() {
    if (audio.ctx || !AudioContextClass || !M) return;
    try {
      audio.ctx = new AudioContextClass();
    } catch (e) {
      return;  // no sound; the game plays on
    }
    audio.gains = { effects: M._tq_web_mix_gain(0), music: M._tq_web_mix_gain(1), ducked: M._tq_web_mix_gain(2) };
    audio.master = audio.ctx.createGain();
    audio.master.gain.value = audio.muted ? 0 : 1;
    audio.master.connect(audio.ctx.destination);
    for (const m of audio.music.values()) startMusicNode(m);
    // Every other clip is made from its recipe in idle moments too, after
    // the music, so that the first play of each needs no work.
    for (const clip of M.UTF8ToString(M._tq_web_clip_names()).split("\n")) if (clip) clipPcmLater(clip, () => {});
  }

  const hooks = {
    trace(line) { if (TRACE) window.tapquestTrace.push(line); },
    record(line) { if (RECORD) window.tapquestRecording.push(line.endsWith("\n") ? line.slice(0, -1) : line); },
    warn(text) { console.warn(text); },
    measure(text, size, bold) { return draw && draw.measure ? draw.measure(text, size, bold) : -1; },
    play(clip, pan, volume) {
      if (!audio.ctx) return;
      const buffer = clipBuffer(clip);
      if (!buffer) return;
      const ctx = audio.ctx;
      if (!Number.isFinite(pan)) pan = 0;
      pan = Math.min(Math.max(pan, -1), 1);
      const v = Math.min(Math.max(volume, 0), 1) * audio.gains.effects;
      // The near side stays full, the far side fades out.
      const left = ctx.createGain(), right = ctx.createGain();
      left.gain.value = v * Math.min(1, 1 - pan);
      right.gain.value = v * Math.min(1, 1 + pan);
      const merger = ctx.createChannelMerger(2);
      const src = ctx.createBufferSource();
      src.buffer = buffer;
      src.connect(left).connect(merger, 0, 0);
      src.connect(right).connect(merger, 0, 1);
      merger.connect(audio.master);
      if (audio.voices.length >= VOICES) {
        const oldest = audio.voices.shift();
        try { oldest.stop(); } catch (e) { /* ended already */ }
      }
      audio.voices.push(src);
      src.onended = () => {
        const i = audio.voices.indexOf(src);
        if (i >= 0) audio.voices.splice(i, 1);
        merger.disconnect();
      };
      src.start();
    },
    musicStart(owner, clip, loop, volume) {
      hooks.musicStop(owner);
      const m = { clip, loop, volume, node: null };
      audio.music.set(owner, m);
      if (audio.ctx) startMusicNode(m);
      else makeAhead(clip);
    },
    musicDucked(on) {
      audio.ducked = on;
      for (const m of audio.music.values()) setMusicGain(m);
    },
    musicStop(owner) {
      const m = audio.music.get(owner);
      if (!m) return;
      m.stopped = true;  // a music still being made does not start once made
      for (const node of (m.node ? [m.node] : []).concat(m.pieces || [])) {
        try { node.stop(); } catch (e) { /* ended already */ }
        node.disconnect();
      }
      audio.music.delete(owner);
    },
  };

  function setMuted(on) {
    audio.muted = on;
    if (audio.master) audio.master.gain.value = on ? 0 : 1;
  }

  // The settings card's volumes: the game's gains times the player's, as the
  // core gives them; playing music follows at once (one-shots take them as they start).
  function followVolumes() {
    if (!audio.ctx) return;
    const effects = M._tq_web_mix_gain(0), music = M._tq_web_mix_gain(1), ducked = M._tq_web_mix_gain(2);
    const g = audio.gains;
    if (g.effects === effects && g.music === music && g.ducked === ducked) return;
    audio.gains = { effects, music, ducked };
    for (const m of audio.music.values()) setMusicGain(m);
  }

  // ---- haptics ----
  // A short pulse when a press lands on a button, a short pattern when a fail
  // screen comes up; nothing while the settings card's vibration is off, or
  // where the browser cannot vibrate.
  const haptics = { failures: 0 };
  function buzz(pattern) {
    if (typeof navigator.vibrate !== "function" || M._tq_web_vibration() === 0) return;
    // A browser lets a page vibrate only after the player's first gesture; a
    // finger's first press is not one yet (it counts once lifted).
    const ua = navigator.userActivation;
    if (ua && !ua.hasBeenActive) return;
    try { navigator.vibrate(pattern); } catch (e) { /* not allowed here */ }
  }
  function feelPress(onButton) {
    if (onButton) buzz(15);
  }
  function feelFailures() {
    const n = M._tq_web_failures();
    if (n > haptics.failures) buzz([60, 40, 60]);
    haptics.failures = n;
  }

  // ---- loading ----
  // The splash's bar: the bytes of the module, its glue and the package
  // received so far, of the sizes build.json gives.
  const splash = document.getElementById("splash");
  splash.setAttribute("aria-label", tr("page.loading", "Loading Tapquest"));
  const splashBar = document.getElementById("splash-bar");
  const received = new Map();  // file -> bytes so far
  let expected = 0;
  function showProgress(name, bytes) {
    received.set(name, bytes);
    if (!expected) return;
    let sum = 0;
    for (const n of received.values()) sum += n;
    const percent = Math.min(100, Math.floor(100 * sum / expected));
    splashBar.style.width = percent + "%";
    splash.setAttribute("aria-valuenow", String(percent));
  }

  // `cache`: "no-cache" first; "reload" for a second try after a damaged
  // file, which the service worker fetches from the network, not its cache.
  async function fetchBytes(name, cache = "no-cache") {
    let response;
    try {
      response = await fetch(name, { cache });
    } catch (e) {
      throw new Told(fill(tr("page.unreachable", "Tapquest could not download {name}: the network or the server is not reachable."), { name }));
    }
    if (!response.ok) {
      throw new Told(fill(tr("page.refused", "Tapquest could not download {name} (the server answered {status})."),
                          { name, status: response.status }));
    }
    if (!response.body || !response.body.getReader) return keep(name, response, await response.arrayBuffer());
    // Read as it arrives, so that the splash shows how far the download is.
    const reader = response.body.getReader();
    const chunks = [];
    let length = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.byteLength;
        showProgress(name, length);
      }
    } catch (e) {
      throw new Told(fill(tr("page.unreachable", "Tapquest could not download {name}: the network or the server is not reachable."), { name }));
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.byteLength; }
    return keep(name, response, bytes.buffer);
  }

  // The file's bytes, refused when their size is not the build's (tried
  // twice). The digest is checked by verify(), while the module compiles.
  const damagedText = (name) => fill(tr("page.damaged", "Tapquest's file {name} arrived damaged; reload the page to fetch it again."), { name });
  class Damaged extends Told {}
  async function sized(name, expect, cache, fetching) {
    if (!expect) throw new Damaged(damagedText("build.json"));
    let bytes = await fetching;
    if (bytes.byteLength !== expect.size && cache !== "reload") bytes = await fetchBytes(name, "reload");
    if (bytes.byteLength !== expect.size) throw new Damaged(damagedText(name));
    return bytes;
  }
  async function verify(name, bytes, expect) {
    if (!(window.crypto && crypto.subtle)) return;
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    const hex = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    if (hex !== expect.sha256) throw new Damaged(damagedText(name));
  }

  // A script, refused by the browser unless it is the build's (its integrity).
  function loadScript(src, expect) {
    return new Promise((resolve, reject) => {
      if (!expect) throw new Damaged(damagedText("build.json"));
      const s = document.createElement("script");
      s.src = src;
      s.integrity = expect.integrity;
      s.onload = () => { showProgress(src, expect.size); resolve(); };
      s.onerror = () => reject(new Told(missingText(src)));
      document.head.appendChild(s);
    });
  }

  // A damaged module or package is fetched once more from the network
  // (cache "reload") before the page gives up.
  let siteBuild = null;  // build.json of the files loaded
  async function load(cache) {
    // The module and the package download from the start, beside build.json
    // (one round trip less on a slow link); their sizes are checked once it is in.
    const fetching = {};
    for (const f of ["tapquest-core.wasm", "tapquest-core.data"]) {
      fetching[f] = fetchBytes(f, cache);
      fetching[f].catch(() => { /* said where it is awaited */ });
    }
    const buildText = new TextDecoder().decode(await fetchBytes("build.json", cache));
    let build;
    try {
      build = JSON.parse(buildText);
    } catch (e) {
      throw new Told(damagedText("build.json"));
    }
    performance.mark("tapquest-build-info");
    siteBuild = build;
    const files = build.files || {};
    expected = 0;
    for (const f of ["tapquest-core.wasm", "tapquest-core.data", "tapquest-core.js"])
      expected += (files[f] && files[f].size) || 0;
    const [wasm, data] = await Promise.all([
      sized("tapquest-core.wasm", files["tapquest-core.wasm"], cache, fetching["tapquest-core.wasm"]),
      sized("tapquest-core.data", files["tapquest-core.data"], cache, fetching["tapquest-core.data"]),
      window.createTapquest ? null : loadScript("tapquest-core.js", files["tapquest-core.js"]),
    ]);
    performance.mark("tapquest-downloaded");
    // The digests are checked while the module compiles; the game starts
    // only once both are right.
    const checks = Promise.all([verify("tapquest-core.wasm", wasm, files["tapquest-core.wasm"]),
                                verify("tapquest-core.data", data, files["tapquest-core.data"])]);
    const module = createTapquest({
      wasmBinary: wasm,
      getPreloadedPackage: () => data,
      locateFile: (p) => p,
      print: (line) => console.log(line),
      printErr: (line) => {
        console.warn(line);
        if (line.includes("could not save progress"))
          say(tr("page.storageRefused", "Progress will not be kept: the browser refused to store it (storage full or switched off)."));
      },
      tq: hooks,
    });
    try {
      await checks;
    } catch (e) {
      module.catch(() => { /* made from damaged bytes: dropped */ });
      if (e instanceof Damaged && cache !== "reload") return load("reload");
      throw e;
    }
    return module;
  }

  // ---- the canvas ----
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }
  window.addEventListener("resize", fitCanvas);

  let draw = () => {};   // the view drawer (web/view_gl.js or web/view.js), once the module runs
  let mirror = null;     // the screen's mirror for screen readers (web/a11y.js)

  // ---- input ----
  // On the whole stage: a tap on one of the mirror's elements over the
  // canvas is a tap on the canvas.
  function pointer(kind, e) {
    if (!M || failed) return 0;
    const rect = canvas.getBoundingClientRect();
    const sx = canvas.width / Math.max(rect.width, 1), sy = canvas.height / Math.max(rect.height, 1);
    return M._tq_web_pointer(kind, (e.clientX - rect.left) * sx, (e.clientY - rect.top) * sy, e.pointerId,
                             canvas.width, canvas.height);
  }
  stage.addEventListener("pointerdown", (e) => {
    if (e.pointerType === "mouse" && e.button !== 0) return;
    unlockAudio();
    askToPersist();
    try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* released already */ }
    feelPress(pointer(0, e) !== 0);
    e.preventDefault();
  });
  stage.addEventListener("pointermove", (e) => pointer(1, e));
  stage.addEventListener("pointerup", (e) => { pointer(2, e); e.preventDefault(); });
  stage.addEventListener("pointercancel", (e) => pointer(3, e));
  stage.addEventListener("contextmenu", (e) => e.preventDefault());

  // Keys and a gamepad's buttons mean to the game (session/keys.hpp's GameKey).
  const KEY = { next: 0, previous: 1, up: 2, down: 3, left: 4, right: 5, press: 6, choice1: 7, back: 11, settings: 12 };
  function gameKey(e) {
    switch (e.key) {
      case "Tab": return e.shiftKey ? KEY.previous : KEY.next;
      case "ArrowUp": return KEY.up;
      case "ArrowDown": return KEY.down;
      case "ArrowLeft": return KEY.left;
      case "ArrowRight": return KEY.right;
      case "Enter": case " ": return KEY.press;
      case "1": case "2": case "3": case "4": return KEY.choice1 + Number(e.key) - 1;
      case "Escape": return KEY.back;
      default: return null;
    }
  }
  const isMove = (k) => k <= KEY.right;
  window.addEventListener("keydown", (e) => {
    if (!M || failed || e.ctrlKey || e.altKey || e.metaKey) return;
    const k = gameKey(e);
    // Tab and Shift+Tab move the page's keyboard focus through the screen
    // reader's mirror (web/a11y.js), whose buttons the game's focus follows;
    // Enter and Space on a mirrored button press it there.
    if (k === KEY.next || k === KEY.previous) return;
    if (k === KEY.press && e.target && e.target.closest && e.target.closest("#mirror button")) return;
    if (k !== null) {
      e.preventDefault();
      // A held arrow or Tab moves on; one back or press per press.
      if (e.repeat && !isMove(k)) return;
      unlockAudio();
      M._tq_web_key(k, 1);
    } else if (!e.repeat && (e.key === "m" || e.key === "M")) {
      unlockAudio();
      setMuted(M._tq_web_toggle_mute() !== 0);
    }
  });
  window.addEventListener("keyup", (e) => {
    if (!M || failed) return;
    const k = gameKey(e);
    if (k === KEY.press && e.target && e.target.closest && e.target.closest("#mirror button")) return;
    if (k !== null && !isMove(k)) M._tq_web_key(k, 0);
  });

  // Gamepads (the Gamepad API's standard mapping), polled each frame, as
  // the window's: the D-pad or the left stick moves the focus, A presses,
  // B is back, the shoulders go along the order, Start opens the settings
  // card. A pad that can rumble buzzes with the game's cues.
  const PAD_BUTTONS = [[12, KEY.up], [13, KEY.down], [14, KEY.left], [15, KEY.right], [4, KEY.previous],
                       [5, KEY.next], [0, KEY.press], [1, KEY.back], [9, KEY.settings]];
  const padsHeld = new Map();  // pad index -> {buttons: Set of pressed button numbers, x, y}
  function pollPads() {
    if (!navigator.getGamepads) return;
    let pads;
    try { pads = navigator.getGamepads(); } catch (e) { return; }
    for (const pad of pads) {
      if (!pad || !pad.connected || pad.mapping !== "standard") continue;
      let held = padsHeld.get(pad.index);
      if (!held) { held = { buttons: new Set(), x: 0, y: 0 }; padsHeld.set(pad.index, held); }
      for (const [b, k] of PAD_BUTTONS) {
        const down = pad.buttons[b] && pad.buttons[b].pressed;
        if (down === held.buttons.has(b)) continue;
        if (down) {
          held.buttons.add(b);
          unlockAudio();
          M._tq_web_key(k, 1);
        } else {
          held.buttons.delete(b);
          if (k === KEY.press) M._tq_web_key(k, 0);
        }
      }
      // A stick counts past half way, and as back under a quarter.
      const stick = (v, at) => (v >= 0.5 ? 1 : v <= -0.5 ? -1 : Math.abs(v) < 0.25 ? 0 : at);
      const x = stick(pad.axes[0] || 0, held.x), y = stick(pad.axes[1] || 0, held.y);
      if (x !== held.x && x !== 0) M._tq_web_key(x > 0 ? KEY.right : KEY.left, 1);
      if (y !== held.y && y !== 0) M._tq_web_key(y > 0 ? KEY.down : KEY.up, 1);
      held.x = x;
      held.y = y;
    }
  }
  function rumblePads(buzz) {
    if (!buzz || !navigator.getGamepads) return;
    const effect = buzz === 1 ? { duration: 40, strongMagnitude: 0.2, weakMagnitude: 0.4 }
                              : { duration: 450, strongMagnitude: 0.7, weakMagnitude: 0.5 };
    let pads;
    try { pads = navigator.getGamepads(); } catch (e) { return; }
    for (const pad of pads) {
      const motor = pad && pad.vibrationActuator;
      if (motor && motor.playEffect) motor.playEffect("dual-rumble", effect).catch(() => {});
    }
  }

  // The browser's back button is the game's back key, and never leaves the game.
  function armBack() {
    history.replaceState({ tapquest: "base" }, "");
    history.pushState({ tapquest: "game" }, "");
    window.addEventListener("popstate", () => {
      if (M && !failed) M._tq_web_back();
      history.pushState({ tapquest: "game" }, "");
    });
  }

  // ---- the frame loop ----
  let paused = document.visibilityState === "hidden";
  let last = null;
  let over = false;

  // The page's words and <html lang> follow the language the game's texts
  // are in (the core's choice from the same languages, or the player's).
  // Compared in place: no text is made unless it changed.
  function followLanguage() {
    const p = M._tq_web_language(), code = window.tapquestWords.lang, U8 = M.HEAPU8;
    for (let i = 0; i <= code.length; i++) {
      if (U8[p + i] !== (i < code.length ? code.charCodeAt(i) : 0)) {
        tapquestUseLanguage(M.UTF8ToString(p));
        return;
      }
    }
  }

  function finish() {
    over = true;
    const status = M._tq_web_exit_status();
    window.tapquestExit = status;
    if (status !== 0) console.warn("tapquest: " + M.UTF8ToString(M._tq_web_message()));
  }

  function markReady() {
    if (window.tapquestReady !== undefined) return;
    window.tapquestReady = performance.now();
    firstScreenDrawn();
    performance.mark("tapquest-ready");
    keepOffline(siteBuild);
  }

  function frame(now) {
    if (failed || over) return;
    if (paused) { last = null; return; }
    const start = STATS ? performance.now() : 0;
    pollPads();
    if (AUTOPLAY && !REALTIME) {
      // As fast as the page can: a few thousand fixed steps per displayed frame.
      if (!M._tq_web_fixed_frames(2000)) finish();
    } else {
      const dt = last === null ? 0 : now - last;
      last = now;
      if (!M._tq_web_frame(dt)) finish();
    }
    setMuted(M._tq_web_muted() !== 0);
    followVolumes();
    feelFailures();
    followLanguage();
    rumblePads(M._tq_web_buzz());
    // Ready once a frame is drawn whole (every picture rasterised).
    if (draw() !== false) markReady();
    if (mirror) mirror.update();
    if (STATS) {
      if (draw.flush) draw.flush();
      window.tapquestFrameStats.push(performance.now() - start);
    }
    if (!over) requestAnimationFrame(frame);
  }

  // Hidden page, or a phone held sideways: game time stops and the sound
  // waits, as in the window's background. Sideways, the canvas shows the
  // core's turn card until the phone is upright again.
  let hiddenNow = paused, sidewaysNow = false;
  function isSideways() {
    const touch = navigator.maxTouchPoints > 0 || window.matchMedia("(pointer: coarse)").matches;
    const w = window.innerWidth, h = window.innerHeight;
    return touch && w > h && Math.min(w, h) < 600;
  }
  function setPaused() {
    const want = hiddenNow || sidewaysNow;
    if (M && !failed) M._tq_web_sideways(sidewaysNow ? 1 : 0);
    if (want === paused) {
      drawCard();
      return;
    }
    paused = want;
    if (!M || failed) return;
    M._tq_web_background(paused ? 1 : 0);
    if (paused) {
      M._tq_web_pointer(3, 0, 0, 0, canvas.width, canvas.height);
      if (audio.ctx) audio.ctx.suspend();
      drawCard();
    } else {
      if (audio.ctx) audio.ctx.resume();
      last = null;  // the time away is not game time
      requestAnimationFrame(frame);
    }
  }
  // The turn card, drawn again until its pictures are all in (frames are
  // not running to do it).
  function drawCard() {
    if (!M || failed || !paused || !sidewaysNow || hiddenNow) return;
    fitCanvas();
    reportSize();
    if (draw() === false) requestAnimationFrame(drawCard);
  }
  document.addEventListener("visibilitychange", () => {
    hiddenNow = document.visibilityState === "hidden";
    setPaused();
  });
  function checkSideways() {
    const now = isSideways();
    if (now === sidewaysNow) return;
    sidewaysNow = now;
    setPaused();
  }
  window.addEventListener("resize", checkSideways);
  window.addEventListener("orientationchange", checkSideways);

  let reported = "";
  // The display's safe-area insets (notch, rounded corners, home bar), in
  // CSS pixels, as the browser gives them to CSS: the core keeps the HUD
  // and the panels inside them.
  const insetProbe = document.createElement("div");
  insetProbe.style.cssText = "position:fixed;top:0;left:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
    "padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) " +
    "env(safe-area-inset-left,0px)";
  document.body.appendChild(insetProbe);
  function insets() {
    const cs = getComputedStyle(insetProbe);
    const px = (v) => Math.max(0, Math.round(parseFloat(v) || 0));
    return [px(cs.paddingTop), px(cs.paddingRight), px(cs.paddingBottom), px(cs.paddingLeft)];
  }
  function reportSize() {
    const [t, r, b, l] = insets();
    const size = [canvas.clientWidth, canvas.clientHeight, t, r, b, l].join(" ");
    if (size === reported) return;
    reported = size;
    M._tq_web_size(canvas.clientWidth, canvas.clientHeight, t, r, b, l);
  }

  // A control that saves the recording so far as a file.
  function offerRecording() {
    const b = document.createElement("button");
    b.id = "save-recording";
    b.textContent = tr("page.saveRecording", "Save recording");
    b.addEventListener("click", () => {
      const blob = new Blob([window.tapquestRecording.join("\n") + "\n"], { type: "application/x-ndjson" });
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = "tapquest-recording.jsonl";
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    });
    document.body.appendChild(b);
  }

  load("no-cache").then((module) => {
    loading = false;
    M = module;
    performance.mark("tapquest-module");
    const flags = (AUTOPLAY ? 1 : 0) | (TRACE ? 2 : 0) | (RECORD ? 8 : 0);
    const languages = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""]).join("\n");
    const opened = withString(params.get("scene") || "", (p) => withString(languages, (l) => M._tq_web_open(flags, p, l)));
    if (opened !== 0) {
      fail(tr("page.firstScene", "Tapquest could not start its first scene."), M.UTF8ToString(M._tq_web_message()));
      return;
    }
    performance.mark("tapquest-open");
    if (!M._tq_web_storage_ok())
      say(tr("page.noStorage", "Progress will not be kept: this browser does not let the game store anything (private browsing or storage switched off)."));
    setMuted(M._tq_web_muted() !== 0);
    // Another tab of the game stored its preferences: this one takes them in,
    // so that its menu opens the groups the other tab won.
    window.addEventListener("storage", (e) => {
      if (!failed && (e.key === null || e.key === "tapquest.prefs")) M._tq_web_prefs_changed();
    });
    // For tests and bug reports: where the button bound to `op` is, in CSS
    // pixels from the canvas's top left corner (null when none is shown).
    window.tapquestGame = {
      // "webgl2", "webgl" or "2d": how the page draws.
      drawer: "",
      // A drawer of the given kind ("webgl" or "2d") of this game's view on
      // another canvas, beside the page's own (null when the browser has no
      // such context): each call draws the view as it is now and says
      // whether every picture was there at its size.
      drawOn(target, kind) {
        return kind === "2d" ? window.tapquestViewDrawer(M, target, true)
                             : window.tapquestGLDrawer(M, target, { beside: true, software: true });
      },
      buttonAt(op) {
        if (!withString(op, (p) => M._tq_web_find_button(p, canvas.width, canvas.height))) return null;
        const at = M._tq_web_point() >> 2;
        const rect = canvas.getBoundingClientRect();
        return { x: M.HEAPF32[at] * rect.width / canvas.width, y: M.HEAPF32[at + 1] * rect.height / canvas.height };
      },
      // The gains the page mixes with now, and each playing music's own gain node.
      mix() {
        return { ...audio.gains, music_nodes: [...audio.music.values()].map((m) => (m.gain ? m.gain.gain.value : null)) };
      },
      // The focus of keys and pads: its place in the focus order (-1: none) and the order's length.
      focus() { return { index: M._tq_web_focused(), count: M._tq_web_focus_count() }; },
      // Whether the game waits (hidden, or under the turn card of a phone
      // held sideways), and whether the last frame drawn had all its pictures.
      state() {
        return { paused, sideways: sidewaysNow, drawn: draw.complete ? draw.complete() : true };
      },
    };
    // Through WebGL where the browser draws it with a GPU, else with the 2D
    // canvas. Software GL (SwiftShader, llvmpipe: what a browser falls back
    // to without a usable GPU, and what it then calls a major performance
    // caveat) is refused: it does on the CPU what a GPU would, outside the
    // page's frame, and slower than the 2D canvas does the same (the phone
    // profile under SwiftShader: autoplay at 33 fps through WebGL, 142
    // frames over 100 ms, against 44 fps and 6 with the 2D canvas). ?draw=
    // forces either.
    draw = (DRAW !== "2d" && window.tapquestGLDrawer(M, canvas, { software: DRAW === "webgl" })) ||
           window.tapquestViewDrawer(M, canvas);
    window.tapquestGame.drawer = draw.kind;
    mirror = window.tapquestMirror(M, canvas, stage, document.getElementById("mirror"), document.getElementById("said"));
    fitCanvas();
    // Once now, so that the first scene's pictures start decoding before the first frame.
    draw();
    splash.remove();  // the canvas shows the game from here on
    reportSize();
    window.addEventListener("resize", reportSize);
    checkSideways();
    if (RECORD) offerRecording();
    armBack();
    requestAnimationFrame(frame);
  }, (e) => {
    loading = false;
    // The page's own words say what went wrong; anything else is a detail under them.
    const told = e instanceof Told;
    fail(told ? e.message : tr("page.cannotStart", "Tapquest could not start."), !told && e && e.message ? e.message : "");
  });
})();
