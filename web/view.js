// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Draws the core's view (src/engine/view.hpp) on the page's canvas, as the
// window's renderer draws it: letterboxed, art rasterised from its SVG at the
// size it is drawn in device pixels (once per size, kept in a canvas of its
// own), text in its script's font from the system (DejaVu Sans for Latin and
// Cyrillic, Noto or the system's own for Arabic, Devanagari, Japanese and
// Chinese: no font is downloaded), shaped by the browser, Arabic right to
// left. The list is read in place from the module's memory (tq_web_view);
// nothing here decides what is shown.
//
// Four parts, the first three for any drawer of the view (this file's 2D
// one, or the WebGL one of web/view_gl.js):
//   tapquestPictures    the art: each SVG decoded once, a raster per size
//                       drawn, and the art of the scenes that may come next
//                       made ahead, a slice a frame
//   tapquestTexts       a text's font for its script, its lines drawn and
//                       measured on a 2D context
//   tapquestWhenChanged a frame: the view built, drawn only when it is not
//                       the one last drawn whole on a canvas of this size (a
//                       still screen costs nothing; window.tapquestDraws
//                       counts the frames really drawn), then a slice of the
//                       art made ahead
//   tapquestViewDrawer  the 2D canvas drawer
// A drawer made `beside` the page's own (tests set one next to the other on
// a canvas of their own) draws every time it is called and leaves the
// page's counts and its idle skip alone.
"use strict";

