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

import { editorStateOptionsCtx, remarkCtx, schemaCtx } from '@milkdown/kit/core';
import { DOMSerializer, Fragment } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { ParserState } from '@milkdown/kit/transformer';
import { $prose } from '@milkdown/kit/utils';
import { recordSpan } from '../timeline.js';
import { chunkNode, estimatedHeight } from './chunk-node.js';
import { createLazyPlugin } from './chunk-scheduler.js';
import { SWAP_META, createChunkSwaps } from './chunk-swaps.js';
import { createFrontMatterNode, frontMatterFirst, frontMatterNode, splitFrontMatter } from './front-matter.js';
import { createHeadingAnchors } from './heading-anchors.js';
import { CHUNK_SIZE, FIRST_CHUNK_SIZE, definitionsIn, readDefinition, scanMarkdown, withDefinitions } from './markdown-chunks.js';
import { takeParsedAhead } from './parse-ahead.js';
import { createMarkdownWriter } from './markdown-writer.js';
import { keepingPositions } from './tree-positions.js';
import './lazy-document.css';

export { chunkNode } from './chunk-node.js';
export { SWAP_META } from './chunk-swaps.js';

export { CHUNK_SIZE } from './markdown-chunks.js';
// Consecutive unparsed chunks share one placeholder of up to this many chunks: each box in
// the page costs layout time on every keystroke, so a large file keeps few of them. A
// placeholder that comes near the viewport is split, and only the chunks near it are parsed.
export const GROUP_CHUNKS = 32;
// Unparsed chunks after the first chunk that get a placeholder each when the document opens.
const SINGLE_AFTER_FIRST = 3;

