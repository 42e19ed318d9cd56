// Keeps the place across a switch of views: the rich view's block at the caret (or at the top
// of the view) maps to the offset of its source in the file, and an offset back to the block
// that holds it. The lazy document knows where each block it parsed came from (its chunk's
// offset in the file and the block's offset in its chunk); a chunk still a placeholder is
// parsed in when the place is in it.

import { TextSelection } from '@milkdown/kit/prose/state';

// Where each block's own text starts in its chunk's source: a block is its lead (the text
// before the first block), its own text and what trails it up to the next block.
function blockStarts(chunk) {
  const starts = new Map();
  let at = 0;
  for (const block of chunk.blocks ?? []) {
    at += block.lead?.length ?? 0;
    starts.set(block, at);
    at += (block.own?.length ?? 0) + (block.trailing?.length ?? 0);
  }
  return starts;
}

// The top-level node of `doc` that holds `pos`, with its position.
function topLevelAt(doc, pos) {
  let found = null;
  doc.forEach((node, offset) => {
    if (!found && pos < offset + node.nodeSize) found = { node, offset };
  });
  return found;
}

// The offset in the file's text (after a byte-order mark) of the source of the top-level block
// at `pos`; a block with no source of its own (typed since) takes the place of the nearest one
// before it that has one. 0 when nothing before it has a source.
export function sourceOffsetAt(lazy, doc, pos) {
  const { chunks, origins, bodyStart = 0 } = lazy;
  let best = 0;
  let done = false;
  doc.forEach((node, offset) => {
    if (done) return;
    if (offset > pos) {
      done = true;
      return;
    }
    if (node.type.name === 'md_chunk') {
      const chunk = chunks[node.attrs.index];
      if (chunk) best = bodyStart + chunk.start;
      return;
    }
    const origin = origins.get(node);
    const block = origin?.block;
    const chunk = block ? chunks[block.chunk] : null;
    if (chunk) best = bodyStart + chunk.start + (chunk.edited ? 0 : (blockStarts(chunk).get(block) ?? 0));
    else if (origin?.frontMatter) best = 0;
  });
  return best;
}

// The position in the document now of the first node of the block whose source holds
// `fileOffset` (an offset in the file's text after a byte-order mark), parsing its chunk in when
// it is a placeholder. Null when the document has no such block (an empty document).
export function blockPositionOf(lazy, view, fileOffset) {
  const { chunks, bodyStart = 0 } = lazy;
  if (fileOffset < bodyStart) return 0;
  const offset = fileOffset - bodyStart;
  let index = chunks.findIndex((chunk) => offset < chunk.end);
  if (index === -1) index = chunks.length - 1;
  if (index < 0) return null;
  const placed = lazy.layout(view.state.doc).get(index);
  if (placed?.placeholder) lazy.swap(view, { expand: [index] });
  const chunk = chunks[index];
  const blocks = chunk.blocks ?? [];
  const starts = blockStarts(chunk);
  const inChunk = offset - chunk.start;
  let block = null;
  for (const candidate of blocks) if (starts.get(candidate) <= inChunk) block = candidate;
  block = block ?? blocks[0];
  const first = block?.nodes?.[0];
  let at = null;
  if (first) {
    view.state.doc.forEach((node, position) => {
      if (at === null && node === first) at = position;
    });
  }
  if (at === null) {
    const now = lazy.layout(view.state.doc).get(index);
    at = now ? now.from : null;
  }
  return at;
}

// Puts the caret into the block at `position` and scrolls it to the top of the view.
export function showBlockAt(view, position) {
  const target = topLevelAt(view.state.doc, position);
  if (!target) return;
  const selection = TextSelection.near(view.state.doc.resolve(Math.min(target.offset + 1, view.state.doc.content.size)));
  view.dispatch(view.state.tr.setSelection(selection).setMeta('addToHistory', false));
  const dom = view.nodeDOM(target.offset);
  if (dom && typeof dom.scrollIntoView === 'function') dom.scrollIntoView({ block: 'start' });
}

// The position of the top-level block at the top of the rich view's visible part.
export function topVisiblePosition(view, scroller) {
  const box = scroller.getBoundingClientRect();
  const editorBox = view.dom.getBoundingClientRect();
  const probe = { left: editorBox.left + Math.min(40, editorBox.width / 2), top: Math.max(box.top, editorBox.top) + 4 };
  return view.posAtCoords(probe)?.pos ?? 0;
}