// ---- the art ------------------------------------------------------------------
// `to`, all optional: `beside` (above); `limit`, the largest raster side the
// drawer can take; made(c), a raster `c` made ahead (a drawer uploads it
// then); dropped(c), a raster let go (with what a drawer made of it).
window.tapquestPictures = function (M, to = {}) {
  const dropped = to.dropped || (() => {});
  const decoder = new TextDecoder();
  // path -> {url, image (decoded SVG), failed, sizes: Map("WxH" -> canvas), last}
  const arts = new Map();
  const idSizes = new Map();   // item id -> "WxH" last drawn (a size that changes is a running tween)
  let standIns = 0;            // pictures stretched from another size since begin()
  let draws = 0;               // frames drawn, for what each raster was last drawn in
  // For tests and the benchmark: rasters made ahead and made by a frame that
  // needed them, frames drawn with a picture missing (not decoded yet),
  // whether every planned raster is made, and what the first three frames
  // drawn of the latest scene made themselves or missed.
  const made = { ahead: 0, onDemand: 0, missing: 0, ready: false, start: null };
  if (!to.beside) window.tapquestRasters = made;
  let began = null;            // the scene start the frames since begin() belong to
  let sceneFrames = 0;         // frames drawn of it

  function str(p, n) {
    return n ? decoder.decode(M.HEAPU8.subarray(p, p + n)) : "";
  }

  function art(path) {
    let a = arts.get(path);
    if (a) return a;
    a = { url: null, image: null, failed: false, sizes: new Map(), last: null };
    arts.set(path, a);
    try {
      // Out of the package that is already in memory: no second download.
      const bytes = M.FS.readFile("/package/art/" + path);
      a.url = URL.createObjectURL(new Blob([bytes], { type: "image/svg+xml" }));
      const img = new Image();
      img.src = a.url;
      img.decode().then(() => { a.image = img; }, () => {
        a.failed = true;
        console.warn("tapquest: warning: cannot draw art " + path);
      });
    } catch (e) {
      a.failed = true;
      console.warn("tapquest: warning: no art " + path + " in the package");
    }
    return a;
  }

  // Browsers refuse canvases past their limits, and a phone's texture limit
  // is often 4096: a picture larger than that (a tall backdrop the camera
  // pans over, at a phone's pixel ratio) is made at the largest size within
  // it, keeping its shape, and stretched to its box, never left out.
  const MAX_RASTER = Math.min(4096, to.limit || 4096);
  function rasterKey(pw, ph) {
    const s = Math.min(1, MAX_RASTER / Math.max(pw, ph));
    return Math.max(1, Math.round(pw * s)) + "x" + Math.max(1, Math.round(ph * s));
  }
  function keySize(key) {
    return key.split("x").map(Number);
  }

  // `shown`: drawn now (the one to stretch while another size is made), not
  // made ahead.
  function keep(a, key, c, shown) {
    a.sizes.set(key, c);
    if (shown || !a.last) a.last = c;
    // A few sizes per picture at most: tweens leave sizes behind.
    if (a.sizes.size > 6) {
      for (const [k, old] of a.sizes) {
        if (k !== key) {
          a.sizes.delete(k);
          if (a.last === old) a.last = c;
          dropped(old);
          break;
        }
      }
    }
  }

  // The raster of `path` at pw x ph device pixels (within MAX_RASTER), made
  // once and kept; while it is being made (or while the size keeps changing)
  // the nearest one made before is stretched. Null when there is none yet,
  // false when the picture cannot be drawn.
  function raster(path, pw, ph, id) {
    const a = art(path);
    if (a.failed) return false;
    const key = rasterKey(pw, ph);
    const steady = idSizes.get(id) === key;
    idSizes.set(id, key);
    let c = a.sizes.get(key);
    if (!c && a.image && (steady || !a.last)) {
      // The SVG drawn at exactly this size (sharp at the device's pixel
      // ratio), kept as the raster: drawn from on this very frame.
      const [rw, rh] = keySize(key);
      c = document.createElement("canvas");
      c.width = rw;
      c.height = rh;
      c.getContext("2d").drawImage(a.image, 0, 0, rw, rh);
      keep(a, key, c, true);
      made.onDemand++;
      if (sceneFrames <= 3) made.start.onDemand++;
    }
    if (c) {
      a.last = c;
      c.drawnAt = draws;
      return c;
    }
    if (a.last) {
      standIns++;
      a.last.drawnAt = draws;
    }
    return a.last;
  }

  // Whether the raster of `path` at pw x ph has every pixel opaque; false
  // while there is none at that size. Found out once per raster (as it is
  // made ahead, or on the first frame it is asked); an opaque one is kept as
  // a canvas without alpha, copied rather than blended when drawn.
  function opaque(path, pw, ph) {
    const a = arts.get(path);
    if (!a || a.failed) return false;
    const key = rasterKey(pw, ph);
    const c = a.sizes.get(key);
    if (!c) return false;
    if (c.opaque === undefined) {
      const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      c.opaque = solid(px);
      if (c.opaque) {
        const d = document.createElement("canvas");
        d.width = c.width;
        d.height = c.height;
        d.getContext("2d", { alpha: false }).drawImage(c, 0, 0);
        d.opaque = true;
        d.drawnAt = c.drawnAt;
        a.sizes.set(key, d);
        if (a.last === c) a.last = d;
        dropped(c);
      }
    }
    return c.opaque;
  }
  function solid(px) {
    for (let i = 3; i < px.length; i += 4) {
      if (px[i] !== 255) return false;
    }
    return true;
  }

  // ---- made ahead ----
  // The pictures of the scene on screen and of those that may come after it
  // (tq_web_scene_art, a scene a frame, in the core's order), at the sizes
  // they are drawn on this canvas, up to PLAN_BYTES of rasters. Each is made
  // a band of rows at a time, read back as it is drawn (so that it is drawn
  // now, not when first used, and says whether it is opaque), within the
  // frame's slice. When a new scene starts, rasters neither planned nor
  // drawn in its first frame are let go.
  const PLAN_BYTES = 96 << 20;
  let planFor = null;          // the scene start and pixel scale the plan is for
  let asked = 0;               // scenes whose pictures were asked for
  let planned = false;         // every scene asked for, or the bytes spent
  let plan = [];               // [{path, key, w, h, done}]
  let planBytes = 0;
  let making = null;           // the raster being made: {t, a, c, ctx, row, opaque, rowMs}

  function replan(at) {
    planFor = at;
    asked = 0;
    planned = false;
    plan = [];
    planBytes = 0;
  }

  function planScene(sx, sy) {
    const p = M._tq_web_scene_art(asked++) >> 2;
    if (!p) { planned = true; letGo(); return; }
    const U = M.HEAPU32, F = M.HEAPF32;
    for (let i = 0, n = U[p]; i < n; i++) {
      const o = p + 1 + 4 * i;
      const path = str(U[o], U[o + 1]);
      const key = rasterKey(Math.max(1, Math.round(F[o + 2] * sx)), Math.max(1, Math.round(F[o + 3] * sy)));
      if (plan.some((t) => t.path === path && t.key === key)) continue;
      const [w, h] = keySize(key);
      if (planBytes + w * h * 4 > PLAN_BYTES) { planned = true; letGo(); return; }
      planBytes += w * h * 4;
      plan.push({ path, key, w, h, done: false });
    }
  }

  // Once the plan is known: what it does not hold and the last frame did not
  // draw goes (a tall backdrop at a phone's pixel ratio is 10 MB and more).
  function letGo() {
    const wanted = new Set(plan.map((t) => t.path + " " + t.key));
    for (const [path, a] of arts) {
      for (const [key, c] of a.sizes) {
        if (wanted.has(path + " " + key) || c.drawnAt >= draws) continue;
        a.sizes.delete(key);
        if (a.last === c) a.last = null;
        dropped(c);
        c.width = c.height = 0;  // its pixels go now, not when collected
      }
    }
  }

  // One band of the first planned raster whose picture is decoded; false
  // when there is none to make.
  function band(until) {
    if (!making) {
      for (const t of plan) {
        if (t.done) continue;
        const a = arts.get(t.path);
        if (!a) continue;
        if (a.failed || a.sizes.has(t.key)) { t.done = true; continue; }
        if (!a.image) continue;
        const c = document.createElement("canvas");
        c.width = t.w;
        c.height = t.h;
        making = { t, a, c, ctx: c.getContext("2d", { willReadFrequently: true }), row: 0, opaque: true, rowMs: 0 };
        break;
      }
      if (!making) return false;
    }
    const m = making, t = m.t;
    if (m.a.sizes.has(t.key)) {  // a frame needed it whole meanwhile
      t.done = true;
      making = null;
      return true;
    }
    const left = until - performance.now();
    const rows = Math.max(8, Math.min(t.h - m.row, m.rowMs > 0 ? Math.floor(left / m.rowMs) : 32));
    const start = performance.now();
    m.ctx.save();
    m.ctx.beginPath();
    m.ctx.rect(0, m.row, t.w, rows);
    m.ctx.clip();
    m.ctx.drawImage(m.a.image, 0, 0, t.w, t.h);
    m.ctx.restore();
    const px = m.ctx.getImageData(0, m.row, m.opaque ? t.w : 1, m.opaque ? rows : 1).data;
    if (m.opaque) m.opaque = solid(px);
    m.rowMs = (performance.now() - start) / rows;
    m.row += rows;
    if (m.row >= t.h) {
      m.c.opaque = m.opaque;
      m.c.drawnAt = -1;
      keep(m.a, t.key, m.c, false);
      made.ahead++;
      if (to.made) to.made(m.c);
      t.done = true;
      making = null;
    }
    return true;
  }

  // A frame's slice of the work ahead, `ms` milliseconds at most; sx, sy:
  // device pixels per design pixel (the view's header).
  function prepare(sx, sy, ms) {
    const until = performance.now() + ms;
    const at = M._tq_web_scene_starts() + " " + sx + " " + sy;
    if (at !== planFor) replan(at);
    if (!planned) planScene(sx, sy);
    // One picture starts decoding a frame (the browser parses its SVG).
    const next = plan.find((t) => !arts.has(t.path));
    if (next) art(next.path);
    while (performance.now() < until && band(until)) { /* the next band */ }
    made.ready = planned && !making && plan.every((t) => t.done);
  }

  // The last item of the view at word `base` that hides everything before
  // it (-1: none): a rectangle the core says covers the screen, or art it
  // says covers the screen whose raster at the size drawn has no
  // transparent pixel.
  function cover(base) {
    const U = M.HEAPU32, F = M.HEAPF32;
    const sx = F[base + 6], sy = F[base + 7];
    for (let i = U[base] - 1; i >= 0; i--) {
      const o = base + 8 + i * 32, fl = U[o + 3];  // 32 words an item (src/web/web_main.cpp)
      if (fl & 16) return i;
      if ((fl & 32) && opaque(str(U[o + 16], U[o + 17]), Math.max(1, Math.round(F[o + 6] * sx)),
                              Math.max(1, Math.round(F[o + 7] * sy)))) return i;
    }
    return -1;
  }

  return {
    str, raster, opaque, prepare, cover,
    // A frame is drawn: stand-ins counted from here.
    begin() {
      standIns = 0;
      draws++;
      const s = M._tq_web_scene_starts();
      if (s !== began) {
        began = s;
        sceneFrames = 0;
        made.start = { scene: s, frames: 0, onDemand: 0, missing: 0 };
      }
      made.start.frames = ++sceneFrames;
    },
    // The frame drawn since begin() has a picture missing.
    missed() {
      made.missing++;
      if (sceneFrames <= 3) made.start.missing++;
    },
    // Whether every picture since begin() was drawn from a raster of its own size.
    exact() { return standIns === 0; },
  };
};