// One document's chunks, parsed blocks and writer. `file` is the whole file.
// `parser` (chunk-parser.js) parses chunks off the page's thread ahead of the viewport;
// without one every chunk is parsed on the page's thread when it is needed.
export function createLazyDocument(file, { chunkSize = CHUNK_SIZE, firstChunkSize = Math.min(chunkSize, FIRST_CHUNK_SIZE), parser = null } = {}) {
  // A byte-order mark is no part of the Markdown: the parser skips it, so every offset it
  // gives is one of the text without it. The writer puts it back in front.
  const bom = file.startsWith('\uFEFF') ? '\uFEFF' : '';
  const text = file.slice(bom.length);
  const { frontMatter, body } = splitFrontMatter(text);
  // Lines that end in a carriage return alone (old Mac files) are beyond the chunk scan,
  // which reads lines by their line feeds: such a file is parsed whole.
  const crOnly = /\r(?!\n)/.test(body);
  const scanned = crOnly ? scanMarkdown(body, Infinity) : scanMarkdown(body, chunkSize, firstChunkSize);
  const head = text.slice(0, text.length - body.length);
  const feeds = scanned.feeds + (head.match(/\n/g)?.length ?? 0);
  const crlfFeeds = scanned.crlfFeeds + (head.match(/\r\n/g)?.length ?? 0);
  const crs = crOnly ? (text.match(/\r(?!\n)/g)?.length ?? 0) : 0;
  const eol = crs > feeds ? '\r' : crlfFeeds * 2 > feeds ? '\r\n' : '\n';
  // (The definitions of such a file are found with its line ends read as line feeds, which
  // keeps every offset, and taken as written: an edited block is parsed with the
  // definitions it uses in front.)
  const definitions = crOnly
    ? scanMarkdown(body.replace(/\r/g, '\n'), Infinity).definitions.map((definition) => (definition.at === undefined ? definition : { ...definition, line: body.slice(definition.at, definition.at + definition.line.length) }))
    : scanned.definitions;
  let offset = 0;
  // A chunk's `source` is its text as the document holds it now: the file's text, until an
  // edit made in a placeholder's text (Replace All) changes it (`edited`, and `revision`
  // counts the changes). `start` and `end` stay where the chunk was in the file.
  const chunks = scanned.chunks.map((source, index) => {
    const chunk = { index, source, original: source, edited: false, revision: 0, holder: null, start: offset, end: offset + source.length, blocks: null, height: 0, listPart: scanned.listParts.get(index) ?? null };
    offset += source.length;
    return chunk;
  });
  // Top-level node -> { block, chunk, blockIndex, first }; front matter -> { frontMatter }.
  const origins = new WeakMap();
  let ctx = null;
  // This document's parses in the chunk parser, once the editor shows it (the scheduler
  // opens and closes the session).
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
      // Definitions before it are none of its text (the parse leaves them out of the tree).
      for (let definition = readDefinition(input, start); definition && definition.end <= end; definition = readDefinition(input, start)) {
        start = definition.end;
        while (start < end && /\s/.test(input[start])) start++;
      }
      while (end > start && /\s/.test(input[end - 1])) end--;
      ranges.push({ child, start, end });
    });
    return ranges;
  }

  // A text as it is parsed, with the definitions it uses in front (withDefinitions).
  function parseInput(source) {
    return withDefinitions(source, definitions);
  }

  // The top-level Markdown blocks of `source`, each as { child, nodes, start, end }: the
  // syntax node, the editor nodes it became and its range in `source`. `tree` is the syntax
  // tree of `parseInput(source)` when the chunk parser made it; without it the text is
  // parsed here with the editor's own parser, unless the startup file's first chunk was
  // parsed ahead from this same text (parse-ahead.js).
  function parseSource(source, tree = null) {
    const schema = ctx.get(schemaCtx);
    const input = parseInput(source);
    tree ??= takeParsedAhead(input);
    if (!tree) {
      const start = performance.now();
      const remark = ctx.get(remarkCtx);
      tree = keepingPositions(remark.parse(input), (parsed) => remark.runSync(parsed, input));
      recordSpan('veltrin-chunk-parse-page', start);
    }
    const shift = input.length - source.length;
    return sourceRanges(tree.children, input)
      .filter((range) => range.end > shift && range.start - shift < source.length)
      .map(({ child, start, end }) => {
        // A block's text starts at the start of its line: the indentation before its first
        // mark is its own, not the block before it's.
        let from = Math.max(0, start - shift);
        while (from > 0 && (source[from - 1] === ' ' || source[from - 1] === '\t')) from--;
        if (from > 0 && source[from - 1] !== '\n' && source[from - 1] !== '\r') from = Math.max(0, start - shift);
        return { child, nodes: toNodes(schema, child), start: from, end: Math.min(source.length, end - shift) };
      });
  }

  // Parses one chunk into its blocks: each block is the nodes one top-level Markdown block
  // became, with the text before it (`lead`, first block only), its own text and the text
  // after it up to the next block (blank lines, link definitions). A definition's text
  // travels with the block before it, and is listed in its `definitions` ({ label, text }).
  // (The editor's parse resolves references and leaves definitions out of its tree.)
  function parseChunk(chunk, tree = null) {
    const source = chunk.source;
    const parsed = parseSource(source, tree);
    const built = performance.now();
    const blocks = [];
    let carried = source.slice(0, parsed[0]?.start ?? source.length);
    parsed.forEach(({ child, nodes, start, end }, i) => {
      const nextStart = parsed[i + 1]?.start ?? source.length;
      const own = source.slice(start, end);
      const trailing = source.slice(end, nextStart);
      if (nodes.length === 0) {
        // Nothing to show (a definition): its text travels with the block before it.
        if (blocks.length) blocks[blocks.length - 1].trailing += own + trailing;
        else carried += own + trailing;
        return;
      }
      blocks.push({ chunk: chunk.index, nodes, lead: carried, own, trailing, child, serialized: null });
      carried = '';
    });
    if (blocks.length === 0) return null;
    blocks[blocks.length - 1].trailing += carried;
    // The parts of a list cut into chunks show as loose as the whole list is.
    const loosen = (nodes, at, loose) => {
      const node = nodes[at];
      if (loose === undefined || !node || node.attrs.spread === undefined || node.attrs.spread === loose) return;
      nodes[at] = node.type.create({ ...node.attrs, spread: loose }, node.content, node.marks);
    };
    if (chunk.listPart) {
      loosen(blocks[0].nodes, 0, chunk.listPart.head);
      const lastNodes = blocks[blocks.length - 1].nodes;
      loosen(lastNodes, lastNodes.length - 1, chunk.listPart.tail);
    }
    blocks.forEach((block, blockIndex) => {
      block.definitions = [...definitionsIn(block.lead), ...definitionsIn(block.trailing)];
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
    let node;
    if (first === last) node = schema.nodes.md_chunk.create({ index: first, count: 1, source: chunks[first].source, height });
    else {
      const range = chunks.slice(first, last + 1);
      const source = range.some((chunk) => chunk.edited) ? range.map((chunk) => chunk.source).join('') : body.slice(chunks[first].start, chunks[last].end);
      const parts = range.map((chunk) => [chunk.source.length, chunkHeight(chunk)]);
      node = schema.nodes.md_chunk.create({ index: first, count: last - first + 1, source, height, parts });
    }
    for (let i = first; i <= last; i++) chunks[i].holder = node;
    return node;
  }

  // Takes the text of each placeholder in `doc` that was not made from its chunks' texts as
  // they stand (one whose text an edit changed, or one that undo brought back) as those
  // chunks' texts: what is parsed, counted and searched for them from now on.
  function takeTexts(doc) {
    doc.forEach((node) => {
      if (node.type.name !== 'md_chunk') return;
      const { index, count, source, parts } = node.attrs;
      let offset = 0;
      for (let i = index; i < index + count && i < chunks.length; i++) {
        const chunk = chunks[i];
        const length = parts ? parts[i - index][0] : source.length;
        if (chunk.holder !== node) {
          const text = parts ? source.slice(offset, offset + length) : source;
          if (text !== chunk.source) retext(chunk, text);
          chunk.holder = node;
        }
        offset += length;
      }
    });
  }

  function retext(chunk, text) {
    chunk.source = text;
    chunk.edited = text !== chunk.original;
    chunk.revision += 1;
    chunk.blocks = null;
    chunk.estimate = undefined;
    swaps.forget(chunk.index);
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
      const node = createFrontMatterNode(schema, frontMatter);
      origins.set(node, { frontMatter: true });
      content.push(node);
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

  // The state the writer, the swaps, the anchors and the scheduler share.
  const lazy = {
    chunks,
    origins,
    frontMatter,
    body,
    eol,
    bom,
    get ctx() {
      return ctx;
    },
    get parses() {
      return parses;
    },
    set parses(session) {
      parses = session;
    },
    blocksOf,
    chunkHeight,
    chunkInput: (chunk) => parseInput(chunk.source),
    parseSource,
    definitions,
    placeholder,
    placeholders,
  };
  const { writeMarkdown } = createMarkdownWriter(lazy);
  const swaps = createChunkSwaps(lazy);
  const { layout, swap, expandAll } = swaps;
  const { revealHeading } = createHeadingAnchors(lazy, swaps);

  // Every change of the document that is no swap may have put placeholder texts in it.
  const placeholderTexts = new Plugin({
    key: new PluginKey('veltrin-placeholder-texts'),
    state: {
      init: () => null,
      apply(tr, value, oldState, newState) {
        if (tr.docChanged && !tr.getMeta(SWAP_META)) takeTexts(newState.doc);
        return null;
      },
    },
  });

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
    const lazyPlugin = createLazyPlugin(lazy, swaps, { revealHeading }, clipboardSerializer, parser);
    const proseLazy = $prose((editorCtx) => lazyPlugin(editorCtx.get(schemaCtx)));
    const proseTexts = $prose(() => placeholderTexts);
    crepe.editor.use([chunkNode, frontMatterNode, frontMatterFirst, proseLazy, proseTexts].flat());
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

  // The JSON of `doc` with the parts of each list cut into chunks joined into one list, as
  // a parse of the whole file gives it (for tests that compare the two).
  function joinedJson(doc) {
    const content = [];
    let previous = null;
    doc.forEach((node) => {
      const origin = origins.get(node);
      const block = origin?.block;
      const json = node.toJSON();
      const continues = block && origin.blockIndex === 0 && origin.first && chunks[block.chunk].listPart?.head !== undefined;
      if (continues && previous && previous.type === json.type && /_list$/.test(json.type)) {
        previous.content = [...(previous.content ?? []), ...(json.content ?? [])];
        return;
      }
      content.push(json);
      previous = json;
    });
    return { ...doc.toJSON(), content };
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
    // Where each parsed block came from (top-level node -> { block, … }), and where the
    // chunks' text starts in the file (after a byte-order mark and front matter): the source
    // view maps places with them.
    origins,
    bodyStart: head.length,
    eol,
    // The file's link definitions as the chunk scan found them ({ label, line, at }).
    definitions,
    chunkInput: (index) => parseInput(chunks[index].source),
    blocksFromTree,
    joinedJson,
    requestParses,
    parseReady,
  };
}
