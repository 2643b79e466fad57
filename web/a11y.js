// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The screen's mirror for screen readers: the core says what a screen reader
// is told of each frame (tq_web_mirror: src/session/screen_reader.hpp), and
// this lays it out as real elements over the canvas, exactly where the art
// is, so that a screen reader, explore-by-touch on a phone and the Tab key
// find the game's buttons where they are drawn: a <button> for each button a
// tap reaches (named by its label), a heading for the level's question, a
// paragraph for each other text shown; and it says in a polite live region
// what happens (a level starting, a failure, the end).
//
// The elements are kept from frame to frame, one per item of the core's,
// and the page is only changed where something changed: a frame like the
// last costs one call and no allocation. Taps and clicks on the elements go
// to the canvas's own pointer path (page.js listens on the whole stage); a
// press that no pointer made (Enter or Space on a focused button, a screen
// reader's activation) presses the game's button as a tap does
// (tq_web_mirror_press). Nothing here decides what is shown.
"use strict";
window.tapquestMirror = function (M, canvas, stage, root, live) {
  const HEADER = 6, PER_ITEM = 10;
  const KIND_BUTTON = 0, KIND_HEADING = 2;
  const decoder = new TextDecoder();
  const shown = new Map();   // item id -> {el, kind, enabled, name, left, top, width, height, size}
  let digest = [-1, -1];
  let said = -1;
  let cssW = -1, cssH = -1, devW = -1, devH = -1;
  let round = 0;
  let focused = -1;       // the game's focus, as last followed
  let following = false;  // the keyboard's focus is being moved to the game's

  function str(p, n) {
    return n ? decoder.decode(M.HEAPU8.subarray(p, p + n)) : "";
  }

  // A press the pointer made went through the canvas's path already: the
  // click that follows it is not a second press.
  let pointerAt = -Infinity;
  stage.addEventListener("pointerdown", (e) => { pointerAt = e.timeStamp; }, true);
  function pressed(e) {
    const el = e.currentTarget;
    const byPointer = e.timeStamp - pointerAt < 2000;
    pointerAt = -Infinity;
    if (byPointer || !el.tqId) return;
    M._tq_web_mirror_press(el.tqId[0], el.tqId[1]);
  }
  // A pointer's click lands on the stage (the canvas holds the pointer).
  stage.addEventListener("click", (e) => { if (!e.target.closest("#mirror button")) pointerAt = -Infinity; });

  function make(kind) {
    let el;
    if (kind === KIND_BUTTON) {
      el = document.createElement("button");
      el.type = "button";
      el.addEventListener("click", pressed);
      // The game's focus ring follows the keyboard's focus.
      el.addEventListener("focus", () => { if (el.tqId && !following) M._tq_web_focus_on(el.tqId[0], el.tqId[1]); });
    } else {
      el = document.createElement(kind === KIND_HEADING ? "h2" : "p");
    }
    return el;
  }

  // Words said aloud: the live region's text is replaced, and cleared
  // first, so that the same words said again are heard again.
  function say(text) {
    live.textContent = "";
    requestAnimationFrame(() => { live.textContent = text; });
  }

  function update() {
    const base = M._tq_web_mirror(canvas.width, canvas.height) >> 2;
    const U = M.HEAPU32, F = M.HEAPF32;
    if (U[base + 3] !== said) {
      if (said !== -1) say(str(U[base + 4], U[base + 5]));
      said = U[base + 3];
    }
    // Canvas pixels to the stage's CSS pixels, as the canvas is shown.
    const w = canvas.clientWidth, h = canvas.clientHeight;
    if (U[base + 1] === digest[0] && U[base + 2] === digest[1] && w === cssW && h === cssH &&
        canvas.width === devW && canvas.height === devH) {
      followFocus();
      return;
    }
    digest[0] = U[base + 1];
    digest[1] = U[base + 2];
    cssW = w, cssH = h, devW = canvas.width, devH = canvas.height;
    const kx = w / Math.max(devW, 1), ky = h / Math.max(devH, 1);
    round++;
    const count = U[base];
    for (let i = 0; i < count; i++) {
      const o = base + HEADER + i * PER_ITEM;
      const kind = U[o] & 255, enabled = (U[o] >> 8 & 1) === 1;
      const id = U[o + 1] + U[o + 2] * 4294967296;
      let m = shown.get(id);
      if (m && m.kind !== kind) {
        m.el.remove();
        m = undefined;
      }
      if (!m) {
        m = { el: make(kind), kind, enabled: null, name: null, left: 0, top: 0, width: -1, height: -1, size: -1, round };
        m.el.tqId = [U[o + 1], U[o + 2]];
        shown.set(id, m);
      }
      m.round = round;
      const el = m.el;
      const name = str(U[o + 8], U[o + 9]);
      if (name !== m.name) { el.textContent = name; m.name = name; }
      if (kind === KIND_BUTTON && enabled !== m.enabled) { el.disabled = !enabled; m.enabled = enabled; }
      const left = F[o + 3] * kx, top = F[o + 4] * ky, width = F[o + 5] * kx, height = F[o + 6] * ky;
      const size = F[o + 7] * ky;
      if (left !== m.left || top !== m.top) {
        el.style.left = left + "px";
        el.style.top = top + "px";
        m.left = left, m.top = top;
      }
      if (kind === KIND_BUTTON && (width !== m.width || height !== m.height)) {
        el.style.width = width + "px";
        el.style.height = height + "px";
        m.width = width, m.height = height;
      }
      if (kind !== KIND_BUTTON && size !== m.size) {
        el.style.fontSize = size + "px";
        m.size = size;
      }
      // In the core's reading order: the order Tab follows.
      const at = root.children[i];
      if (at !== el) root.insertBefore(el, at || null);
    }
    for (const [id, m] of shown) {
      if (m.round === round) continue;
      m.el.remove();
      shown.delete(id);
    }
    followFocus();
  }

  // Keys or a pad moved the game's focus: the keyboard's focus (and a screen
  // reader's with it) goes to the same button, unless the player is busy
  // with something else on the page.
  function followFocus() {
    const f = M._tq_web_focused_mirror_id();
    if (f === focused) return;
    focused = f;
    const m = shown.get(f);
    const active = document.activeElement;
    if (!m || active === m.el || !(active === document.body || active === canvas || root.contains(active))) return;
    following = true;
    m.el.focus({ preventScroll: true });
    following = false;
  }

  return {
    update,
    // The mirror's element for the item `id` (tests), or null.
    element(id) { const m = shown.get(id); return m ? m.el : null; },
  };
};
