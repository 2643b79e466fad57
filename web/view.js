// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Draws the core's view (src/engine/view.hpp) on the page's canvas, as the
// window's renderer draws it: letterboxed, art rasterised from its SVG at the
// size it is drawn in device pixels (once per size, kept in a canvas of its
// own), text in DejaVu
// Sans where the system has it. The list is read in place from the module's
// memory (tq_web_view); nothing here decides what is shown. A view the core
// says is the one last drawn whole on a canvas of this size is not drawn
// again: a still screen costs nothing (window.tapquestDraws counts the
// frames really drawn).
"use strict";
window.tapquestViewDrawer = function (M, canvas) {
  const ctx = canvas.getContext("2d", { alpha: false });
  const decoder = new TextDecoder();
  const HEADER = 8, PER_ITEM = 26;
  const KIND_RECT = 0, KIND_ART = 1, KIND_TEXT = 2, KIND_LABEL = 3;
  const FONT = '"DejaVu Sans", "Verdana", "Bitstream Vera Sans", sans-serif';

  // path -> {url, image (decoded SVG), failed, sizes: Map("WxH" -> canvas), last}
  const arts = new Map();
  const idSizes = new Map();   // item id -> "WxH" last drawn (a size that changes is a running tween)
  let pending = 0;             // rasters being made right now
  let standIns = 0;            // pictures this frame stretched from another size

  function str(p, n) {
    return n ? decoder.decode(M.HEAPU8.subarray(p, p + n)) : "";
  }
  function rgba(c) {
    return `rgba(${c & 255},${(c >>> 8) & 255},${(c >>> 16) & 255},${(c >>> 24) / 255})`;
  }
  // The final colour of the item at word `o`, as the core decided it (its
  // look and opacity applied; channels 0..255).
  function shadeStyle(o) {
    const F = M.HEAPF32;
    return `rgba(${Math.round(F[o + 22])},${Math.round(F[o + 23])},${Math.round(F[o + 24])},${F[o + 25] / 255})`;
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
      pending++;
      img.src = a.url;
      img.decode().then(() => { a.image = img; }, () => {
        a.failed = true;
        console.warn("tapquest: warning: cannot draw art " + path);
      }).finally(() => { pending--; });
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
  const MAX_RASTER = 4096;
  function rasterKey(pw, ph) {
    const s = Math.min(1, MAX_RASTER / Math.max(pw, ph));
    return Math.max(1, Math.round(pw * s)) + "x" + Math.max(1, Math.round(ph * s));
  }

  // The raster of `path` at pw x ph device pixels (within MAX_RASTER), made
  // once and kept; while it is being made (or while the size keeps changing)
  // the nearest one made before is stretched. Null when there is none yet.
  function raster(path, pw, ph, id) {
    const a = art(path);
    if (a.failed) return false;
    const key = rasterKey(pw, ph);
    const steady = idSizes.get(id) === key;
    idSizes.set(id, key);
    const have = a.sizes.get(key);
    if (have) { a.last = have; return have; }
    if (a.image && (steady || !a.last)) {
      // The SVG drawn at exactly this size (sharp at the device's pixel
      // ratio), kept as the raster: drawn from on this very frame.
      const [rw, rh] = key.split("x").map(Number);
      const c = document.createElement("canvas");
      c.width = rw;
      c.height = rh;
      c.getContext("2d").drawImage(a.image, 0, 0, rw, rh);
      a.sizes.set(key, c);
      a.last = c;
      // A few sizes per picture at most: tweens leave sizes behind.
      if (a.sizes.size > 6) {
        for (const k of a.sizes.keys()) {
          if (k !== key) { a.sizes.delete(k); break; }
        }
      }
      return c;
    }
    if (a.last) standIns++;
    return a.last;
  }

  // Whether the raster of the art at (p, n) made at the size drawn has
  // every pixel opaque; false while there is none at that size. Found out
  // once per raster, on the first frame after it is made.
  function opaqueRaster(p, n, dw, dh) {
    const a = arts.get(str(p, n));
    if (!a || a.failed) return false;
    const key = rasterKey(Math.max(1, Math.round(dw)), Math.max(1, Math.round(dh)));
    const c = a.sizes.get(key);
    if (!c) return false;
    if (c.opaque === undefined) {
      const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let solid = true;
      for (let i = 3; i < px.length; i += 4) {
        if (px[i] !== 255) { solid = false; break; }
      }
      c.opaque = solid;
      if (solid) {
        // Kept as a canvas without alpha: copied, not blended, when drawn.
        const d = document.createElement("canvas");
        d.width = c.width;
        d.height = c.height;
        d.getContext("2d", { alpha: false }).drawImage(c, 0, 0);
        d.opaque = true;
        a.sizes.set(key, d);
        if (a.last === c) a.last = d;
      }
    }
    return c.opaque;
  }

  function placeholder(w, h, alpha) {
    ctx.fillStyle = `rgba(255,0,255,${alpha})`;
    ctx.fillRect(-w / 2, -h / 2, w, h);
  }

  // `o`: the item's words, for its final colour (art's is a grey: a
  // brightness); `alpha`: its own opacity, for the placeholder.
  function drawArt(path, w, h, flags, alpha, o, id, dsx, dsy) {
    const pw = Math.max(1, Math.round(w * dsx)), ph = Math.max(1, Math.round(h * dsy));
    const bm = raster(path, pw, ph, id);
    if (bm === false) { placeholder(w, h, alpha); return true; }
    if (!bm) return false;
    const F = M.HEAPF32;
    const k = F[o + 22] / 255;
    ctx.globalAlpha = F[o + 25] / 255;
    if (k !== 1) ctx.filter = `brightness(${k})`;
    if (flags & 3) ctx.scale(flags & 1 ? -1 : 1, flags & 2 ? -1 : 1);
    ctx.drawImage(bm, -w / 2, -h / 2, w, h);
    if (k !== 1) ctx.filter = "none";
    return true;
  }

  function font(size, bold) {
    return (bold ? "bold " : "") + size + "px " + FONT;
  }

  function drawText(text, size, bold, style, stretch) {
    ctx.globalAlpha = 1;
    ctx.fillStyle = style;
    ctx.font = font(size, bold);
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    if (stretch !== 1) ctx.scale(stretch, 1);
    const lines = text.split("\n");
    const step = size * 1.17;
    let y = -((lines.length - 1) * step) / 2;
    for (const line of lines) {
      ctx.fillText(line, 0, y);
      y += step;
    }
  }

  function textWidth(text, size, bold) {
    ctx.font = font(size, bold);
    let w = 0;
    for (const line of text.split("\n")) w = Math.max(w, ctx.measureText(line).width);
    return w;
  }

  let complete = false;
  window.tapquestDraws = 0;
  // A lost canvas comes back blank: what it showed is drawn again.
  canvas.addEventListener("contextrestored", () => M._tq_web_view_drawn(0));

  function draw() {
    const cw = canvas.width, ch = canvas.height;
    const base = M._tq_web_view(cw, ch) >> 2;
    if (M._tq_web_view_unchanged()) return true;
    window.tapquestDraws++;
    standIns = 0;
    const U = M.HEAPU32, F = M.HEAPF32;
    const count = U[base];
    const lbx = U[base + 2], lby = U[base + 3];
    const sx = F[base + 6], sy = F[base + 7];
    // The whole canvas: the core's layers reach its edges past the design
    // screen (its bleed), so nothing here draws bars.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.save();
    // Start at the last item that hides everything before it: a rectangle
    // the core says covers the screen, or art it says covers the screen
    // whose raster at the size drawn has no transparent pixel.
    let first = -1;
    for (let i = count - 1; i >= 0; i--) {
      const o = base + HEADER + i * PER_ITEM, fl = U[o + 3];
      if (fl & 16) { first = i; break; }
      if ((fl & 32) && opaqueRaster(U[o + 16], U[o + 17], F[o + 6] * sx, F[o + 7] * sy)) { first = i; break; }
    }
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
      } else if (kind === KIND_ART) {
        if (!drawArt(str(U[o + 16], U[o + 17]), w, h, flags, alpha, o, U[o + 20] + U[o + 21] * 4294967296, sx, sy))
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
          if (!drawArt(str(U[o + 16], U[o + 17]), icon, icon, 0, alpha, o, U[o + 20] + U[o + 21] * 4294967296 + 0.5, sx, sy))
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
    ctx.filter = "none";
    ctx.globalAlpha = 1;
    complete = drawnAll;
    // Whole only once no picture is still being decoded or stood in for by
    // one of another size: either would change what this frame drew.
    M._tq_web_view_drawn(drawnAll && pending === 0 && standIns === 0 ? 1 : 0);
    return drawnAll;
  }
  draw.complete = () => complete;
  // Makes the canvas carry out what it was told (for measuring a frame whole).
  draw.flush = () => ctx.getImageData(0, 0, 1, 1);
  draw.pending = () => pending;
  return draw;
};
