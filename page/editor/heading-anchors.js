// Links to headings ("#id"): finds the heading with an id, parsing in only the chunks that
// may hold it, and scrolls it to the top of the editor, where it stays while the chunks
// around it settle.

import { headingIdGenerator } from '@milkdown/kit/preset/commonmark';
import { scrollerOf } from './scroller.js';
import { HEADING_ID_PREFIX, headingSlug } from './heading-ids.js';

// The id a "#id" address names ("" when there is none).
export function fragmentId(address) {
  const raw = address.replace(/^#/, '');
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

// How long a heading scrolled to stays at the top of the view while the chunks around it
// are parsed in and laid out (ms), unless the user scrolls or types first.
const PIN_MS = 1500;
const USER_INPUT = ['wheel', 'keydown', 'mousedown', 'touchstart'];

let unpin = null;

// Scrolls `element` (a heading) to the top of the view and keeps it there a moment: the
// chunks above and below it are parsed in and laid out after the jump, and each takes the
// height it really has in place of the one it was given.
export function scrollToTop(element) {
  unpin?.();
  element.scrollIntoView({ block: 'start' });
  const scroller = scrollerOf(element);
  const frameTop = () => (scroller === document.scrollingElement || scroller === document.documentElement ? 0 : scroller.getBoundingClientRect().top);
  const until = performance.now() + PIN_MS;
  let frame = null;
  const stop = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    for (const type of USER_INPUT) window.removeEventListener(type, stop, true);
    if (unpin === stop) unpin = null;
  };
  const hold = () => {
    frame = null;
    if (!element.isConnected || performance.now() > until) return stop();
    const off = element.getBoundingClientRect().top - frameTop();
    if (Math.abs(off) > 1) scroller.scrollTop += off;
    frame = requestAnimationFrame(hold);
  };
  for (const type of USER_INPUT) window.addEventListener(type, stop, true);
  unpin = stop;
  frame = requestAnimationFrame(hold);
}

// `lazy` is the document's shared state, `swaps` its chunk swaps (chunk-swaps.js).
export function createHeadingAnchors(lazy, swaps) {
  const { chunks, blocksOf } = lazy;
  const { layout, remember, swap } = swaps;

  // Whether a chunk's source may hold a heading whose id is `base`: some heading line (ATX,
  // or a line over a setext underline), read as an id is made from a heading's text, holds
  // every word of the id. Cheap, and never says no to a chunk that has one; the chunk is
  // then parsed to be sure.
  function mayHoldHeading(source, base) {
    // Emphasis, code and escape marks may sit inside a word of the text.
    const plain = (text) => text.replace(/[*_~`\\]/g, '');
    const words = plain(base).split('-').filter(Boolean);
    const lines = source.split('\n');
    return lines.some((line, i) => {
      const heading = /^ {0,3}#{1,6}(?:[ \t]|$)/.test(line) || /^ {0,3}(?:=+|-+)[ \t]*\r?$/.test(lines[i + 1] ?? '');
      if (!heading) return false;
      const slugged = plain(headingSlug(line));
      return words.every((word) => slugged.includes(word));
    });
  }

  // The chunks that hold the heading with id `id` ("base", or "base-n" for the heading after
  // n others with that base) and the headings before it with the same base (they decide its
  // number), looking at chunks in document order and parsing only those that may hold it;
  // empty when no chunk does.
  function chunksOfHeading(doc, id) {
    const suffix = /^(.*)-(\d+)$/.exec(id);
    const candidates = suffix ? [[id, 1], [suffix[1], Number(suffix[2]) + 1]] : [[id, 1]];
    const getId = lazy.ctx.get(headingIdGenerator.key);
    const isHeading = (node, base) => node.type.name === 'heading' && node.textContent.trim() !== '' && getId(node) === base;
    const placed = layout(doc);
    for (const [base, wanted] of candidates) {
      let seen = 0;
      const holding = [];
      for (const chunk of chunks) {
        const at = placed.get(chunk.index);
        if (!at) continue;
        if (at.placeholder && !mayHoldHeading(chunk.source, base)) continue;
        const blocks = blocksOf(chunk) ?? [];
        if (at.placeholder && blocks.length) remember(chunk.index);
        const before = seen;
        for (const block of blocks) {
          for (const node of block.nodes) {
            if (isHeading(node, base)) seen += 1;
            node.descendants((child) => {
              if (isHeading(child, base)) seen += 1;
              return !child.isTextblock;
            });
          }
        }
        if (seen > before) holding.push(chunk.index);
        if (seen >= wanted) return holding;
      }
    }
    return [];
  }

  // Scrolls the heading with id `id` to the top of the editor, parsing in the chunks that
  // decide it first where they are still placeholders. Answers whether there was one.
  function revealHeading(view, id) {
    // A heading whose id is also one of the page's own elements' carries GitHub's prefix.
    const find = () => [...view.dom.querySelectorAll('[id]')].find((element) => element.id === id || element.id === `${HEADING_ID_PREFIX}${id}`);
    let target = find();
    if (!target) {
      const expand = chunksOfHeading(view.state.doc, id);
      if (expand.length === 0) return false;
      swap(view, { expand });
      target = find();
    }
    if (!target) return false;
    scrollToTop(target);
    return true;
  }

  return { revealHeading };
}
