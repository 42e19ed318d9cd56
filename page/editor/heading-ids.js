// Keeps every heading's `id` attribute in step with its text, with the same
// ids as the editor's own heading-id plugin: the id generator's id of the
// heading's text, and for the second and later headings with the same id
// "-#2", "-#3", ... appended; headings without text keep theirs. That plugin
// walks the whole document and computes every heading's id after every change;
// this one keeps a list of the headings in document order with their
// generated ids, rescans only the parts a transaction changed, and checks
// only the headings that share an id with a heading that was added, removed
// or changed.
//
// One deliberate difference: the count of each id is kept in a Map, so a
// heading such as "Constructor" gets the id "constructor", where the plain
// object of the editor's plugin produced "constructor-#function Object()...".

import { headingIdGenerator, headingSchema } from '@milkdown/kit/preset/commonmark';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';
import { whenIdle } from '../lazy-part.js';
import { changedRanges, widened } from './changed-ranges.js';

export const headingIdsKey = new PluginKey('VELTRIN_HEADING_IDS');

// The headings with text inside the ranges of `doc`, as { pos, base } with
// the generator's id as `base`.
function headingsIn(doc, ranges, headingType, getId) {
  const found = new Map();
  for (const [from, to] of ranges) {
    doc.nodesBetween(from, to, (node, pos) => {
      if (node.type === headingType) {
        if (!found.has(pos) && node.textContent.trim().length > 0) found.set(pos, { pos, base: getId(node) });
        return false;
      }
      // Text blocks and leaves hold no headings.
      return !node.isTextblock;
    });
  }
  return found;
}

// The tracked headings of the document after `tr`, and the ids whose
// headings must be checked.
function afterTransaction(tracked, tr, headingType, getId) {
  const ranges = widened(changedRanges(tr), tr.doc);
  const found = headingsIn(tr.doc, ranges, headingType, getId);
  const touched = new Set();
  const inRange = (pos) => ranges.some(([from, to]) => pos >= from && pos < to);
  const kept = [];
  for (const heading of tracked) {
    const mapped = tr.mapping.mapResult(heading.pos, 1);
    if (mapped.deleted || inRange(mapped.pos) || found.has(mapped.pos)) {
      touched.add(heading.base);
      continue;
    }
    kept.push(mapped.pos === heading.pos ? heading : { pos: mapped.pos, base: heading.base });
  }
  for (const heading of found.values()) touched.add(heading.base);
  const headings = kept.concat([...found.values()]).sort((a, b) => a.pos - b.pos);
  return { headings, touched };
}

export const headingIds = $prose((ctx) => {
  const headingType = headingSchema.type(ctx);
  const getId = (node) => ctx.get(headingIdGenerator.key)(node);
  // Plugin states whose touched ids have been checked; a state not checked
  // yet (the view was composing) passes its touched ids on to the next one.
  const checked = new WeakSet();

  function sync(view) {
    if (view.composing) return;
    const { state } = view;
    const { headings, touched } = headingIdsKey.getState(state);
    checked.add(headingIdsKey.getState(state));
    if (touched.size === 0) return;
    const tr = state.tr.setMeta('addToHistory', false);
    const counts = new Map();
    let changed = false;
    for (const { pos, base } of headings) {
      const count = (counts.get(base) ?? 0) + 1;
      counts.set(base, count);
      if (!touched.has(base)) continue;
      const id = count > 1 ? `${base}-#${count}` : base;
      const node = state.doc.nodeAt(pos);
      if (node.attrs.id !== id) {
        changed = true;
        tr.setMeta(headingIdsKey, true).setNodeMarkup(pos, undefined, { ...node.attrs, id });
      }
    }
    if (changed) view.dispatch(tr);
  }

  return new Plugin({
    key: headingIdsKey,
    state: {
      init(_config, state) {
        const all = [[0, state.doc.content.size]];
        const headings = [...headingsIn(state.doc, all, headingType, getId).values()];
        return { headings, touched: new Set(headings.map((h) => h.base)) };
      },
      apply(tr, previous) {
        if (!tr.docChanged) return previous;
        const next = afterTransaction(previous.headings, tr, headingType, getId);
        if (!checked.has(previous)) for (const base of previous.touched) next.touched.add(base);
        return next;
      },
    },
    // The opened document's headings get their ids once the page is idle after its first
    // frame: the transaction that gives them redraws the headings and has the view measure
    // the page, which while the editor is built is a layout of its own before the document
    // is shown. Any transaction that comes before gives them at once.
    view(view) {
      let waiting = true;
      const syncFirst = () => {
        if (!waiting) return;
        waiting = false;
        sync(view);
      };
      whenIdle(syncFirst);
      return {
        update(view, previousState) {
          if (waiting) syncFirst();
          else if (view.state.doc !== previousState.doc) sync(view);
        },
        destroy() {
          waiting = false;
        },
      };
    },
  });
});
