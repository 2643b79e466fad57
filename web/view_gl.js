// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Draws the core's view (src/engine/view.hpp) through WebGL (2, or 1), with
// the phone's GPU: what web/view.js's 2D drawer draws, the same way, from
// the same parts (tapquestPictures: the rasters, made ahead; tapquestTexts:
// the letters; tapquestWhenChanged: nothing drawn while nothing changes).
// Each raster is uploaded once as a texture (one made ahead as soon as it
// is made); each text is drawn by the browser into a 2D canvas once per
// text and size and uploaded, kept while it is shown. Every item's final
// colour comes from the view (its look, tint and opacity already applied):
// the shader multiplies the texture by it. Items are quads in one vertex
// buffer, drawn in one call per run of items on the same texture. Placement
// (the letterbox, each item's box) is the view's; nothing here decides what
// is shown.
//
// tapquestGLDrawer(M, canvas, {software, beside}) is the drawer, or null
// when the browser gives no WebGL context. Without `software` a context the
// browser draws on the CPU is refused too: the page then draws with the 2D
// canvas (web/page.js says why). `beside`: a drawer next to the page's own
// (tapquestWhenChanged).
"use strict";
window.tapquestGLDrawer = function (M, canvas, opts = {}) {
  const texts = window.tapquestTexts;
  const HEADER = 8, PER_ITEM = 32;
  const KIND_RECT = 0, KIND_ART = 1, KIND_TEXT = 2, KIND_LABEL = 3, KIND_RING = 4;
  const attrs = { alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: true,
                  preserveDrawingBuffer: false, failIfMajorPerformanceCaveat: !opts.software };
  // Asked on a canvas of its own first: a canvas that gave a WebGL context
  // can no longer give a 2D one. The browser's own signal for software GL is
  // its "major performance caveat"; a browser that was told to use its
  // software GL as its GPU (headless Chromium's SwiftShader) does not raise
  // it, and says so in the renderer's name.
  if (!opts.software) {
    const probe = document.createElement("canvas").getContext("webgl", attrs);
    if (!probe) return null;
    const info = probe.getExtension("WEBGL_debug_renderer_info");
    const renderer = String(probe.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : probe.RENDERER));
    const done = probe.getExtension("WEBGL_lose_context");
    if (done) done.loseContext();
    if (/SwiftShader|llvmpipe|softpipe|lavapipe/i.test(renderer)) return null;
  }
  let gl = canvas.getContext("webgl2", attrs), kind = "webgl2";
  if (!gl) { gl = canvas.getContext("webgl", attrs); kind = "webgl"; }
  if (!gl) return null;

  // One vertex: x, y in device pixels, u, v, and the colour as four bytes
  // (premultiplied by its alpha): 20 bytes. Quads of four vertices, six
  // indices; a 16-bit index buffer holds 16384 of them (WebGL 1's limit).
  const STRIDE = 20, MAX_QUADS = 16384;
  const vbytes = new ArrayBuffer(MAX_QUADS * 4 * STRIDE);
  const vf = new Float32Array(vbytes), vb = new Uint8Array(vbytes);
  let quads = 0;
  let runTexture = null;   // the texture of the quads queued since the last draw call
  let generation = 0;      // textures of an earlier context (lost since) are gone

  let uSize, white;
  function setUp() {
    const vs = `attribute vec2 a_pos; attribute vec2 a_uv; attribute vec4 a_colour;
      uniform vec2 u_size; varying vec2 v_uv; varying vec4 v_colour;
      void main() {
        v_uv = a_uv; v_colour = a_colour;
        gl_Position = vec4(a_pos.x / u_size.x * 2.0 - 1.0, 1.0 - a_pos.y / u_size.y * 2.0, 0.0, 1.0);
      }`;
    const fs = `#ifdef GL_FRAGMENT_PRECISION_HIGH
      precision highp float;
      #else
      precision mediump float;
      #endif
      uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_colour;
      void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_colour; }`;
    const shader = (type, src) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, src);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, vs));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fs));
    gl.bindAttribLocation(program, 0, "a_pos");
    gl.bindAttribLocation(program, 1, "a_uv");
    gl.bindAttribLocation(program, 2, "a_colour");
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
      throw new Error("the drawing shader does not link: " + gl.getProgramInfoLog(program));
    gl.useProgram(program);
    uSize = gl.getUniformLocation(program, "u_size");
    gl.uniform1i(gl.getUniformLocation(program, "u_texture"), 0);

    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, vbytes.byteLength, gl.DYNAMIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, STRIDE, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, STRIDE, 8);
    gl.vertexAttribPointer(2, 4, gl.UNSIGNED_BYTE, true, STRIDE, 16);
    const index = new Uint16Array(MAX_QUADS * 6);
    for (let q = 0; q < MAX_QUADS; q++) {
      const v = q * 4, i = q * 6;
      index[i] = v; index[i + 1] = v + 1; index[i + 2] = v + 2;
      index[i + 3] = v; index[i + 4] = v + 2; index[i + 5] = v + 3;
    }
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, index, gl.STATIC_DRAW);

    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.activeTexture(gl.TEXTURE0);
    // Rectangles, rings and placeholders: a texture of one white pixel.
    white = texture();
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));
  }

  function texture() {
    flush();   // what is queued is drawn with the texture bound now
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    runTexture = null;  // bound now: the next run binds its own again
    return t;
  }
  // A 2D canvas's pixels as a texture: {texture, generation}.
  function upload(source) {
    const t = texture();
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
    return { texture: t, generation };
  }
  function release(held) {
    if (held && held.generation === generation) gl.deleteTexture(held.texture);
  }

  function flush() {
    if (!quads) return;
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, new Uint8Array(vbytes, 0, quads * 4 * STRIDE));
    gl.drawElements(gl.TRIANGLES, quads * 6, gl.UNSIGNED_SHORT, 0);
    quads = 0;
  }

  // The item's place on the canvas: its centre in device pixels, its scale
  // and rotation; quads are given in its own (design pixel) frame.
  let X = 0, Y = 0, SX = 1, SY = 1, COS = 1, SIN = 0;
  // A quad of `tex` centred at (cx, cy) of the item's frame, w x h design
  // pixels, texture corners u0 v0 - u1 v1, in the colour (0..255, not
  // premultiplied) r g b a. `snap`: its top left corner on a whole device
  // pixel (text, drawn pixel for pixel).
  function quad(tex, cx, cy, w, h, u0, v0, u1, v1, r, g, b, a, snap) {
    if (runTexture !== tex || quads === MAX_QUADS) {
      flush();
      if (runTexture !== tex) {
        gl.bindTexture(gl.TEXTURE_2D, tex);
        runTexture = tex;
      }
    }
    const k = Math.min(Math.max(a, 0), 255) / 255;
    const cr = Math.min(Math.max(r, 0), 255) * k, cg = Math.min(Math.max(g, 0), 255) * k,
          cb = Math.min(Math.max(b, 0), 255) * k, ca = k * 255;
    let ox = 0, oy = 0;
    if (snap && SIN === 0 && COS === 1) {
      const left = X + SX * (cx - w / 2), top = Y + SY * (cy - h / 2);
      ox = Math.round(left) - left;
      oy = Math.round(top) - top;
    }
    let f = quads * 4 * (STRIDE / 4), at = quads * 4 * STRIDE + 16;
    for (let c = 0; c < 4; c++) {
      const right = c === 1 || c === 2, below = c >= 2;
      const lx = cx + (right ? 0.5 : -0.5) * w, ly = cy + (below ? 0.5 : -0.5) * h;
      vf[f] = X + SX * (COS * lx - SIN * ly) + ox;
      vf[f + 1] = Y + SY * (SIN * lx + COS * ly) + oy;
      vf[f + 2] = right ? u1 : u0;
      vf[f + 3] = below ? v1 : v0;
      vb[at] = cr; vb[at + 1] = cg; vb[at + 2] = cb; vb[at + 3] = ca;
      f += STRIDE / 4;
      at += STRIDE;
    }
    quads++;
  }
  function fill(cx, cy, w, h, r, g, b, a) {
    quad(white, cx, cy, w, h, 0.5, 0.5, 0.5, 0.5, r, g, b, a, false);
  }

  // ---- pictures: the shared rasters, each uploaded once ----
  const limit = Math.min(4096, gl.getParameter(gl.MAX_TEXTURE_SIZE) || 4096);
  const pictures = window.tapquestPictures(M, {
    beside: opts.beside, limit,
    // Made ahead: uploaded now, within the frame's slice of work ahead,
    // rather than by the first frame that draws it.
    made: (c) => { if (!lost) textureOf(c); },
    dropped: (c) => { release(c.held); c.held = null; },
  });
  const str = pictures.str;
  function textureOf(c) {
    if (!c.held || c.held.generation !== generation) c.held = upload(c);
    return c.held.texture;
  }
  // Art `path` in a w x h design pixel box centred at (cx, cy) of the item's
  // frame, in the item's colour (words at `o`). False when its raster is
  // not there yet.
  // `part`: whether to read the part of the picture the item draws (a
  // button's icon is its whole picture).
  function drawArt(path, cx, cy, w, h, flags, alpha, o, id, part) {
    const F = M.HEAPF32;
    const [rw, rh, whole] = window.tapquestRasterBox(F, o, w, h, part);
    const pw = Math.max(1, Math.round(rw * SX)), ph = Math.max(1, Math.round(rh * SY));
    const c = pictures.raster(path, pw, ph, id);
    if (c === false) {   // cannot be drawn: a placeholder, as the window shows
      fill(cx, cy, w, h, 255, 0, 255, 255 * alpha);
      return true;
    }
    if (!c) return false;
    let u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (whole) {
      // The part's pixels as the 2D drawer takes them; a one-pixel part is
      // sampled at that pixel's centre all along, so no neighbour blends in.
      const span = (f0, f1, size) => {
        const [at, len] = window.tapquestPartPixels(f0, f1, size);
        return len === 1 ? [(at + 0.5) / size, (at + 0.5) / size] : [at / size, (at + len) / size];
      };
      [u0, u1] = span(F[o + 26], F[o + 28], c.width);
      [v0, v1] = span(F[o + 27], F[o + 29], c.height);
    }
    const fx = flags & 1, fy = flags & 2;
    quad(textureOf(c), cx, cy, w, h, fx ? u1 : u0, fy ? v1 : v0, fx ? u0 : u1, fy ? v0 : v1,
         F[o + 22], F[o + 23], F[o + 24], F[o + 25], false);
    return true;
  }

  // ---- text ----
  const scratch = document.createElement("canvas");   // where texts are drawn, and measured
  const sctx = scratch.getContext("2d");
  // "text|size|bold|stretch|scale" -> {held, w, h (device pixels), width
  // (design pixels, the widest line), seen (the frame it was last drawn in)}
  const textures = new Map();
  let frameNo = 0;
  // The texture of `text` at `size` design pixels, white, at the canvas's
  // scale: the browser's own letters, as the 2D drawer draws them.
  function textTexture(text, size, bold, stretch) {
    const key = text + "|" + size + "|" + (bold ? 1 : 0) + "|" + stretch + "|" + SX + "|" + SY;
    let t = textures.get(key);
    if (!t || t.held.generation !== generation) {
      const lines = text.split("\n").length;
      const width = texts.width(sctx, text, size, bold);
      // Room around the letters for what reaches past their box (accents,
      // descenders, a bold stroke's overhang).
      const padX = size * 0.5, padY = size * 0.75;
      const bw = width * stretch + 2 * padX, bh = (lines - 1) * size * texts.LINE_STEP + 2 * padY;
      const rw = Math.max(1, Math.min(limit, Math.ceil(bw * SX))), rh = Math.max(1, Math.min(limit, Math.ceil(bh * SY)));
      scratch.width = rw;
      scratch.height = rh;
      sctx.setTransform(SX, 0, 0, SY, rw / 2, rh / 2);
      texts.draw(sctx, text, size, bold, "#fff", stretch);
      sctx.setTransform(1, 0, 0, 1, 0, 0);
      t = { held: upload(scratch), w: rw, h: rh, width };
      textures.set(key, t);
    }
    t.seen = frameNo;
    return t;
  }
  // Texts not drawn for a while let go of their textures.
  function forgetTexts() {
    if (frameNo % 60) return;
    for (const [key, t] of textures) {
      if (frameNo - t.seen > 60) {
        release(t.held);
        textures.delete(key);
      }
    }
  }
  function drawText(t, cx, cy, o) {
    const F = M.HEAPF32;
    quad(t.held.texture, cx, cy, t.w / SX, t.h / SY, 0, 0, 1, 1, F[o + 22], F[o + 23], F[o + 24], F[o + 25], true);
  }

  // ---- a lost context (the GPU reset, the tab long in the background) ----
  let lost = false;
  canvas.addEventListener("webglcontextlost", (e) => {
    e.preventDefault();   // asks for it back
    lost = true;
  });
  canvas.addEventListener("webglcontextrestored", () => {
    // Every texture went with it: uploaded again as they are drawn.
    generation++;
    textures.clear();
    quads = 0;
    runTexture = null;
    setUp();
    lost = false;
    draw.lost();
  });
  setUp();

  // The view at word `base`; whether every picture in it was drawn.
  function drawView(base) {
    if (lost) return false;
    const cw = canvas.width, ch = canvas.height;
    const U = M.HEAPU32, F = M.HEAPF32;
    const count = U[base];
    const lbx = U[base + 2], lby = U[base + 3];
    const sx = F[base + 6], sy = F[base + 7];
    frameNo++;
    gl.viewport(0, 0, cw, ch);
    gl.uniform2f(uSize, cw, ch);
    // Start at the last item that hides everything before it.
    let first = pictures.cover(base);
    // The whole canvas: the core's layers reach its edges past the design
    // screen (its bleed). With nothing covering the screen, the view's
    // background first; a cover is drawn without blending: nothing under
    // it shows.
    if (first < 0) {
      first = 0;
      const bg = U[base + 1];
      gl.clearColor((bg & 255) / 255, ((bg >>> 8) & 255) / 255, ((bg >>> 16) & 255) / 255, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
    } else {
      gl.disable(gl.BLEND);
    }
    SX = sx;
    SY = sy;
    let drawnAll = true;
    for (let i = first; i < count; i++) {
      const o = base + HEADER + i * PER_ITEM;
      const k = U[o], flags = U[o + 3];
      const w = F[o + 6], h = F[o + 7];
      const rot = F[o + 10], alpha = F[o + 11];
      if (alpha > 0) {
        X = lbx + F[o + 4] * sx;
        Y = lby + F[o + 5] * sy;
        COS = rot ? Math.cos((rot * Math.PI) / 180) : 1;
        SIN = rot ? Math.sin((rot * Math.PI) / 180) : 0;
        const id = U[o + 20] + U[o + 21] * 4294967296;
        const r = F[o + 22], g = F[o + 23], b = F[o + 24], a = F[o + 25];
        if (k === KIND_RECT) {
          fill(0, 0, w, h, r, g, b, a);
        } else if (k === KIND_RING) {
          // The outline inside its box, square cornered: four bands.
          const line = Math.min(F[o + 12], w / 2, h / 2);
          fill(0, (line - h) / 2, w, line, r, g, b, a);
          fill(0, (h - line) / 2, w, line, r, g, b, a);
          fill((line - w) / 2, 0, line, h - 2 * line, r, g, b, a);
          fill((w - line) / 2, 0, line, h - 2 * line, r, g, b, a);
        } else if (k === KIND_ART) {
          if (!drawArt(str(U[o + 16], U[o + 17]), 0, 0, w, h, flags, alpha, o, id, true)) drawnAll = false;
        } else if (k === KIND_TEXT) {
          drawText(textTexture(str(U[o + 18], U[o + 19]), F[o + 13], (flags & 4) !== 0, F[o + 14]), 0, 0, o);
        } else if (k === KIND_LABEL) {
          const label = str(U[o + 18], U[o + 19]), icon = U[o + 17] ? F[o + 15] : 0;
          const size = F[o + 13], stretch = F[o + 14];
          const gap = icon > 0 && label ? 0.25 * icon : 0;
          const t = label ? textTexture(label, size, true, stretch) : null;
          const lw = t ? t.width * stretch : 0;
          let left = -(icon + gap + lw) / 2;
          if (icon > 0) {
            if (!drawArt(str(U[o + 16], U[o + 17]), left + icon / 2, 0, icon, icon, 0, alpha, o, id + 0.5, false))
              drawnAll = false;
            left += icon + gap;
          }
          if (t) drawText(t, left + lw / 2, 0, o);
        }
      }
      if (i === first) {
        flush();
        gl.enable(gl.BLEND);
      }
    }
    flush();
    forgetTexts();
    return drawnAll;
  }

  const draw = window.tapquestWhenChanged(M, canvas, pictures, drawView, opts.beside);
  // The width of a line of text at an em size in design pixels, as drawn
  // (the core fits texts into their plates with it).
  draw.measure = (text, size, bold) => texts.width(sctx, text, size, bold);
  // Makes the GPU carry out what it was told (for measuring a frame whole).
  draw.flush = () => gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  draw.kind = kind;
  return draw;
};
