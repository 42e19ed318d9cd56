// Swapping chunks in (parsed) and out (placeholders): where each chunk sits in the
// document, the transactions that swap them, and the cache of parsed chunks not shown.

import { Fragment } from '@milkdown/kit/prose/model';
import { recordSpan } from '../timeline.js';

// Transactions that swap chunks in or out carry this meta (and stay out of the history).
export const SWAP_META = 'veltrin-chunk-swap';
// Parsed chunks kept while they are not shown, so scrolling back costs no parse.
const CACHED_CHUNKS = 12;

// `lazy` is the document's shared state (lazy-document.js).
export function createChunkSwaps(lazy) {
  const { chunks, origins, blocksOf, placeholder, placeholders } = lazy;
  const cached = []; // indexes of parsed chunks not shown, oldest first


  // Where each chunk's content sits in `doc`: placeholders and intact parsed chunks.
  function layout(doc) {
    const placed = new Map();
    const nodesOf = new Map();
    let open = null;
    doc.forEach((node, offset) => {
      if (node.type.name === 'md_chunk') {
        const at = { placeholder: true, from: offset, to: offset + node.nodeSize, node };
        for (let i = 0; i < node.attrs.count; i++) placed.set(node.attrs.index + i, at);
        open = null;
        return;
      }
      const origin = origins.get(node);
      const chunk = origin?.block ? chunks[origin.block.chunk] : null;
      if (!chunk?.blocks) {
        open = null;
        return;
      }
      let nodes = nodesOf.get(chunk.index);
      if (!nodes) {
        nodes = chunk.blocks.flatMap((block) => block.nodes);
        nodesOf.set(chunk.index, nodes);
      }
      if (node === nodes[0]) {
        open = { chunk: chunk.index, nodes, seen: 1, from: offset };
      } else if (open && open.chunk === chunk.index && nodes[open.seen] === node) {
        open.seen += 1;
      } else {
        open = null;
        return;
      }
      if (open.seen === nodes.length) {
        placed.set(chunk.index, { placeholder: false, from: open.from, to: offset + node.nodeSize });
        open = null;
      }
    });
    return placed;
  }

  function remember(index) {
    const at = cached.indexOf(index);
    if (at !== -1) cached.splice(at, 1);
    cached.push(index);
    while (cached.length > CACHED_CHUNKS) {
      const dropped = cached.shift();
      chunks[dropped].blocks = null;
    }
  }

  function forget(index) {
    const at = cached.indexOf(index);
    if (at !== -1) cached.splice(at, 1);
  }

  // Replaces each run of adjacent placeholders in `tr.doc` that holds one of the chunks
  // `indexes` by as few placeholders as GROUP_CHUNKS allows.
  function mergePlaceholders(tr, indexes) {
    const runs = [];
    let run = null;
    tr.doc.forEach((node, offset) => {
      const isPlaceholder = node.type.name === 'md_chunk';
      if (isPlaceholder && run && run.last + 1 === node.attrs.index) {
        run.count += 1;
        run.last = node.attrs.index + node.attrs.count - 1;
        run.to = offset + node.nodeSize;
        return;
      }
      if (run && run.count > 1) runs.push(run);
      run = isPlaceholder
        ? { first: node.attrs.index, last: node.attrs.index + node.attrs.count - 1, from: offset, to: offset + node.nodeSize, count: 1 }
        : null;
    });
    if (run && run.count > 1) runs.push(run);
    for (const { first, last, from, to } of runs.reverse()) {
      if (indexes.some((index) => index >= first && index <= last)) {
        tr.replaceWith(from, to, Fragment.from(placeholders(tr.doc.type.schema, first, last)));
      }
    }
  }

  // A transaction that swaps the given chunks in (parsed) or out (placeholders). A
  // placeholder of several chunks is split around the chunks parsed in; a chunk put back
  // joins the placeholders beside it.
  function swapTransaction(state, { expand = [], collapse = [] }) {
    const placed = layout(state.doc);
    const schema = state.schema;
    const steps = [];
    const split = new Map(); // placeholder position -> { at, indexes }
    for (const index of expand) {
      const at = placed.get(index);
      if (!at?.placeholder) continue;
      if (!blocksOf(chunks[index])) continue;
      const entry = split.get(at.from) ?? { at, indexes: new Set() };
      entry.indexes.add(index);
      split.set(at.from, entry);
    }
    for (const { at, indexes } of split.values()) {
      const first = at.node.attrs.index;
      const last = first + at.node.attrs.count - 1;
      const content = [];
      let runStart = first;
      for (let i = first; i <= last; i++) {
        if (!indexes.has(i)) continue;
        if (runStart < i) content.push(...placeholders(schema, runStart, i - 1));
        forget(i);
        content.push(...chunks[i].blocks.flatMap((block) => block.nodes));
        runStart = i + 1;
      }
      if (runStart <= last) content.push(...placeholders(schema, runStart, last));
      steps.push({ from: at.from, to: at.to, content });
    }
    const collapsed = [];
    for (const index of collapse) {
      const at = placed.get(index);
      if (!at || at.placeholder) continue;
      remember(index);
      collapsed.push(index);
      steps.push({ from: at.from, to: at.to, content: [placeholder(schema, index)] });
    }
    if (steps.length === 0) return null;
    steps.sort((a, b) => b.from - a.from);
    const tr = state.tr;
    for (const step of steps) tr.replaceWith(step.from, step.to, Fragment.from(step.content));
    if (collapsed.length) mergePlaceholders(tr, collapsed);
    return tr.setMeta('addToHistory', false).setMeta(SWAP_META, true);
  }

  function swap(view, change) {
    const start = performance.now();
    const tr = swapTransaction(view.state, change);
    if (tr) view.dispatch(tr);
    recordSpan(change.collapse?.length ? 'veltrin-chunk-collapse' : 'veltrin-chunk-expand', start);
    return Boolean(tr);
  }

  // Every chunk parsed in (for tests and tools that need the whole document).
  function expandAll(view) {
    return swap(view, { expand: chunks.map((chunk) => chunk.index) });
  }

  // The editor's own adjustments (heading ids, list numbering) replace a block by one with
  // other attributes but the same source: the new node takes over the old one's origin.
  function carryOrigins(oldDoc, newDoc) {
    const count = Math.min(oldDoc.childCount, newDoc.childCount);
    const carry = (before, after) => {
      if (before === after || before.type !== after.type || origins.has(after)) return;
      const origin = origins.get(before);
      if (!origin?.block) return;
      origins.set(after, origin);
      const at = origin.block.nodes.indexOf(before);
      if (at !== -1) origin.block.nodes[at] = after;
    };
    for (let i = 0; i < count; i++) carry(oldDoc.child(i), newDoc.child(i));
    for (let i = 1; i <= count; i++) carry(oldDoc.child(oldDoc.childCount - i), newDoc.child(newDoc.childCount - i));
  }

  return { layout, remember, forget, swap, expandAll, carryOrigins };
}
