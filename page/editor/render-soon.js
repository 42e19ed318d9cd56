// Rendering raw HTML costs a sanitiser's parse per piece, and a README of many HTML blocks
// would pay for every piece of the parsed part before its first frame. A piece near the top
// of the document (the first screen of a README, its header) is rendered at once, as it is
// built; any other is rendered when it comes near the visible part, or when the page is
// idle, in slices; until then it shows its source.

import { whenIdle } from '../lazy-part.js';
import { recordSpan } from '../timeline.js';

// Pieces before this document position (about a first screen of a README) are rendered as
// they are built.
export const EARLY_POSITIONS = 2500;
// How far outside the visible part a piece is rendered ahead of being seen.
const AHEAD = '800px 0px';
// How long one idle slice renders.
const SLICE_MS = 8;

// Each waiting piece's element and what renders it.
const waiting = new Map();
let idleAsked = false;
let observer = null;

const now = () => (globalThis.performance ? performance.now() : Date.now());

function nearObserver() {
  if (!observer && typeof IntersectionObserver === 'function') {
    observer = new IntersectionObserver(
      (entries) => {
        const started = now();
        for (const entry of entries) if (entry.isIntersecting) renderNow(entry.target);
        recordSpan('veltrin-html-render', started);
      },
      { rootMargin: AHEAD },
    );
  }
  return observer;
}

// Renders `dom` with `render`: at once when `early`, otherwise soon.
export function renderSoon(dom, render, { early = false } = {}) {
  if (early) {
    render();
    return;
  }
  waiting.set(dom, render);
  nearObserver()?.observe(dom);
  askIdle();
}

// Renders `dom` now if it is waiting.
export function renderNow(dom) {
  const render = waiting.get(dom);
  if (!render) return;
  forgetRender(dom);
  render();
}

// `dom` is gone, or rendered otherwise: nothing to render.
export function forgetRender(dom) {
  if (!waiting.delete(dom)) return;
  observer?.unobserve(dom);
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
