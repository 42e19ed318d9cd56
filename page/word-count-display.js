// The word count at the right end of the toolbar: the active editor's count, updated a
// moment after each edit or selection change (only edited blocks are counted again), and
// the characters and reading time on hover.

import { activeEditor, onEditorUpdate } from './editor/active-editor.js';
import { countLabel, countTitle, createWordCounter } from './editor/word-count.js';
import { recordSpan } from './timeline.js';

const DELAY_MS = 150;
// How long one idle slice may count unparsed chunks.
const SLICE_MS = 8;

function idle(run) {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 500 });
  else setTimeout(run, 16);
}

export function createWordCountDisplay(element, { editor = activeEditor, subscribe = onEditorUpdate, whenIdle = idle } = {}) {
  let counter = null;
  let counterView = null;
  let timer = null;
  let counting = false;

  function refresh() {
    const started = performance.now();
    try {
      update();
    } finally {
      recordSpan('veltrin-word-count', started);
    }
  }

  function update() {
    timer = null;
    const active = editor();
    if (!active) {
      element.textContent = '';
      element.title = '';
      return;
    }
    const { view, lazy } = active;
    if (counterView !== view) {
      counterView = view;
      counter = createWordCounter(lazy.chunks);
    }
    const { state } = view;
    const totals = counter.total(state.doc);
    const { from, to, empty } = state.selection;
    const selected = empty ? null : counter.between(state.doc, from, to);
    element.textContent = countLabel(totals, selected);
    element.title = countTitle(totals);
    if (!totals.complete) countRest(view);
  }

  // Counts the unparsed chunks in idle slices, then shows the whole count.
  function countRest(view) {
    if (counting) return;
    counting = true;
    const slice = () => {
      if (counterView !== view) {
        counting = false;
        return;
      }
      const start = performance.now();
      const missing = counter.uncounted(view.state.doc);
      for (const index of missing) {
        counter.countChunk(index);
        if (performance.now() - start > SLICE_MS) break;
      }
      if (counter.uncounted(view.state.doc).length) whenIdle(slice);
      else {
        counting = false;
        refresh();
      }
    };
    whenIdle(slice);
  }

  function schedule() {
    if (timer === null) timer = setTimeout(refresh, DELAY_MS);
  }

  subscribe((active, change) => {
    // The benchmarks turn the count off (the page's `veltrinWordCount` false) to compare.
    if (globalThis.veltrinWordCount === false) return;
    // A new document is counted as it shows (its count comes with it, not a moment later).
    if (change.replaced) {
      counterView = null;
      counting = false;
      Promise.resolve().then(refresh);
      return;
    }
    if (change.docChanged || change.selectionChanged) schedule();
  });
  refresh();
  return { refresh };
}