// ---- texts ----------------------------------------------------------------------
window.tapquestTexts = (function () {
  const FONT = '"DejaVu Sans", "Verdana", "Bitstream Vera Sans", sans-serif';
  // Each script's own families first, as the window takes them (Noto, as
  // Debian and Android have them; then macOS's and iOS's, Windows'), the
  // Latin ones after for a Latin name or a digit among its letters.
  const SCRIPT_FONTS = {
    Arab: '"Noto Sans Arabic", "Geeza Pro", "Segoe UI", ',
    Deva: '"Noto Sans Devanagari", "Kohinoor Devanagari", "Nirmala UI", ',
    Jpan: '"Noto Sans CJK JP", "Noto Sans JP", "Hiragino Sans", "Yu Gothic", ',
    Hans: '"Noto Sans CJK SC", "Noto Sans SC", "PingFang SC", "Microsoft YaHei", ',
  };
  // The script a text is drawn in, from its first letter outside Latin's
  // (the window's rule, src/frontend/fonts.cpp).
  const SCRIPT_OF = [
    [/[\u0600-\u06FF\u0750-\u077F\u08A0-\u08FF\uFB50-\uFDFF\uFE70-\uFEFF]/, "Arab"],
    [/[\u0900-\u097F\uA8E0-\uA8FF]/, "Deva"],
    [/[\u3040-\u30FF\u31F0-\u31FF\uFF66-\uFF9F]/, "Jpan"],
    [/[\u3000-\u303F\u3400-\u4DBF\u4E00-\u9FFF\uF900-\uFAFF\uFF01-\uFF60]/, "Hans"],
  ];
  function scriptOf(text) {
    let first = -1, script = "Latn";
    for (const [re, name] of SCRIPT_OF) {
      const m = re.exec(text);
      if (m && (first < 0 || m.index < first)) first = m.index, script = name;
    }
    // Kana anywhere makes a text Japanese, as in the window.
    if (script === "Hans" && SCRIPT_OF[2][0].test(text)) script = "Jpan";
    return script;
  }

  function font(size, bold, script) {
    return (bold ? "bold " : "") + size + "px " + (SCRIPT_FONTS[script] || "") + FONT;
  }

  // Sets `ctx` up for `text`; its script.
  function style(ctx, text, size, bold) {
    const script = scriptOf(text);
    ctx.font = font(size, bold, script);
    ctx.direction = script === "Arab" ? "rtl" : "ltr";
    return script;
  }

  return {
    // A line of text below the one before, in text sizes.
    LINE_STEP: 1.17,
    // `text` (its lines) drawn on `ctx` centred on its origin in `fill`,
    // `stretch` wide.
    draw(ctx, text, size, bold, fill, stretch) {
      ctx.globalAlpha = 1;
      ctx.fillStyle = fill;
      const rtl = style(ctx, text, size, bold) === "Arab";
      ctx.textBaseline = "middle";
      if (stretch !== 1) ctx.scale(stretch, 1);
      const lines = text.split("\n");
      // The lines of a text written right to left end on the right; others are centred.
      let x = 0;
      if (rtl && lines.length > 1) {
        ctx.textAlign = "right";
        for (const line of lines) x = Math.max(x, ctx.measureText(line).width / 2);
      } else {
        ctx.textAlign = "center";
      }
      const step = size * this.LINE_STEP;
      let y = -((lines.length - 1) * step) / 2;
      for (const line of lines) {
        ctx.fillText(line, x, y);
        y += step;
      }
      ctx.direction = "ltr";
    },
    // The width of `text`'s widest line as `ctx` draws it.
    width(ctx, text, size, bold) {
      style(ctx, text, size, bold);
      let w = 0;
      for (const line of text.split("\n")) w = Math.max(w, ctx.measureText(line).width);
      ctx.direction = "ltr";
      return w;
    },
  };
})();

