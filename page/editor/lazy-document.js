// A Markdown document in the editor that costs what is on screen, not what is in the file.
//
// The source is cut into chunks at boundaries that cannot change the parse
// (markdown-chunks.js). The first chunk is parsed at once; the other chunks enter the
// document as `md_chunk` atoms (one for up to GROUP_CHUNKS consecutive chunks) that hold
// their source text and show it as a light, sized placeholder (so find-in-page still finds
// its words). A chunk is parsed and swapped
// in when it comes near the viewport, the next ones are parsed ahead in idle time, and an
// untouched chunk far from the viewport is put back to its placeholder, so the DOM stays
// small however far the user scrolls. Swaps stay out of the undo history and are no edits.
//
// Each top-level block remembers the source text it was parsed from (a side table keyed by
// the node object, which ProseMirror keeps as long as the block is not edited). Writing the
// document back (`writeMarkdown`) takes untouched chunks and blocks as their own text and
// only edited blocks through the editor's serializer, so an unedited file comes back byte
// for byte and an edit changes only the lines of the block it touched.

import { editorStateOptionsCtx, remarkCtx, schemaCtx, serializerCtx } from '@milkdown/kit/core';
import { headingIdGenerator } from '@milkdown/kit/preset/commonmark';
import { DOMSerializer, Fragment } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { ParserState } from '@milkdown/kit/transformer';
import { $node, $prose } from '@milkdown/kit/utils';
import { recordSpan } from '../timeline.js';
import { isUserEdit } from './change-tracker.js';
import { BYTES_PER_SOURCE_BYTE, weighForCollector } from './collector-weight.js';
import { createFrontMatterNode, frontMatterNode, frontMatterText, splitFrontMatter } from './front-matter.js';
import { definitionsFor, scanMarkdown } from './markdown-chunks.js';
import './lazy-document.css';

export const CHUNK_SIZE = 6000;
// The first chunk, parsed before the editor shows, holds about a screenful: the less it
// holds, the sooner the document can be edited.
const FIRST_CHUNK_SIZE = 3000;
// How far outside the viewport a placeholder is parsed in, and how far an untouched chunk
// must be before it is put back (pixels).
const NEAR_MARGIN = 2000;
const FAR_DISTANCE = 4000;
// While the user scrolls, far chunks are put back at most this often (ms), so a long
// scroll never lets the whole document build up in the page.
const COLLAPSE_EVERY = 250;
// Parsed chunks kept while they are not shown, so scrolling back costs no parse.
const CACHED_CHUNKS = 12;
// Consecutive unparsed chunks share one placeholder of up to this many chunks: each box in
// the page costs layout time on every keystroke, so a large file keeps few of them. A
// placeholder that comes near the viewport is split, and only the chunks near it are parsed.
export const GROUP_CHUNKS = 32;
// Unparsed chunks after the first chunk that get a placeholder each when the document opens.
const SINGLE_AFTER_FIRST = 3;
// At most this many chunks are parsed in at once for one placeholder near the viewport.
const EXPAND_AT_ONCE = 6;
// How long a chunk on screen waits for the chunk parser before it is parsed on the page's
// thread (ms).
const WORKER_WAIT = 150;
// With the chunk parser, at most this many chunks are swapped in per frame (the nearest
// first; the rest in the frames after).
const EXPAND_PER_FRAME = 1;
// After a jump of more than a screen (a fling, a drag of the scroll bar), chunks are swapped
// in only once the viewport has stayed within a screen for this long (ms): what the jump
// passes is never built, and placeholders show its text meanwhile.
const FLING_SETTLE = 120;

// Transactions that swap chunks in or out carry this meta (and stay out of the history).
export const SWAP_META = 'veltrin-chunk-swap';

const lazyKey = new PluginKey('veltrin-lazy-document');

