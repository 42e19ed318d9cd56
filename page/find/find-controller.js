// Find and replace over the active editor's whole document, parsed blocks and chunks not
// parsed yet alike. The search runs in slices between frames: the first match at or after
// the caret is answered as soon as it is found, and the count grows until the search is
// through. Moving to a match in an unparsed chunk parses that chunk in first. An edit or a
// chunk swapped in or out starts the search again, keeping the current match.

import { TextSelection } from '@milkdown/kit/prose/state';
import { activeEditor, onEditorUpdate } from '../editor/active-editor.js';
import { createSearch, matchesInNode, queryPattern } from './find-search.js';
import { setHighlights } from './find-plugin.js';
import { replaceInSource, replacementTransaction, replacesInSource } from './replacing.js';
import { recordSpan } from '../timeline.js';

// How long one slice of searching may run before the page gets a frame.
const SLICE_MS = 8;

function defaultSchedule(run) {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 0);
}

// `onStatus({ current, total, done })` after each change of the count or the current match
// (`current` is 1-based, 0 for none). `editor()` answers { view, lazy } (the active editor).
export function createFindController({ onStatus = () => {}, editor = activeEditor, schedule = defaultSchedule, subscribe = onEditorUpdate } = {}) {
  let query = '';
  let options = { matchCase: false, wholeWord: false };
  let search = null;
  let current = -1;
  // Where the current match is (or where to look from): a document position, and for a
  // match in an unparsed chunk that chunk and the match's number in it.
  let anchor = 0;
  let anchorChunk = null;
  let open = false;
  let generation = 0;
  let shownMatches = -1;
  // Matches already looked at for the current one (all before the anchor).
  let scanned = 0;
  // Set while this controller dispatches: its own edits and swaps need no new search.
  let dispatching = false;

  const view = () => editor()?.view ?? null;

  function status() {
    return { current: current + 1, total: search ? search.matches.length : 0, done: search ? search.done : true };
  }

  function highlight() {
    const v = view();
    if (!v) return;
    v.dispatch(setHighlights(v.state.tr, search && open ? { matches: search.matches, current } : null));
  }

  function scrollToCurrent() {
    const v = view();
    const match = search?.matches[current];
    if (!v || !match || match.chunk !== undefined) return;
    try {
      const { node } = v.domAtPos(match.from);
      const element = node.nodeType === 3 ? node.parentElement : node;
      element?.scrollIntoView?.({ block: 'center' });
    } catch {
      // A position the view cannot show: nothing to scroll to.
    }
  }

  // The first match at or after the anchor (the anchor's chunk match, when it has one).
  function pickCurrent() {
    const { matches } = search;
    for (let i = scanned; i < matches.length; i++) {
      const match = matches[i];
      if (anchorChunk && match.chunk === anchorChunk.chunk) {
        if (match.ordinal >= anchorChunk.ordinal) return i;
        continue;
      }
      if (match.from >= anchor) return i;
    }
    scanned = matches.length;
    return -1;
  }

  // Runs the search on in slices; `quiet` leaves the scroll position alone.
  function run(quiet = false) {
    const mine = generation;
    const slice = () => {
      if (mine !== generation || !search) return;
      const started = performance.now();
      search.step(SLICE_MS);
      recordSpan('veltrin-find-search', started);
      let moved = false;
      if (current === -1) {
        const picked = pickCurrent();
        if (picked !== -1) {
          current = picked;
          moved = true;
        } else if (search.done && search.matches.length) {
          current = 0;
          moved = true;
        }
      }
      const parsedCount = search.matches.length;
      const shown = performance.now();
      if (moved || search.done || parsedCount !== shownMatches) {
        shownMatches = parsedCount;
        highlight();
        if (moved && !quiet) scrollToCurrent();
      }
      onStatus(status());
      recordSpan('veltrin-find-show', shown);
      if (!search.done) schedule(slice);
    };
    slice();
  }

  function restart(quiet = false) {
    generation += 1;
    const v = view();
    current = -1;
    shownMatches = -1;
    scanned = 0;
    if (!v || !query) {
      search = null;
      highlight();
      onStatus(status());
      return;
    }
    search = createSearch(v.state.doc, editor().lazy.chunks, query, options);
    run(quiet);
  }

  // Starts a search for `text` with `opts` ({ matchCase, wholeWord }) from the caret.
  function find(text, opts = options) {
    query = text;
    options = { ...options, ...opts };
    open = true;
    const v = view();
    anchor = v ? v.state.selection.from : 0;
    anchorChunk = null;
    restart();
  }

  // Parses in the chunk of the current match when it is still a placeholder, and makes
  // the current match the parsed one it became. Answers the match.
  function settleCurrent() {
    const v = view();
    const match = search?.matches[current];
    if (!v || !match) return null;
    if (match.chunk === undefined) return match;
    const { lazy } = editor();
    own(() => lazy.swap(v, { expand: [match.chunk] }));
    const at = lazy.layout(v.state.doc).get(match.chunk);
    const found = [];
    if (at && !at.placeholder) {
      const pattern = queryPattern(query, options);
      v.state.doc.nodesBetween(at.from, at.to, (node, pos) => {
        if (pos < at.from || node.isInline) return false;
        found.push(...matchesInNode(node, pos, pattern, options.wholeWord));
        return false;
      });
    }
    const parsed = found[Math.min(match.ordinal, found.length - 1)];
    anchor = parsed ? parsed.from : at?.from ?? match.from;
    anchorChunk = null;
    restartKeeping();
    return search.matches[current] ?? null;
  }

  // Searches the document again from the start, synchronously up to the anchor.
  function restartKeeping() {
    generation += 1;
    search = createSearch(view().state.doc, editor().lazy.chunks, query, options);
    current = -1;
    scanned = 0;
    while (!search.done && (pickCurrent() === -1)) search.step(SLICE_MS);
    current = pickCurrent();
    if (current === -1 && search.matches.length) current = 0;
    shownMatches = search.matches.length;
    highlight();
    onStatus(status());
    if (!search.done) run(true);
  }

  function go(delta) {
    if (!search || search.matches.length === 0) return;
    const total = search.matches.length;
    if (current === -1) current = delta > 0 ? 0 : total - 1;
    else current = (current + delta + total) % total;
    const match = search.matches[current];
    anchor = match.from;
    anchorChunk = match.chunk !== undefined ? { chunk: match.chunk, ordinal: match.ordinal } : null;
    if (match.chunk !== undefined) settleCurrent();
    else {
      highlight();
      onStatus(status());
    }
    scrollToCurrent();
  }

  function own(operation) {
    dispatching = true;
    try {
      return operation();
    } finally {
      dispatching = false;
    }
  }

  // Replaces the current match with `text` and moves to the next one.
  function replace(text) {
    const v = view();
    if (!v || !search || current === -1) return false;
    const match = settleCurrent();
    if (!match) return false;
    own(() => v.dispatch(replacementTransaction(v.state, [match], text)));
    anchor = match.from + text.length;
    anchorChunk = null;
    restartKeeping();
    scrollToCurrent();
    return true;
  }

  // Replaces every match with `text` in one edit (one undo step). In a chunk not parsed
  // the matches are replaced in its source where that is safe (source-replace.js), which
  // leaves every other byte of it as it was; the other chunks with matches are parsed in
  // first, so the writer writes every line without a match as it was. Answers how many
  // were replaced.
  function replaceAll(text) {
    const v = view();
    if (!v || !query) return 0;
    const { lazy } = editor();
    const { chunks } = lazy;
    const whole = createSearch(v.state.doc, chunks, query, options);
    whole.step(Infinity);
    const inChunks = new Map(); // chunk index -> matches in it
    for (const match of whole.matches) if (match.chunk !== undefined) inChunks.set(match.chunk, (inChunks.get(match.chunk) ?? 0) + 1);
    const sources = new Map(); // chunk index -> its source with the matches replaced
    const expand = [];
    const inSource = replacesInSource(query, text);
    const labels = new Set(lazy.definitions?.map((definition) => definition.label));
    const defined = (label) => labels.has(label);
    for (const index of inChunks.keys()) {
      const next = inSource ? replaceInSource(chunks[index].source, whole.pattern, options.wholeWord, text, { seen: inChunks.get(index), defined }) : null;
      if (next === null) expand.push(index);
      else sources.set(index, next);
    }
    if (expand.length) own(() => lazy.swap(v, { expand }));
    const parsed = createSearch(v.state.doc, chunks, query, options);
    parsed.step(Infinity);
    const matches = parsed.matches.filter((m) => m.chunk === undefined);
    const tr = replacementTransaction(v.state, matches, text);
    let replaced = matches.length;
    v.state.doc.forEach((node, offset) => {
      if (node.type.name !== 'md_chunk') return;
      const { index, count } = node.attrs;
      const range = [];
      for (let i = index; i < index + count; i++) range.push(i);
      if (!range.some((i) => sources.has(i))) return;
      const texts = range.map((i) => sources.get(i) ?? chunks[i].source);
      for (const i of range) if (sources.has(i)) replaced += inChunks.get(i);
      const attrs = { ...node.attrs, source: texts.join('') };
      if (node.attrs.parts) attrs.parts = node.attrs.parts.map(([, height], k) => [texts[k].length, height]);
      tr.setNodeMarkup(tr.mapping.map(offset), null, attrs);
    });
    if (tr.docChanged) own(() => v.dispatch(tr));
    anchor = v.state.selection.from;
    anchorChunk = null;
    restart(true);
    return replaced;
  }

  // Closes find: highlights go, and the caret is put at the current match (or left where it
  // was) in the focused editor.
  function close() {
    const v = view();
    const match = search?.matches[current];
    open = false;
    generation += 1;
    search = null;
    current = -1;
    if (!v) return;
    let tr = setHighlights(v.state.tr, null);
    if (match && match.chunk === undefined && match.to <= v.state.doc.content.size) {
      tr = tr.setSelection(TextSelection.create(v.state.doc, match.from, match.to));
    }
    v.dispatch(tr);
    v.focus();
  }

  // Edits and swaps move the anchor along and search again.
  subscribe((active, change) => {
    if (!open || !query || dispatching) return;
    if (change.replaced) {
      anchor = 0;
      anchorChunk = null;
      restart(true);
      return;
    }
    if (!change.docChanged) return;
    for (const tr of change.transactions) {
      if (tr.docChanged) anchor = tr.mapping.map(anchor);
    }
    const match = search?.matches[current];
    if (match?.chunk !== undefined) anchorChunk = { chunk: match.chunk, ordinal: match.ordinal };
    restart(true);
  });

  return {
    find,
    next: () => go(1),
    previous: () => go(-1),
    replace,
    replaceAll,
    close,
    status,
    get matches() {
      return search?.matches ?? [];
    },
    get isOpen() {
      return open;
    },
  };
}