// ---- a frame --------------------------------------------------------------------
// drawView(base) draws the view at word `base` of the module's memory and
// returns whether every picture in it was drawn (none still missing).
window.tapquestWhenChanged = function (M, canvas, pictures, drawView, beside) {
  let complete = false;
  if (!beside) window.tapquestDraws = 0;
  function draw() {
    const start = performance.now();
    const base = M._tq_web_view(canvas.width, canvas.height) >> 2;
    if (beside) {
      // Every call, whole only with every picture at its own size.
      pictures.begin();
      complete = drawView(base) && pictures.exact();
      pictures.prepare(M.HEAPF32[base + 6], M.HEAPF32[base + 7], 4);
      return complete;
    }
    if (!M._tq_web_view_unchanged()) {
      window.tapquestDraws++;
      pictures.begin();
      complete = drawView(base);
      if (!complete) pictures.missed();
      // Whole only with every picture there at its own size: one still
      // being decoded, or stood in for by one of another size, changes what
      // the next frames draw.
      M._tq_web_view_drawn(complete && pictures.exact() ? 1 : 0);
    }
    // What is left of a frame's budget, a few milliseconds at most, makes
    // the art of the scenes to come.
    const F = M.HEAPF32;
    pictures.prepare(F[base + 6], F[base + 7], Math.min(4, 10 - (performance.now() - start)));
    return complete;
  }
  draw.complete = () => complete;
  // What the canvas showed is gone (a lost context): the next frame is drawn.
  draw.lost = () => M._tq_web_view_drawn(0);
  draw.pictures = pictures;
  return draw;
};