// The id a "#id" address names ("" when there is none).
function fragmentId(address) {
  const raw = address.replace(/^#/, '');
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

// A rough height for a placeholder, so the scroll bar and scrolling stay close to the
// parsed document's.
function estimatedHeight(source) {
  let lines = 0;
  let start = 0;
  while (start <= source.length) {
    const feed = source.indexOf('\n', start);
    const end = feed === -1 ? source.length : feed;
    lines += 1 + Math.floor((end - start) / 90);
    start = end + 1;
  }
  return Math.max(24, Math.round(lines * 20));
}

export const chunkNode = $node('md_chunk', () => ({
  group: 'block',
  atom: true,
  selectable: false,
  draggable: false,
  // Chunks `index` to `index + count - 1`, their joined `source`, and the `height` the
  // placeholder takes (as the chunks had on screen, or estimated; 0: estimate from the text).
  // A placeholder of several chunks has `parts`: each chunk's [length, height].
  attrs: { index: { default: 0 }, count: { default: 1 }, source: { default: '' }, height: { default: 0 }, parts: { default: null } },
  toDOM: (node) => {
    const { index, count, source, height, parts } = node.attrs;
    const attrs = {
      class: 'md-chunk',
      'data-chunk': String(index),
      'data-count': String(count),
      contenteditable: 'false',
      style: `contain-intrinsic-size: auto ${height || estimatedHeight(source)}px`,
    };
    if (!parts) return ['div', attrs, source];
    attrs.class = 'md-chunk md-chunk-group';
    delete attrs.style;
    // Each chunk's text in a box of its own that is laid out only while it is on screen:
    // one box of several hundred kilobytes of text costs every frame it is seen.
    let offset = 0;
    const children = parts.map(([length, partHeight]) => {
      const text = source.slice(offset, offset + length);
      offset += length;
      return ['div', { class: 'md-chunk-part', style: `contain-intrinsic-size: auto ${partHeight}px` }, text];
    });
    return ['div', attrs, ...children];
  },
  parseMarkdown: { match: () => false, runner: () => {} },
  // For a whole-document serialisation: the source as it stands.
  toMarkdown: {
    match: (node) => node.type.name === 'md_chunk',
    runner: (state, node) => {
      state.addNode('html', undefined, node.attrs.source.replace(/\s+$/, ''));
    },
  },
}));

// The longest common subsequence of two line lists, as pairs of matching indexes.
function matchingLines(a, b) {
  const n = a.length;
  const m = b.length;
  const table = new Uint32Array((n + 1) * (m + 1));
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i * (m + 1) + j] =
        a[i] === b[j]
          ? table[(i + 1) * (m + 1) + j + 1] + 1
          : Math.max(table[(i + 1) * (m + 1) + j], table[i * (m + 1) + j + 1]);
    }
  }
  const pairs = new Map();
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      pairs.set(j, i);
      i++;
      j++;
    } else if (table[(i + 1) * (m + 1) + j] >= table[i * (m + 1) + j + 1]) i++;
    else j++;
  }
  return pairs;
}

// A list item's line: its indentation, then a bullet, or a number and its delimiter.
const LIST_LINE = /^([ \t]*)(?:([-*+])|(\d{1,9})([.)]))(?=[ \t]|$)/;

// An edited line of a list keeps the marker its list has in the source: the bullet, or the
// delimiter after the number. The serialiser writes every bullet as "*" and every number
// with ".", and an item whose marker differs from the items before it starts a new list
// when the file is read again. The marker is taken from the source line of the same kind at
// the same indentation nearest to the edited line: first among the source lines the edit
// replaced, then before them, then after them.
function withSourceMarker(line, j, ownLines, pairs) {
  const item = LIST_LINE.exec(line);
  if (!item) return line;
  const ordered = item[3] !== undefined;
  // The source lines kept around this one (pairs run in the order of the lines).
  let before = -1;
  let after = ownLines.length;
  for (const [k, i] of pairs) {
    if (k < j) before = i;
    else {
      after = i;
      break;
    }
  }
  const order = [];
  for (let i = before + 1; i < after; i++) order.push(i);
  for (let i = before; i >= 0; i--) order.push(i);
  for (let i = after; i < ownLines.length; i++) order.push(i);
  for (const i of order) {
    const source = LIST_LINE.exec(ownLines[i]);
    if (source && source[1] === item[1] && (source[3] !== undefined) === ordered) {
      return line.slice(0, item[0].length - 1) + (source[2] ?? source[4]) + line.slice(item[0].length);
    }
  }
  return line;
}

