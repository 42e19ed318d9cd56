// Rendering raw HTML costs a sanitiser's parse per piece, and a README of many HTML blocks
// would pay for every piece of the parsed part before its first frame. Pieces are rendered
// instead just before the next frame when they are near the visible part of the page, and
// the rest in slices when the page is idle; until then a piece shows its source.

import { whenIdle } from '../lazy-part.js';
import { recordSpan } from '../timeline.js';

// How far outside the visible part a piece is rendered before that frame.
const NEAR_PX = 800;
// How long one idle slice renders.
const SLICE_MS = 8;

// Each waiting piece's element and what renders it.
const waiting = new Map();
let frameAsked = false;
let idleAsked = false;

const now = () => (globalThis.performance ? performance.now() : Date.now());

// Renders `dom` with `render` soon (at once when the page has no frames).
export function renderSoon(dom, render) {
  waiting.set(dom, render);
  if (frameAsked) return;
  if (typeof globalThis.requestAnimationFrame !== 'function') {
    renderNow(dom);
    return;
  }
  frameAsked = true;
  requestAnimationFrame(renderNear);
}

// Renders `dom` now if it is waiting.
export function renderNow(dom) {
  const render = waiting.get(dom);
  if (!render) return;
  waiting.delete(dom);
  render();
}

// `dom` is gone: nothing to render.
export function forgetRender(dom) {
  waiting.delete(dom);
}

function renderNear() {
  frameAsked = false;
  const started = now();
  const height = globalThis.innerHeight ?? 0;
  // All positions first, then all rendering: one layout.
  const near = [];
  for (const dom of waiting.keys()) {
    if (!dom.isConnected) continue;
    const box = dom.getBoundingClientRect();
    if (box.bottom >= -NEAR_PX && box.top <= height + NEAR_PX) near.push(dom);
  }
  for (const dom of near) renderNow(dom);
  if (near.length) recordSpan('veltrin-html-render', started);
  askIdle();
}

function askIdle() {
  if (idleAsked || waiting.size === 0) return;
  idleAsked = true;
  whenIdle(renderSlice);
}

function renderSlice() {
  idleAsked = false;
  const started = now();
  const end = started + SLICE_MS;
  for (const dom of [...waiting.keys()]) {
    if (now() > end) break;
    renderNow(dom);
  }
  recordSpan('veltrin-html-render', started);
  askIdle();
}