// The box (design pixels) the raster of the art item at word `o` is made
// for: the whole picture's when the item draws a part of it (a part is
// drawn out of the raster the whole picture has; `part`: whether to read
// that part, a button's icon being its whole picture), else its own w x h.
// The third value says whether it is a part.
window.tapquestRasterBox = function (F, o, w, h, part) {
  return part && F[o + 30] > 0 && F[o + 31] > 0 ? [F[o + 30], F[o + 31], true] : [w, h, false];
};

// The pixels [at, at + len) of a raster `size` pixels long that show the
// part from fraction f0 to f1 of it, as the window takes them: whole
// pixels; a part thinner than a pixel (an edge strip's) is the one pixel at
// its middle, kept a pixel in from the raster's ends, which may be partly
// clear.
window.tapquestPartPixels = function (f0, f1, size) {
  const p0 = f0 * size, p1 = f1 * size;
  if (p1 - p0 >= 1) {
    const at = Math.min(Math.max(Math.round(p0), 0), size - 1);
    return [at, Math.min(Math.max(Math.round(p1) - at, 1), size - at)];
  }
  const lo = size >= 3 ? 1 : 0, hi = size >= 3 ? size - 2 : size - 1;
  return [Math.min(Math.max(Math.floor((p0 + p1) / 2), lo), hi), 1];
};