// One document's chunks, parsed blocks and writer. `text` is the whole file.
// `parser` (chunk-parser.js) parses chunks off the page's thread ahead of the viewport;
// without one every chunk is parsed on the page's thread when it is needed.
export function createLazyDocument(text, { chunkSize = CHUNK_SIZE, firstChunkSize = Math.min(chunkSize, FIRST_CHUNK_SIZE), parser = null } = {}) {
  const { frontMatter, body } = splitFrontMatter(text);
  const scanned = scanMarkdown(body, chunkSize, firstChunkSize);
  const head = text.slice(0, text.length - body.length);
  const feeds = scanned.feeds + (head.match(/\n/g)?.length ?? 0);
  const crlfFeeds = scanned.crlfFeeds + (head.match(/\r\n/g)?.length ?? 0);
  const eol = crlfFeeds * 2 > feeds ? '\r\n' : '\n';
  const { definitions } = scanned;
  let offset = 0;
  const chunks = scanned.chunks.map((source, index) => {
    const chunk = { index, source, start: offset, blocks: null, height: 0 };
    offset += source.length;
    return chunk;
  });
  // Top-level node -> { block, chunk, blockIndex, first }; front matter -> { frontMatter }.
  const origins = new WeakMap();
  const cached = []; // indexes of parsed chunks not shown, oldest first
  let ctx = null;
  let frontMatterOriginal = null;
  let swappedSinceScan = false;
  // This document's parses in the chunk parser, once the editor shows it.
  let parses = null;

  // --- parsing ---------------------------------------------------------------------------

  function toNodes(schema, child) {
    const state = new ParserState(schema);
    state.next({ type: 'root', children: [child] });
    const doc = state.toDoc();
    const nodes = [];
    doc.forEach((node) => nodes.push(node));
    return nodes;
  }

  // Each top-level node with the source range it came from. A transform may replace a
  // node by one without a position (a paragraph holding only an image becomes an image
  // block): it spans the text between its neighbours, without the blank lines around it.
  function sourceRanges(children, input) {
    const ranges = [];
    children.forEach((child, i) => {
      if (child.position) {
        ranges.push({ child, start: child.position.start.offset, end: child.position.end.offset });
        return;
      }
      let start = ranges.length ? ranges[ranges.length - 1].end : 0;
      const following = children.slice(i + 1).find((other) => other.position);
      let end = following ? following.position.start.offset : input.length;
      while (start < end && /\s/.test(input[start])) start++;
      while (end > start && /\s/.test(input[end - 1])) end--;
      ranges.push({ child, start, end });
    });
    return ranges;
  }

  // Parses one chunk into its blocks: each block is the nodes one top-level Markdown block
  // became, with the text before it (`lead`, first block only), its own text and the text
  // after it up to the next block (blank lines, link definitions).
  // A chunk's text as it is parsed: its source, and after it the definitions it uses.
  function chunkInput(chunk) {
    const source = chunk.source;
    const used = definitionsFor(source, definitions);
    return used ? `${source}${source.endsWith('\n') ? '' : '\n'}\n${used}\n` : source;
  }

  // `tree` is the chunk's syntax tree when the chunk parser made it; without it the chunk
  // is parsed here with the editor's own parser.
  function parseChunk(chunk, tree = null) {
    const schema = ctx.get(schemaCtx);
    const source = chunk.source;
    const input = chunkInput(chunk);
    if (!tree) {
      const start = performance.now();
      const remark = ctx.get(remarkCtx);
      tree = remark.runSync(remark.parse(input), input);
      recordSpan('veltrin-chunk-parse-page', start);
    }
    const built = performance.now();
    const ranges = sourceRanges(tree.children, input).filter((range) => range.start < source.length);
    const blocks = [];
    let carried = source.slice(0, ranges[0]?.start ?? source.length);
    ranges.forEach(({ child, start, end: rawEnd }, i) => {
      const end = Math.min(rawEnd, source.length);
      const nextStart = ranges[i + 1]?.start ?? source.length;
      const nodes = toNodes(schema, child);
      const own = source.slice(start, end);
      const trailing = source.slice(end, nextStart);
      if (nodes.length === 0) {
        // Nothing to show (a definition): its text travels with the block before it.
        if (blocks.length) blocks[blocks.length - 1].trailing += own + trailing;
        else carried += own + trailing;
        return;
      }
      blocks.push({ chunk: chunk.index, nodes, lead: carried, own, trailing, serialized: null });
      carried = '';
    });
    if (blocks.length === 0) return null;
    blocks[blocks.length - 1].trailing += carried;
    blocks.forEach((block, blockIndex) => {
      block.nodes.forEach((node, n) => origins.set(node, { block, blockIndex, first: n === 0 }));
    });
    recordSpan('veltrin-chunk-build', built);
    return blocks;
  }

  function blocksOf(chunk) {
    if (!chunk.blocks) chunk.blocks = parseChunk(chunk, parses?.take(chunk.index));
    return chunk.blocks;
  }

  function chunkHeight(chunk) {
    if (chunk.height) return chunk.height;
    chunk.estimate ??= estimatedHeight(chunk.source);
    return chunk.estimate;
  }

  // One placeholder for chunks `first` to `last`. Its text is a slice of the file's text,
  // which shares that text's memory instead of copying it, however often placeholders are
  // split and joined.
  function placeholder(schema, first, last = first) {
    let height = 0;
    for (let i = first; i <= last; i++) height += chunkHeight(chunks[i]);
    if (first === last) return schema.nodes.md_chunk.create({ index: first, count: 1, source: chunks[first].source, height });
    const source = body.slice(chunks[first].start, chunks[last].start + chunks[last].source.length);
    const parts = [];
    for (let i = first; i <= last; i++) parts.push([chunks[i].source.length, chunkHeight(chunks[i])]);
    return schema.nodes.md_chunk.create({ index: first, count: last - first + 1, source, height, parts });
  }

  // Placeholders for chunks `first` to `last`, GROUP_CHUNKS chunks at most in each.
  function placeholders(schema, first, last) {
    const nodes = [];
    for (let start = first; start <= last; start += GROUP_CHUNKS) {
      nodes.push(placeholder(schema, start, Math.min(last, start + GROUP_CHUNKS - 1)));
    }
    return nodes;
  }

  // The document the editor opens with: front matter, the first chunk parsed, the rest as
  // placeholders.
  function initialDocument(schema) {
    const content = [];
    if (frontMatter) {
      frontMatterOriginal = createFrontMatterNode(schema, frontMatter);
      origins.set(frontMatterOriginal, { frontMatter: true });
      content.push(frontMatterOriginal);
    }
    const blocks = chunks[0].source ? blocksOf(chunks[0]) : null;
    if (blocks) for (const block of blocks) content.push(...block.nodes);
    const firstUnparsed = blocks ? 1 : 0;
    if (firstUnparsed < chunks.length && chunks[firstUnparsed].source) {
      // The chunks right below the first screen get placeholders of their own: one shared
      // placeholder there would be laid out, all its text, before it is split.
      const singles = Math.min(chunks.length, firstUnparsed + SINGLE_AFTER_FIRST);
      for (let i = firstUnparsed; i < singles; i++) content.push(placeholder(schema, i));
      if (singles < chunks.length) content.push(...placeholders(schema, singles, chunks.length - 1));
    }
    return schema.topNodeType.createAndFill(null, content);
  }

  // --- writing ---------------------------------------------------------------------------

  function serializeNodes(nodes) {
    const schema = ctx.get(schemaCtx);
    const serializer = ctx.get(serializerCtx);
    return serializer(schema.topNodeType.create(null, nodes)).replace(/\n+$/, '');
  }

  function withEol(textWithLf) {
    return eol === '\n' ? textWithLf : textWithLf.replace(/\n/g, eol);
  }

  // An edited block's text: lines the edit left alone keep their source form, when the
  // block's source and its serialisation line up line for line.
  function editedText(block, written) {
    block.serialized ??= serializeNodes(block.nodes);
    const ownLines = block.own.split('\n').map((line) => line.replace(/\r$/, ''));
    const originalLines = block.serialized.split('\n');
    const newLines = written.split('\n');
    if (ownLines.length !== originalLines.length || ownLines.length * newLines.length > 4e6) return withEol(written);
    const pairs = matchingLines(originalLines, newLines);
    return newLines.map((line, j) => (pairs.has(j) ? ownLines[pairs.get(j)] : withSourceMarker(line, j, ownLines, pairs))).join(eol);
  }

  // Where a node came from: [chunk, block] for a parsed block, [chunk, -1] for a placeholder;
  // null for a node the parse did not make (edited or new).
  function originOf(node) {
    if (node.type.name === 'md_chunk') {
      return { chunk: node.attrs.index, last: node.attrs.index + node.attrs.count - 1, block: -1, placeholder: true };
    }
    const origin = origins.get(node);
    if (!origin) return null;
    if (origin.frontMatter) return { chunk: -1, block: 0, frontMatter: true };
    return { chunk: origin.block.chunk, block: origin.blockIndex, first: origin.first, node };
  }

  // The parsed blocks that were between two origins in the source and are not in the
  // document any more: what a run of edited or new nodes replaced.
  function replacedBetween(previous, next) {
    const replaced = [];
    const from = previous?.placeholder ? previous.last + 1 : previous && previous.chunk >= 0 ? previous.chunk : 0;
    const to = next ? next.chunk : chunks.length - 1;
    for (let c = from; c <= to && c < chunks.length; c++) {
      const blocks = chunks[c].blocks;
      if (!blocks) continue;
      let first = 0;
      let last = blocks.length - 1;
      if (previous && c === previous.chunk) {
        if (previous.placeholder) continue;
        first = previous.block + 1;
      }
      if (next && c === next.chunk) {
        if (next.placeholder) continue;
        last = next.block - 1;
      }
      for (let b = first; b <= last; b++) replaced.push(blocks[b]);
    }
    return replaced;
  }

  function writeMarkdown(doc) {
    let out = '';
    let endsGenerated = false;
    let previous = null;
    let run = [];

    const ensureBlankLine = () => {
      if (out === '' || /\n[ \t]*\r?\n$/.test(out)) return;
      out += out.endsWith('\n') ? eol : eol + eol;
    };

    const flush = (next) => {
      const written = run
        .map((node) => (node.type.name === 'front_matter' ? { node, text: null } : { node, text: serializeNodes([node]) }))
        .filter((item) => item.text === null || item.text.trim() !== '');
      run = [];
      const replaced = next?.frontMatter ? [] : replacedBetween(previous, next);
      if (written.length === 0 && replaced.length === 0) return;
      if (written.length && written[0].text === null) {
        out += frontMatterText(written.shift().node, frontMatter);
        endsGenerated = true;
      }
      if (written.length === replaced.length) {
        written.forEach((item, i) => {
          out += replaced[i].lead + editedText(replaced[i], item.text) + replaced[i].trailing;
        });
        endsGenerated = false;
        return;
      }
      // Definitions the replaced text held stay: the rest of the document may use them.
      const kept = replaced
        .flatMap((block) => (block.lead + block.trailing).split('\n'))
        .filter((line) => /^ {0,3}\[[^\]]+\]:/.test(line))
        .map((line) => line.replace(/\r$/, ''));
      if (written.length === 0) {
        if (kept.length) {
          ensureBlankLine();
          out += kept.join(eol) + eol + eol;
          endsGenerated = true;
        }
        return;
      }
      if (replaced.length) out += replaced[0].lead;
      ensureBlankLine();
      out += written.map((item) => withEol(item.text)).join(eol + eol);
      if (kept.length) out += eol + eol + kept.join(eol);
      const last = replaced[replaced.length - 1];
      if (last && /\S/.test(last.trailing) === false && last.trailing.includes('\n')) {
        out += last.trailing;
        endsGenerated = false;
      } else {
        out += eol + eol;
        endsGenerated = true;
      }
    };

    doc.forEach((node) => {
      const origin = originOf(node);
      if (!origin) {
        run.push(node);
        return;
      }
      flush(origin);
      if (origin.placeholder) out += node.attrs.source;
      else if (origin.frontMatter) out += frontMatter.source;
      else if (origin.first) {
        const block = origins.get(node).block;
        out += block.lead + block.own + block.trailing;
      }
      endsGenerated = false;
      previous = origin;
    });
    flush(null);
    if (endsGenerated) out = out.replace(/(?:\r?\n)+$/, eol);
    return out;
  }

  // --- swapping ---------------------------------------------------------------------------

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

  // --- heading anchors --------------------------------------------------------------------

  // Whether a chunk's source may hold a heading whose id is `base`: some heading line (ATX,
  // or a line over a setext underline) holds every word of the id. Cheap, and never says
  // no to a chunk that has one; the chunk is then parsed to be sure.
  function mayHoldHeading(source, base) {
    // Emphasis, code and escape marks may sit inside a word of the text.
    const plain = (text) => text.toLowerCase().replace(/[*_~`\\]/g, '');
    const words = plain(base).split('-').filter(Boolean);
    const lines = plain(source).split('\n');
    return lines.some((line, i) => {
      const heading = /^ {0,3}#{1,6}(?:[ \t]|$)/.test(line) || /^ {0,3}(?:=+|-+)[ \t]*\r?$/.test(lines[i + 1] ?? '');
      return heading && words.every((word) => line.includes(word));
    });
  }

  // The chunks that hold the heading with id `id` ("base", or "base-#n" for the n-th heading
  // with that base) and the headings before it with the same base (they decide its number),
  // looking at chunks in document order and parsing only those that may hold it; empty when
  // no chunk does.
  function chunksOfHeading(doc, id) {
    const suffix = /^(.*)-#(\d+)$/.exec(id);
    const candidates = suffix ? [[id, 1], [suffix[1], Number(suffix[2])]] : [[id, 1]];
    const getId = ctx.get(headingIdGenerator.key);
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
    const find = () => [...view.dom.querySelectorAll('[id]')].find((element) => element.id === id);
    let target = find();
    if (!target) {
      const expand = chunksOfHeading(view.state.doc, id);
      if (expand.length === 0) return false;
      swap(view, { expand });
      target = find();
    }
    if (!target) return false;
    target.scrollIntoView({ block: 'start' });
    return true;
  }

  // --- the editor plugin ------------------------------------------------------------------

  function scrollerOf(element) {
    for (let node = element.parentElement; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (/(auto|scroll)/.test(style.overflowY) && node.scrollHeight > node.clientHeight) return node;
    }
    return document.scrollingElement ?? document.documentElement;
  }

  const requestIdle = globalThis.requestIdleCallback
    ? (fn) => globalThis.requestIdleCallback(fn, { timeout: 500 })
    : (fn) => setTimeout(fn, 50);

  function lazyPlugin(schema) {
    return new Plugin({
      key: lazyKey,
      state: {
        init: () => null,
        apply(tr, value, oldState, newState) {
          if (tr.getMeta(SWAP_META)) swappedSinceScan = true;
          if (tr.docChanged && !tr.getMeta(SWAP_META) && !isUserEdit(tr)) carryOrigins(oldState.doc, newState.doc);
          return value;
        },
      },
      props: {
        // Copying a placeholder copies what it stands for, as the editor would show it.
        clipboardSerializer: clipboardSerializer(schema),
      },
      view(view) {
        // Placeholders within NEAR_MARGIN of the viewport.
        const near = new Set();
        let frame = null;
        let destroyed = false;
        let collapseTimer = null;
        let waitTimer = null;
        // When each chunk on screen that waits for the chunk parser was first seen there.
        const waitingSince = new Map();
        let lastScrollTop = null;
        // The worker starts with the first scroll: a document only read where it opened
        // never pays for one.
        let scrolled = false;
        const usingWorker = () => scrolled && Boolean(parses?.available);
        let flingUntil = 0;
        let flingTimer = null;
        // True from the moment a fling has settled until the next swap frame.
        let settling = false;
        parses = parser?.session((index) => chunkInput(chunks[index]), () => schedule()) ?? null;
        const observer =
          typeof IntersectionObserver === 'function'
            ? new IntersectionObserver(
                (entries) => {
                  for (const entry of entries) {
                    if (entry.isIntersecting) near.add(entry.target);
                    else near.delete(entry.target);
                  }
                  if (near.size) schedule();
                },
                { rootMargin: `${NEAR_MARGIN}px 0px` },
              )
            : null;
        const observed = new Set();

        function observePlaceholders() {
          if (!observer) return;
          const current = new Set(view.dom.querySelectorAll(':scope > .md-chunk'));
          for (const element of observed) {
            if (!current.has(element)) {
              observer.unobserve(element);
              observed.delete(element);
              near.delete(element);
            }
          }
          for (const element of current) {
            if (!observed.has(element)) {
              observer.observe(element);
              observed.add(element);
            }
          }
        }

        // Keeps the first block on screen where it was while chunks above it change size.
        function keepingScroll(change) {
          const scroller = scrollerOf(view.dom);
          const top = scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
          let anchor = null;
          let anchorTop = 0;
          for (const element of view.dom.children) {
            const rect = element.getBoundingClientRect();
            if (rect.bottom > top) {
              anchor = element;
              anchorTop = rect.top;
              break;
            }
          }
          change();
          if (anchor && anchor.isConnected) {
            const delta = anchor.getBoundingClientRect().top - anchorTop;
            if (Math.abs(delta) > 1) scroller.scrollTop += delta;
          }
        }

        // Parses chunks ahead: in the chunk parser, or here in idle time without one.
        function prefetch(indexes) {
          if (usingWorker()) {
            parses.want(indexes.filter((index) => chunks[index] && !chunks[index].blocks));
            return;
          }
          requestIdle(() => {
            if (destroyed) return;
            for (const index of indexes) {
              const chunk = chunks[index];
              if (chunk && !chunk.blocks) {
                blocksOf(chunk);
                remember(index);
                // One chunk per idle period keeps typing and scrolling smooth.
                prefetch(indexes.filter((other) => other !== index));
                return;
              }
            }
          });
        }

        // The chunks of a placeholder element that lie near the viewport, from the heights
        // its chunks are expected to take (scaled to the height it has).
        function chunksNear(element) {
          const first = Number(element.dataset.chunk);
          const count = Number(element.dataset.count ?? 1);
          if (Number.isNaN(first) || !element.isConnected) return [];
          const rect = element.getBoundingClientRect();
          if (!(count > 1)) return [{ index: first, distance: 0, visible: rect.bottom > 0 && rect.top < window.innerHeight }];
          let total = 0;
          for (let i = first; i < first + count; i++) total += chunkHeight(chunks[i]);
          const scale = total > 0 ? rect.height / total : 1;
          const middle = window.innerHeight / 2;
          const near = [];
          let top = rect.top;
          for (let i = first; i < first + count; i++) {
            const bottom = top + chunkHeight(chunks[i]) * scale;
            if (bottom >= -NEAR_MARGIN && top <= window.innerHeight + NEAR_MARGIN) {
              near.push({ index: i, distance: Math.abs((top + bottom) / 2 - middle), visible: bottom > 0 && top < window.innerHeight });
            }
            top = bottom;
          }
          // Nearest the middle of the viewport first, and only a few at once.
          near.sort((a, b) => a.distance - b.distance);
          return near.slice(0, EXPAND_AT_ONCE);
        }

        // Which near chunks to swap in now. With the chunk parser, a chunk is swapped in
        // once its answer is here; one on screen whose answer takes longer than WORKER_WAIT
        // is parsed here after all. The others wait (their placeholders show their text).
        function choose(candidates) {
          const now = performance.now();
          const expand = [];
          const waiting = [];
          let onScreenWaiting = false;
          const worker = usingWorker();
          const limit = worker ? EXPAND_PER_FRAME : Infinity;
          let more = false;
          for (const { index, visible } of candidates) {
            if (!worker || chunks[index].blocks || parses.has(index)) {
              if (expand.length < limit) expand.push(index);
              else more = true;
              continue;
            }
            if (visible) {
              // Where a fling has just stopped, the chunks on screen are what the user
              // waits for: they are parsed here at once, without waiting for the worker.
              const since = waitingSince.get(index) ?? (settling ? now - WORKER_WAIT : now);
              waitingSince.set(index, since);
              if (now - since >= WORKER_WAIT && expand.length < limit) {
                expand.push(index);
                continue;
              }
              onScreenWaiting = true;
            }
            waiting.push(index);
          }
          for (const index of waitingSince.keys()) {
            if (!waiting.includes(index)) waitingSince.delete(index);
          }
          return { expand, waiting, onScreenWaiting, more };
        }

        // While the view flies past, nothing is swapped in or parsed (the parse queue is
        // emptied when the fling begins): what it passes is gone before an answer could
        // come, and the worker would only take the CPU the scrolling needs. The fling
        // timer asks again once the view has settled.
        const inFling = () => usingWorker() && performance.now() < flingUntil;

        function schedule() {
          if (frame !== null || destroyed || inFling()) return;
          frame = requestAnimationFrame(() => {
            frame = null;
            if (destroyed || inFling()) return;
            const candidates = [...near].flatMap(chunksNear).sort((a, b) => a.distance - b.distance);
            if (candidates.length === 0) return;
            const { expand, waiting, onScreenWaiting, more } = choose(candidates);
            settling = false;
            if (expand.length) keepingScroll(() => swap(view, { expand }));
            if (more) schedule();
            const indexes = candidates.map((candidate) => candidate.index);
            const next = Math.max(...indexes) + 1;
            const previous = Math.min(...indexes) - 1;
            const ahead = usingWorker() ? [next, next + 1, next + 2, next + 3, previous] : [next, next + 1, previous];
            prefetch([...waiting, ...ahead.filter((i) => i >= 0 && i < chunks.length)]);
            if (onScreenWaiting && waitTimer === null) {
              waitTimer = setTimeout(() => {
                waitTimer = null;
                schedule();
              }, WORKER_WAIT);
            }
          });
        }

        // Puts back untouched chunks that are far from the viewport. Each placeholder keeps
        // the height its chunk had on screen, so nothing around it moves.
        function collapseFar() {
          collapseTimer = null;
          if (destroyed) return;
          // Measuring the chunks on screen would lay the page out in the middle of a fling.
          if (inFling()) {
            collapseTimer = setTimeout(collapseFar, COLLAPSE_EVERY);
            return;
          }
          const placed = layout(view.state.doc);
          const viewport = window.innerHeight;
          const collapse = [];
          const leaving = [];
          for (const [index, at] of placed) {
            if (at.placeholder) continue;
            const first = view.nodeDOM(at.from);
            const lastNode = view.state.doc.resolve(at.to).nodeBefore;
            const last = lastNode ? view.nodeDOM(at.to - lastNode.nodeSize) : first;
            if (!(first instanceof Element) || !(last instanceof Element)) continue;
            const top = first.getBoundingClientRect().top;
            const bottom = last.getBoundingClientRect().bottom;
            if (bottom < -FAR_DISTANCE || top > viewport + FAR_DISTANCE) {
              const next = last.nextElementSibling;
              const end = next ? next.getBoundingClientRect().top : bottom;
              chunks[index].height = Math.max(1, Math.round(end - top));
              collapse.push(index);
              leaving.push([first, chunks[index].source.length]);
            }
          }
          if (collapse.length) keepingScroll(() => swap(view, { collapse }));
          // The DOM now out of the page is garbage the collector cannot see.
          const weighing = performance.now();
          let weighed = 0;
          for (const [dom, bytes] of leaving) {
            if (!dom.isConnected && weighForCollector(dom, bytes * BYTES_PER_SOURCE_BYTE)) weighed++;
          }
          if (weighed) recordSpan('veltrin-chunk-weigh', weighing);
        }

        // At most one put-back every COLLAPSE_EVERY ms while scrolling goes on, and one
        // after it stops.
        function onScroll(event) {
          if (collapseTimer === null) collapseTimer = setTimeout(collapseFar, COLLAPSE_EVERY);
          const scroller = event?.target === document ? document.scrollingElement : event?.target;
          if (!(scroller instanceof Element) || !scroller.contains(view.dom)) return;
          scrolled = true;
          const top = scroller.scrollTop;
          if (lastScrollTop !== null && Math.abs(top - lastScrollTop) > window.innerHeight) {
            flingUntil = performance.now() + FLING_SETTLE;
            if (usingWorker()) parses.want([]);
            settling = false;
            clearTimeout(flingTimer);
            flingTimer = setTimeout(() => {
              flingTimer = null;
              settling = true;
              schedule();
            }, FLING_SETTLE + 10);
          }
          lastScrollTop = top;
        }

        // A link to a heading of this document ("#id"), from outside the editable text (the
        // link preview) or as the page's address, scrolls to the heading.
        function followAnchor(event) {
          const anchor = event.target instanceof Element ? event.target.closest('a[href^="#"]') : null;
          const root = view.dom.closest('.milkdown') ?? view.dom.parentElement;
          if (!anchor || anchor.isContentEditable || !root?.contains(anchor)) return;
          const id = fragmentId(anchor.getAttribute('href'));
          if (id && revealHeading(view, id)) event.preventDefault();
        }
        function onHashChange() {
          const id = fragmentId(location.hash);
          if (id) revealHeading(view, id);
        }

        window.addEventListener('scroll', onScroll, true);
        document.addEventListener('click', followAnchor, true);
        window.addEventListener('hashchange', onHashChange);
        observePlaceholders();
        if (chunks.length > 1) prefetch([1, 2]);

        return {
          // Placeholders come and go only with the top-level blocks: typing inside a block
          // costs no scan of the page.
          update(updated, previous) {
            if (!swappedSinceScan && updated.state.doc.childCount === previous.doc.childCount) return;
            swappedSinceScan = false;
            observePlaceholders();
          },
          destroy() {
            destroyed = true;
            observer?.disconnect();
            if (frame !== null) cancelAnimationFrame(frame);
            clearTimeout(collapseTimer);
            clearTimeout(waitTimer);
            clearTimeout(flingTimer);
            parses?.close();
            parses = null;
            window.removeEventListener('scroll', onScroll, true);
            document.removeEventListener('click', followAnchor, true);
            window.removeEventListener('hashchange', onHashChange);
          },
        };
      },
    });
  }

  // The clipboard's HTML: placeholders as the blocks they stand for.
  function clipboardSerializer(schema) {
    const base = DOMSerializer.fromSchema(schema);
    const nodes = {
      ...base.nodes,
      md_chunk: (node) => {
        const dom = document.createElement('div');
        const blocks = [];
        for (let i = node.attrs.index; i < node.attrs.index + node.attrs.count; i++) blocks.push(...(blocksOf(chunks[i]) ?? []));
        dom.append(base.serializeFragment(Fragment.from(blocks.flatMap((block) => block.nodes))));
        return dom;
      },
    };
    return new DOMSerializer(nodes, base.marks);
  }

  // Installs the document into a Crepe before it is created.
  function install(crepe) {
    const proseLazy = $prose((editorCtx) => lazyPlugin(editorCtx.get(schemaCtx)));
    crepe.editor.use([chunkNode, frontMatterNode, proseLazy].flat());
    crepe.editor.config((editorCtx) => {
      ctx = editorCtx;
      editorCtx.update(editorStateOptionsCtx, (override) => (options) => {
        const prepared = override(options);
        return { ...prepared, doc: initialDocument(prepared.schema) };
      });
    });
  }

  // The blocks chunk `index` becomes from the syntax tree `tree` (from the chunk parser), or
  // from the editor's own parse without one; the document keeps neither (for tests).
  function blocksFromTree(index, tree = null) {
    return parseChunk(chunks[index], tree);
  }

  // Asks the chunk parser for chunks, and whether its answer for one is here (for tests).
  const requestParses = (indexes) => parses?.want(indexes);
  const parseReady = (index) => Boolean(parses?.has(index));

  return {
    install,
    writeMarkdown,
    expandAll,
    swap,
    layout,
    revealHeading,
    chunks,
    eol,
    chunkInput: (index) => chunkInput(chunks[index]),
    blocksFromTree,
    requestParses,
    parseReady,
  };
}
