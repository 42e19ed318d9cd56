// The keys that move through the whole of a lazy document: Ctrl+Home and Ctrl+End go to its
// start and end, PageUp and PageDown move the view and the caret by a screen. The browser's
// own moves stop at a placeholder (it holds no place for the caret), so they are done here:
// the chunk the caret goes to is parsed in first, and the caret is put where the view shows
// text. With Shift held, each extends the selection.

import { Selection, TextSelection } from '@milkdown/kit/prose/state';
import { scrollerOf } from './scroller.js';

// What PageUp and PageDown keep of the screen they leave (pixels): a line to read on from.
const PAGE_OVERLAP = 40;
// How many frames a caret waits for the chunk under it to be parsed in, after a page move.
const CARET_FRAMES = 40;

// `lazy` is the document's shared state, `swaps` its chunk swaps (chunk-swaps.js).
export function createDocumentKeys(lazy, swaps) {
  const { chunks } = lazy;
  const { swap } = swaps;
  let pending = null; // the frame of a caret waiting for its chunk

  // The caret at or near `pos`, outside code blocks: a code block is an editor of its own,
  // which would take the keys from then on. `direction` says which way to look first.
  function caretNear(doc, pos, direction) {
    let caret = Selection.near(doc.resolve(pos), direction);
    for (let tries = 0; tries < 50 && caret.$head.parent.type.spec.code; tries++) {
      const { $head } = caret;
      const next = Selection.findFrom(doc.resolve(direction < 0 ? $head.before() : $head.after()), direction, true);
      if (!next) break;
      caret = next;
    }
    return caret;
  }

  // `direction` 0: the caret goes to `head` itself, even in a code block.
  function select(view, head, extend, direction) {
    const { doc, selection } = view.state;
    const caret = direction ? caretNear(doc, head, direction) : Selection.near(doc.resolve(head));
    const target = extend ? TextSelection.between(doc.resolve(selection.anchor), caret.$head) : caret;
    view.dispatch(view.state.tr.setSelection(target));
    if (document.activeElement !== view.dom) view.focus();
  }

  // The start (`start` true) or the end of the document: its first or last chunk parsed in,
  // the caret there and the view scrolled to that end.
  function toEdge(view, start, extend) {
    if (chunks.length) swap(view, { expand: [start ? 0 : chunks.length - 1] });
    const { doc } = view.state;
    select(view, start ? Selection.atStart(doc).from : Selection.atEnd(doc).to, extend, 0);
    const scroller = scrollerOf(view.dom);
    scroller.scrollTop = start ? 0 : scroller.scrollHeight;
  }

  function visibleFrame(scroller) {
    const whole = { top: 0, bottom: window.innerHeight };
    if (scroller === document.scrollingElement || scroller === document.documentElement) return whole;
    const rect = scroller.getBoundingClientRect();
    return { top: Math.max(rect.top, 0), bottom: Math.min(rect.bottom, window.innerHeight) };
  }

  // The text position at a point of the screen, or null while a placeholder is there.
  function textAt(view, x, y) {
    const hit = view.posAtCoords({ left: x, top: y });
    if (!hit) return null;
    const { doc } = view.state;
    const inside = hit.inside >= 0 ? doc.nodeAt(hit.inside) : null;
    const $pos = doc.resolve(hit.pos);
    const beside = [inside, $pos.nodeAfter, $pos.nodeBefore];
    if (beside.some((node) => node?.type.name === 'md_chunk') && !$pos.parent.inlineContent) return null;
    return hit.pos;
  }

  // Puts the caret at the point (x, y) of the screen once the view shows text there (the
  // scheduler parses in the chunks a scroll brings near).
  function caretAt(view, x, y, extend, direction, frames = CARET_FRAMES) {
    if (pending !== null) cancelAnimationFrame(pending);
    pending = requestAnimationFrame(() => {
      pending = null;
      if (view.isDestroyed) return;
      const pos = textAt(view, x, y);
      if (pos !== null) select(view, pos, extend, direction);
      else if (frames > 0) caretAt(view, x, y, extend, direction, frames - 1);
    });
  }

  function page(view, direction, extend) {
    const scroller = scrollerOf(view.dom);
    const frame = visibleFrame(scroller);
    const before = scroller.scrollTop;
    scroller.scrollTop = before + direction * Math.max(PAGE_OVERLAP, frame.bottom - frame.top - PAGE_OVERLAP);
    // Already at that end of the view: the caret goes to that end of the document.
    if (Math.abs(scroller.scrollTop - before) < 1) {
      toEdge(view, direction < 0, extend);
      return;
    }
    // The caret keeps its place on the screen (a line in from the edge it was beyond).
    const bounds = view.dom.getBoundingClientRect();
    let caret = null;
    try {
      caret = view.coordsAtPos(view.state.selection.head);
    } catch {
      caret = null;
    }
    const x = Math.min(Math.max(caret?.left ?? bounds.left + 1, bounds.left + 1), bounds.right - 1);
    const onScreen = caret && caret.top >= frame.top && caret.bottom <= frame.bottom;
    const y = onScreen ? (caret.top + caret.bottom) / 2 : direction < 0 ? frame.top + PAGE_OVERLAP / 2 : frame.bottom - PAGE_OVERLAP / 2;
    caretAt(view, x, y, extend, direction);
  }

  // The editor's keydown, and one from a code block's own editor inside it (taken before
  // that editor sees it): answers whether the key was taken.
  function handleKeyDown(view, event) {
    if (event.altKey || event.metaKey) return false;
    const extend = event.shiftKey;
    const key = event.key;
    if (event.ctrlKey && (key === 'Home' || key === 'End')) toEdge(view, key === 'Home', extend);
    else if (!event.ctrlKey && (key === 'PageUp' || key === 'PageDown')) page(view, key === 'PageUp' ? -1 : 1, extend);
    else return false;
    event.preventDefault();
    event.stopPropagation();
    return true;
  }

  return { handleKeyDown };
}
