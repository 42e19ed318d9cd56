// Keeps every heading's `id` attribute in step with its text, with the ids GitHub gives a
// README's headings, so that a document's own table of contents works: the heading's text
// in lower case, without punctuation and symbols other than "-" and "_" (emoji go too),
// each space a "-" ("## General Options:" is "general-options"); the second and later
// headings with the same id get "-1", "-2", ... appended, skipping ids already given
// ("Usage", "Usage 1", "Usage" are "usage", "usage-1", "usage-2"). Headings without text
// keep theirs. The editor's own heading-id plugin walks the whole document and computes
// every heading's id after every change; this one keeps a list of the headings in document
// order with their generated ids, rescans only the parts a transaction changed, and checks
// only the headings that share an id with a heading that was added, removed or changed
// (and those whose id took a number).

import { headingIdGenerator, headingSchema } from '@milkdown/kit/preset/commonmark';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';
import { whenIdle } from '../lazy-part.js';
import { changedRanges, widened } from './changed-ranges.js';

export const headingIdsKey = new PluginKey('VELTRIN_HEADING_IDS');

// What GitHub leaves out of a heading's text for its id: everything but letters, marks,
// numbers, connectors ("_"), "-" and spaces; and the selectors that ask for an emoji's
// picture (they are marks, but belong to the emoji that goes).
const NOT_IN_ID = /[^\p{L}\p{M}\p{N}\p{Pc}\- ]|[\uFE0E\uFE0F]/gu;

// The id of a heading with the text `text`, before repeats are numbered.
export function headingSlug(text) {
  return text.toLowerCase().replace(NOT_IN_ID, '').replace(/ /g, '-');
}

// The ids of headings with the bases `bases` (their slugs, in document order): a base given
// before gets the first free "-1", "-2", ...
export function numberedIds(bases) {
  const given = new Map();
  return bases.map((base) => {
    let id = base;
    if (given.has(base)) {
      let count = given.get(base);
      do {
        count += 1;
        id = `${base}-${count}`;
      } while (given.has(id));
      given.set(base, count);
    }
    given.set(id, 0);
    return id;
  });
}

// The id generator for the heading node `node`: of its text as the file reads it back (a
// heading's text has no white space at its ends in Markdown; one typed there is not kept).
export function githubHeadingId(node) {
  return headingSlug(node.textContent.trim());
}

// Gives `crepe` (not created yet) GitHub's heading ids; returns `crepe`.
export function useGithubHeadingIds(crepe) {
  crepe.editor.config((ctx) => ctx.set(headingIdGenerator.key, githubHeadingId));
  return crepe;
}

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

// The prefix GitHub gives a heading's element id, used here only where the plain id is one
// of the page's own elements (a heading "Toast" or "Main"): two elements with one id would
// let the page's code and styles reach the heading. A link to `#toast` still finds it.
export const HEADING_ID_PREFIX = 'user-content-';

// Whether `id` names an element of the page outside the document.
function pageOwns(id, root = globalThis.document) {
  if (!root?.querySelectorAll || id === '') return false;
  const escaped = typeof CSS !== 'undefined' && CSS.escape ? CSS.escape(id) : id.replace(/["\\]/g, '\\$&');
  return [...root.querySelectorAll(`[id="${escaped}"]`)].some((element) => !element.closest('.ProseMirror'));
}

// The element id a heading gets for its link id.
export function headingElementId(id, root) {
  return pageOwns(id, root) ? `${HEADING_ID_PREFIX}${id}` : id;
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
    const ids = numberedIds(headings.map((heading) => heading.base));
    let changed = false;
    for (const [i, { pos, base }] of headings.entries()) {
      const id = headingElementId(ids[i]);
      // A numbered id may move with a heading of another base ("usage-1" written out).
      if (!touched.has(base) && id === base && !/-\d+$/.test(base)) continue;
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
