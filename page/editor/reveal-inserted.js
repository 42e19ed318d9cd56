// A block inserted by the user (an image block or a formula from the slash menu, a code
// block, a table, a pasted one) is scrolled into view once it is on the page: inserted at
// the bottom, it would otherwise stay below the visible part. Blocks a chunk swap puts in
// are not inserted by the user and are left where they are.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { changedRanges } from './changed-ranges.js';
import { SWAP_META } from './chunk-swaps.js';

const REVEALED = new Set(['image-block', 'code_block', 'table']);
const revealInsertedKey = new PluginKey('veltrin-reveal-inserted');

// The position of the last block of a revealed kind that `tr` put in whole, or null.
function insertedBlock(tr) {
  if (!tr.docChanged || tr.getMeta(SWAP_META) || tr.getMeta('addToHistory') === false) return null;
  let found = null;
  for (const [from, to] of changedRanges(tr)) {
    if (to <= from) continue;
    tr.doc.nodesBetween(from, to, (node, pos) => {
      if (REVEALED.has(node.type.name)) {
        if (pos >= from && pos + node.nodeSize <= to) found = pos;
        return false;
      }
      return !node.isTextblock;
    });
  }
  return found;
}

export function revealInsertedPlugin() {
  return new Plugin({
    key: revealInsertedKey,
    state: {
      // { pos, id } of the block inserted last (its position kept in step with later
      // changes, such as the trailing paragraph appended after it); `id` tells one
      // insertion from the next.
      init: () => null,
      apply: (tr, previous) => {
        const found = insertedBlock(tr);
        if (found !== null) return { pos: found, id: (previous?.id ?? 0) + 1 };
        if (!previous || !tr.docChanged) return previous;
        const mapped = tr.mapping.mapResult(previous.pos, 1);
        return mapped.deleted ? null : { pos: mapped.pos, id: previous.id };
      },
    },
    view: () => ({
      update(view, previousState) {
        const inserted = revealInsertedKey.getState(view.state);
        if (!inserted || inserted.id === revealInsertedKey.getState(previousState)?.id) return;
        const dom = view.nodeDOM(inserted.pos);
        // The block's own view may size itself a moment later (an image block's field).
        if (dom instanceof Element) requestAnimationFrame(() => dom.scrollIntoView({ block: 'nearest' }));
      },
    }),
  });
}