// ---- the 2D canvas drawer -------------------------------------------------------
window.tapquestViewDrawer = function (M, canvas, beside) {
  const ctx = canvas.getContext("2d", { alpha: false });
  // A raster's tinted copies go with it.
  const pictures = window.tapquestPictures(M, { beside, dropped: (c) => untint(c) });
  const str = pictures.str;
  const texts = window.tapquestTexts;
  const HEADER = 8, PER_ITEM = 32;
  const KIND_RECT = 0, KIND_ART = 1, KIND_TEXT = 2, KIND_LABEL = 3, KIND_RING = 4;
  function rgba(c) {
    return `rgba(${c & 255},${(c >>> 8) & 255},${(c >>> 16) & 255},${(c >>> 24) / 255})`;
  }
  // The final colour of the item at word `o`, as the core decided it (its
  // look and opacity applied; channels 0..255).
  function shadeStyle(o) {
    const F = M.HEAPF32;
    return `rgba(${Math.round(F[o + 22])},${Math.round(F[o + 23])},${Math.round(F[o + 24])},${F[o + 25] / 255})`;
  }

  function placeholder(w, h, alpha) {
    ctx.fillStyle = `rgba(255,0,255,${alpha})`;
    ctx.fillRect(-w / 2, -h / 2, w, h);
  }

  // The raster `bm` multiplied by the colour r, g, b (0..255): a pressed or
  // disabled look, or a tint. Made once per raster and colour by canvas
  // compositing (a canvas filter on every frame costs a phone most of its
  // frame), kept with the raster.
  function tinted(bm, r, g, b) {
    const key = r + "," + g + "," + b;
    if (!bm.tints) bm.tints = new Map();
    let t = bm.tints.get(key);
    if (t) return t;
    t = document.createElement("canvas");
    t.width = bm.width;
    t.height = bm.height;
    const c = t.getContext("2d", { alpha: !bm.opaque });
    c.drawImage(bm, 0, 0);
    c.globalCompositeOperation = "multiply";
    c.fillStyle = `rgb(${r},${g},${b})`;
    c.fillRect(0, 0, t.width, t.height);
    // Multiplying filled the transparent parts too: the picture's own
    // coverage back.
    c.globalCompositeOperation = "destination-in";
    c.drawImage(bm, 0, 0);
    bm.tints.set(key, t);
    // The looks of one picture are few; a colour that runs (a fade) is not kept long.
    if (bm.tints.size > 4) {
      const [k, old] = bm.tints.entries().next().value;
      bm.tints.delete(k);
      old.width = old.height = 0;
    }
    return t;
  }
  function untint(bm) {
    if (!bm.tints) return;
    for (const t of bm.tints.values()) t.width = t.height = 0;
    bm.tints = null;
  }

  // `o`: the item's words, for its final colour (the picture multiplied by
  // it) and the part of the picture it draws; `alpha`: its own opacity, for
  // the placeholder; `part`: whether to read that part (a button's icon is
  // its whole picture).
  function drawArt(path, w, h, flags, alpha, o, id, dsx, dsy, part) {
    const F = M.HEAPF32;
    const [rw, rh, whole] = window.tapquestRasterBox(F, o, w, h, part);
    const pw = Math.max(1, Math.round(rw * dsx)), ph = Math.max(1, Math.round(rh * dsy));
    let bm = pictures.raster(path, pw, ph, id);
    if (bm === false) { placeholder(w, h, alpha); return true; }
    if (!bm) return false;
    const c = (i) => Math.min(255, Math.max(0, Math.round(F[o + i])));
    const r = c(22), g = c(23), b = c(24);
    if (r !== 255 || g !== 255 || b !== 255) bm = tinted(bm, r, g, b);
    ctx.globalAlpha = F[o + 25] / 255;
    if (flags & 3) ctx.scale(flags & 1 ? -1 : 1, flags & 2 ? -1 : 1);
    if (whole) {
      // Pixel for pixel, as the window takes a part: smoothing would blend
      // the pixels beside it into a strip stretched from one of them.
      const [sx, sw] = window.tapquestPartPixels(F[o + 26], F[o + 28], bm.width);
      const [sy, sh] = window.tapquestPartPixels(F[o + 27], F[o + 29], bm.height);
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(bm, sx, sy, sw, sh, -w / 2, -h / 2, w, h);
      ctx.imageSmoothingEnabled = true;
    } else {
      ctx.drawImage(bm, -w / 2, -h / 2, w, h);
    }
    return true;
  }

  function drawText(text, size, bold, fill, stretch) {
    texts.draw(ctx, text, size, bold, fill, stretch);
  }
  function textWidth(text, size, bold) {
    return texts.width(ctx, text, size, bold);
  }

  // The view at word `base`; whether every picture in it was drawn.
  function drawView(base) {
    const cw = canvas.width, ch = canvas.height;
    const U = M.HEAPU32, F = M.HEAPF32;
    const count = U[base];
    const lbx = U[base + 2], lby = U[base + 3];
    const sx = F[base + 6], sy = F[base + 7];
    // The whole canvas: the core's layers reach its edges past the design
    // screen (its bleed), so nothing here draws bars.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.save();
    // Start at the last item that hides everything before it.
    let first = pictures.cover(base);
    if (first < 0) {
      first = 0;
      ctx.fillStyle = rgba(U[base + 1]);
      ctx.fillRect(0, 0, cw, ch);
    }
    let drawnAll = true;
    for (let i = first; i < count; i++) {
      const o = base + HEADER + i * PER_ITEM;
      const kind = U[o], flags = U[o + 3];
      const x = F[o + 4], y = F[o + 5], w = F[o + 6], h = F[o + 7];
      const rot = F[o + 10], alpha = F[o + 11];
      if (alpha <= 0) continue;
      ctx.setTransform(sx, 0, 0, sy, lbx + x * sx, lby + y * sy);
      if (rot) ctx.rotate((rot * Math.PI) / 180);
      ctx.globalAlpha = 1;
      if (kind === KIND_RECT) {
        ctx.fillStyle = shadeStyle(o);
        ctx.fillRect(-w / 2, -h / 2, w, h);
      } else if (kind === KIND_RING) {
        // The outline inside its box, square cornered, as the window draws it.
        const line = Math.min(F[o + 12], w / 2, h / 2);
        ctx.strokeStyle = shadeStyle(o);
        ctx.lineWidth = line;
        ctx.lineJoin = "miter";
        ctx.strokeRect(-w / 2 + line / 2, -h / 2 + line / 2, w - line, h - line);
      } else if (kind === KIND_ART) {
        if (!drawArt(str(U[o + 16], U[o + 17]), w, h, flags, alpha, o, U[o + 20] + U[o + 21] * 4294967296, sx, sy, true))
          drawnAll = false;
      } else if (kind === KIND_TEXT) {
        drawText(str(U[o + 18], U[o + 19]), F[o + 13], (flags & 4) !== 0, shadeStyle(o), F[o + 14]);
      } else if (kind === KIND_LABEL) {
        const label = str(U[o + 18], U[o + 19]), icon = U[o + 17] ? F[o + 15] : 0;
        const size = F[o + 13], stretch = F[o + 14];
        const gap = icon > 0 && label ? 0.25 * icon : 0;
        const lw = label ? textWidth(label, size, true) * stretch : 0;
        let left = -(icon + gap + lw) / 2;
        if (icon > 0) {
          ctx.save();
          ctx.translate(left + icon / 2, 0);
          if (!drawArt(str(U[o + 16], U[o + 17]), icon, icon, 0, alpha, o, U[o + 20] + U[o + 21] * 4294967296 + 0.5, sx, sy, false))
            drawnAll = false;
          ctx.restore();
          left += icon + gap;
        }
        if (label) {
          ctx.translate(left + lw / 2, 0);
          drawText(label, size, true, shadeStyle(o), stretch);
        }
      }
    }
    ctx.restore();
    ctx.globalAlpha = 1;
    return drawnAll;
  }

  const draw = window.tapquestWhenChanged(M, canvas, pictures, drawView, beside);
  // A lost canvas comes back blank: what it showed is drawn again.
  canvas.addEventListener("contextrestored", draw.lost);
  // The width of a line of text at an em size in design pixels, as drawn
  // (the core fits texts into their plates with it).
  draw.measure = (text, size, bold) => textWidth(text, size, bold);
  // Makes the canvas carry out what it was told (for measuring a frame whole).
  draw.flush = () => ctx.getImageData(0, 0, 1, 1);
  draw.kind = "2d";
  return draw;
};
