// Writes the document back as Markdown: untouched chunks and blocks as their own source
// text, edited blocks merged onto their source, and only what has no source through the
// editor's serializer, so an unedited file comes back byte for byte and an edit changes
// only the lines of the blocks it touched.
//
// The document is written as a row of pieces: a placeholder's chunks, an untouched block,
// the front matter, or a run of edited and new blocks together with the source blocks
// they replaced. Pieces that sat side by side in the file are joined as they were; where
// the user moved or deleted blocks, or an edit meets its neighbours, the join is checked
// by parsing it, and given the blank line or the other list marker it needs to read back
// as the editor shows it.

import { schemaCtx, serializerCtx } from '@milkdown/kit/core';
import { frontMatterText } from './front-matter.js';
import { compactTableRows, mergeLines, mergeTableRows } from './line-merge.js';
import { createEscapes } from './escapes.js';
import { alignSource, mergeOntoSource } from './source-merge.js';

// Where a piece starts and ends in the file: chunk and block. A placeholder spans its
// chunks whole; the front matter comes before every chunk.
const FRONT = { chunk: -1, block: 0 };
const compare = (a, b) => a.chunk - b.chunk || a.block - b.block;
// Text that ends with a blank line, or with a line break (any of the three).
const ENDS_BREAK = /(?:\r\n|\r|\n)$/;
// The line breaks and blank lines a text ends with.
const TRAILING_BREAKS = /(?:(?:\r\n|\r|\n)[ \t]*)*$/;

// The same two questions of the text being written, read from its end: a regular
// expression anchored at the end still tries every position of a text of many megabytes.
const isBreak = (c) => c === '\n' || c === '\r';
// Where the line break that ends `text` at `end` starts, or -1 when none does.
function breakBefore(text, end) {
  if (end >= 2 && text[end - 1] === '\n' && text[end - 2] === '\r') return end - 2;
  return end >= 1 && isBreak(text[end - 1]) ? end - 1 : -1;
}
function skipBlanks(text, end) {
  let at = end;
  while (at > 0 && (text[at - 1] === ' ' || text[at - 1] === '\t')) at--;
  return at;
}
function endsBlank(text) {
  const last = breakBefore(text, text.length);
  if (last === -1) return false;
  return breakBefore(text, skipBlanks(text, last)) !== -1;
}
function trailingBreaks(text) {
  let start = text.length;
  for (;;) {
    const at = breakBefore(text, skipBlanks(text, start));
    if (at === -1) return text.slice(start);
    start = at;
  }
}

// `lazy` is the document's shared state (lazy-document.js).
export function createMarkdownWriter(lazy) {
  const { chunks, origins, frontMatter, eol, body } = lazy;
  // What a run of edited nodes over the same replaced blocks was written as, and what an
  // edited node over its source block was.
  const runs = new WeakMap();
  const texts = new WeakMap();
  // How two pieces were joined, by the last node of the first and the first of the second.
  const joins = new WeakMap();
  let lowerBody = null;

  function serializeNodes(nodes) {
    const schema = lazy.ctx.get(schemaCtx);
    const serializer = lazy.ctx.get(serializerCtx);
    return serializer(schema.topNodeType.create(null, nodes)).replace(/\n+$/, '');
  }

  function withEol(textWithLf) {
    return eol === '\n' ? textWithLf : textWithLf.replace(/\r\n|\r|\n/g, eol);
  }

  // What `text` parses to: the JSON of its nodes.
  function parsedNodes(text) {
    return lazy.parseSource(text).flatMap((block) => block.nodes.map((node) => node.toJSON()));
  }
  const parsed = (text) => JSON.stringify(parsedNodes(text));
  const { fewerEscapes, saferTarget, serializerText } = createEscapes({ parsed, parsedNodes });

  // Whether the file refers to a definition's label outside `removed` (text the edit took
  // out). Conservative: a reference the user has since edited away still counts.
  function referenced(label, removed) {
    lowerBody ??= body.toLowerCase().replace(/\s+/g, ' ');
    const key = `[${label}]`;
    const count = (text) => {
      let n = 0;
      for (let at = text.indexOf(key); at !== -1; at = text.indexOf(key, at + 1)) n++;
      return n;
    };
    const inRemoved = count(removed.toLowerCase().replace(/\s+/g, ' '));
    // The definition itself names its label once.
    return count(lowerBody) - inRemoved > 0;
  }

  // --- pieces ----------------------------------------------------------------------------

  function lastBlockIndex(chunk) {
    return (chunks[chunk].blocks?.length ?? 1) - 1;
  }

  // The position in the file right after `at`.
  function follows(at, next) {
    if (at === FRONT) return next.chunk === 0 && next.block <= 0;
    const end = at.block === Infinity || at.block >= lastBlockIndex(at.chunk);
    if (end) return next.chunk === at.chunk + 1 && next.block <= 0;
    return next.chunk === at.chunk && next.block === at.block + 1;
  }

  // The document's top-level nodes as pieces, and the source blocks it still holds.
  function piecesOf(doc) {
    const nodes = [];
    doc.forEach((node) => nodes.push(node));
    const pieces = [];
    const present = new Set();
    const shown = new Set(); // chunks shown as placeholders
    for (let i = 0; i < nodes.length; ) {
      const node = nodes[i];
      if (node.type.name === 'md_chunk') {
        const { index, count, source } = node.attrs;
        for (let c = index; c < index + count; c++) shown.add(c);
        pieces.push({ text: source, first: { chunk: index, block: -Infinity }, last: { chunk: index + count - 1, block: Infinity }, placeholder: true, nodes: [node] });
        i++;
        continue;
      }
      const origin = origins.get(node);
      if (origin?.frontMatter || node.type.name === 'front_matter') {
        const text = origin ? frontMatter.source : frontMatterText(node, frontMatter);
        pieces.push({ text, first: FRONT, last: FRONT, front: true, nodes: [node] });
        i++;
        continue;
      }
      const block = origin?.block;
      if (block && origin.first && block.nodes.every((other, k) => nodes[i + k] === other)) {
        present.add(block);
        const at = { chunk: block.chunk, block: origin.blockIndex };
        pieces.push({ text: block.lead + block.own + block.trailing, own: block.own, first: at, last: at, block, nodes: block.nodes });
        i += block.nodes.length;
        continue;
      }
      const previous = pieces[pieces.length - 1];
      if (previous?.run) previous.nodes.push(node);
      else pieces.push({ run: true, nodes: [node] });
      i++;
    }
    return { pieces, present, shown };
  }

  // The parsed source blocks between two file positions that the document no longer holds.
  function absentBetween(after, before, present, shown, claimed) {
    const found = [];
    const from = after ? Math.max(0, after.chunk) : 0;
    const to = before ? before.chunk : chunks.length - 1;
    for (let c = from; c <= to && c < chunks.length; c++) {
      const blocks = chunks[c].blocks;
      if (!blocks || shown.has(c)) continue;
      blocks.forEach((block, b) => {
        const at = { chunk: c, block: b };
        if (after && compare(at, after) <= 0) return;
        if (before && compare(at, before) >= 0) return;
        if (present.has(block) || claimed.has(block)) return;
        claimed.add(block);
        found.push({ block, at });
      });
    }
    return found;
  }

  // The definitions of deleted blocks that the file still refers to, as text.
  function keptDefinitions(blocks, removed) {
    return blocks
      .flatMap(({ block }) => block.definitions ?? [])
      .filter((definition) => referenced(definition.label, removed))
      .map((definition) => definition.text.replace(/\r?\n$/, ''));
  }

  // --- edited runs -----------------------------------------------------------------------

  function contiguous(replaced) {
    return replaced.every((entry, i) => i === 0 || follows(replaced[i - 1].at, entry.at));
  }

  // The text of an edited run: the serializer's text for its nodes, written onto the source
  // of the blocks it replaced where that reads back the same (a character merge, then a
  // line merge), with the replaced blocks' separators and the definitions still in use.
  function runText(run, replaced) {
    const cached = runs.get(run.nodes[0]);
    if (cached && cached.nodes.length === run.nodes.length && cached.nodes.every((node, i) => node === run.nodes[i]) && cached.replaced.length === replaced.length && cached.replaced.every((entry, i) => entry.block === replaced[i].block)) {
      return cached.result;
    }
    // Markdown has no empty paragraph: one is written as nothing.
    const written = run.nodes.filter((node) => !(node.type.name === 'paragraph' && node.childCount === 0));
    const result = computeRunText(written, replaced);
    runs.set(run.nodes[0], { nodes: run.nodes, replaced, result });
    return result;
  }

  function computeRunText(written, replaced) {
    const target = written.length ? withEol(serializeNodes(written)) : '';
    if (replaced.length === 0) return { body: target && serializerText(written, target), lead: '', trailing: '', first: null, last: null };
    const first = replaced[0];
    const last = replaced[replaced.length - 1];
    const blocks = replaced.map((entry) => entry.block);
    const together = contiguous(replaced);
    // The source from the first replaced block's text to the last one's.
    let source = '';
    blocks.forEach((block, i) => {
      source += block.own;
      if (i < blocks.length - 1) source += together ? block.trailing + blocks[i + 1].lead : eol + eol;
    });
    const innerDefinitions = blocks.flatMap((block, i) => (i < blocks.length - 1 ? block.definitions ?? [] : []));
    const span = {
      lead: first.block.lead,
      trailing: last.block.trailing,
      first: first.at,
      last: last.at,
      together,
      sourceHead: first.block.own,
      sourceTail: last.block.own,
      // Whether the run begins and ends with blocks of the kinds it replaced.
      sameEdges: written[0]?.type === first.block.nodes[0].type && written.at(-1)?.type === last.block.nodes.at(-1).type,
    };
    if (written.length === 0) return { ...span, body: '', deleted: true };
    // A definition right below a block that was no paragraph (a heading) would go on with a
    // paragraph that now ends the run: a blank line keeps it a definition.
    if (written.at(-1).type.name === 'paragraph' && last.block.nodes.at(-1).type.name !== 'paragraph' && /^(?:\r\n|\r|\n)[ \t]*\S/.test(span.trailing)) {
      span.trailing = eol + span.trailing;
    }
    // Blocks edited one for one, each into a block of its kind: each is written onto its own
    // source, joined by the separators they had.
    // Each replaced block matched, in order, to an edited node of its kind; the nodes left
    // over are new. When every block has its node, each is written onto its own source,
    // joined by the separators they had, and the new ones as the serializer writes them.
    const matchOf = new Map(); // index in written -> index in blocks
    if (together) {
      let at = 0;
      for (let b = 0; b < blocks.length && at <= written.length; b++) {
        while (at < written.length && !(blocks[b].nodes.length === 1 && blocks[b].nodes[0].type === written[at].type)) at++;
        if (at < written.length) matchOf.set(at++, b);
        else at = written.length + 1;
      }
    }
    // A split or a join reads best merged as a whole (the source of the one block onto the
    // two, or of the two onto the one); the blocks one by one come next.
    let chosen = written.length !== blocks.length ? blockText(blocks, source, written, target, together, false) : null;
    if (chosen === null && matchOf.size === blocks.length && (blocks.length > 1 || written.length > 1)) {
      const parts = [];
      let group = [];
      let previousBlock = null;
      const separator = (b) => (previousBlock !== null && b === previousBlock + 1 ? blocks[previousBlock].trailing + blocks[b].lead : eol + eol);
      const flushGroup = () => {
        if (!group.length) return;
        parts.push((parts.length ? eol + eol : '') + serializerText(group, withEol(serializeNodes(group))));
        group = [];
        previousBlock = -2;
      };
      written.forEach((node, i) => {
        if (!matchOf.has(i)) {
          group.push(node);
          return;
        }
        flushGroup();
        const b = matchOf.get(i);
        const text = blockText([blocks[b]], blocks[b].own, [node], withEol(serializeNodes([node])));
        parts.push((parts.length ? separator(b) : '') + text);
        previousBlock = b;
      });
      flushGroup();
      const assembled = parts.join('');
      // With new blocks among them, the whole must read as the editor shows it.
      if (matchOf.size === written.length || parsed(assembled) === parsed(target)) chosen = assembled;
    }
    chosen ??= blockText(blocks, source, written, target, together);
    // Definitions between the replaced blocks that the merge took out stay while the file
    // refers to them.
    const lost = innerDefinitions.filter((definition) => !chosen.includes(definition.text.replace(/\r?\n$/, '')));
    const kept = keptDefinitions(lost.map((definition) => ({ block: { definitions: [definition] } })), source);
    if (kept.length) chosen += eol + eol + kept.join(eol);
    return { ...span, body: chosen };
  }

  // The text of `written` (the serializer writes it as `target`) over the source blocks
  // `blocks` (their text, with what is between them, is `source`): merged onto the source
  // where that reads back as the editor shows it (a table row by row, then character by
  // character, then line by line), otherwise the serializer's text (or null, without
  // `fallback`).
  function blockText(blocks, source, written, serialized, together = true, fallback = true) {
    const cached = blocks.length === 1 && written.length === 1 ? texts.get(written[0]) : null;
    if (cached && cached.block === blocks[0]) return cached.text;
    const target = saferTarget(written, serialized);
    const candidates = [];
    // The replaced blocks as the serializer writes them, lined up with their source (once
    // per block: the block does not change).
    const single = blocks.length === 1 ? blocks[0] : null;
    const before = single ? (single.before ??= withEol(serializeNodes(single.nodes))) : withEol(serializeNodes(blocks.flatMap((block) => block.nodes)));
    // A table row by row first: the character merge and the line merge would take in the
    // serializer's padding of every row.
    if (single && written.length === 1 && written[0].type.name === 'table' && single.nodes[0].type.name === 'table') {
      candidates.push(() => {
        const text = mergeTableRows(single.own, before, target.replace(/\r\n?/g, '\n'), eol);
        return text === null ? null : { text, inserted: null };
      });
    }
    if (together && (blocks.length > 1 || written.length > 1)) {
      // Blocks written one by one first: the serializer gives a list beside another list the
      // other marker, so where an edit puts a block between two lists (or takes one away),
      // the whole run's serializations differ in markers nobody changed, and the merge would
      // carry that difference into the source.
      const each = (nodes) => withEol(nodes.map((node) => serializeNodes([node])).join('\n\n'));
      const beforeEach = each(blocks.flatMap((block) => block.nodes));
      const targetEach = saferTarget(written, each(written));
      if (beforeEach !== before || targetEach !== target) {
        const segments = alignSource(source, beforeEach);
        if (segments) for (const side of ['left', 'right']) candidates.push(() => mergeOntoSource(source, beforeEach, targetEach, segments, side, true));
      }
    }
    if (together) {
      // Tables inside the blocks first without the serializer's padding (compactTableRows),
      // so an edited cell keeps the source's padding and the other rows stay as they are.
      const compactBefore = compactTableRows(before);
      const compactTarget = compactTableRows(target);
      if (compactBefore !== before || compactTarget !== target) {
        let segments;
        if (single) {
          if (single.compactAligned === undefined) single.compactAligned = alignSource(source, compactBefore);
          segments = single.compactAligned;
        } else segments = alignSource(source, compactBefore);
        if (segments) {
          for (const side of ['left', 'right']) candidates.push(() => mergeOntoSource(source, compactBefore, compactTarget, segments, side, true));
        }
      }
      let segments;
      if (single) {
        if (single.aligned === undefined) single.aligned = alignSource(source, before);
        segments = single.aligned;
      } else segments = alignSource(source, before);
      if (segments) {
        // The blanks only the source has at a change's edges (a line's indentation) kept
        // first, then taken with the change.
        for (const keepBlanks of [true, false]) {
          for (const side of ['left', 'right']) candidates.push(() => mergeOntoSource(source, before, target, segments, side, keepBlanks));
        }
        // The serializer's own text too, where the escapes it was given are not the ones the
        // merge needs (the source may write the line otherwise).
        if (serialized !== target) for (const side of ['left', 'right']) candidates.push(() => mergeOntoSource(source, before, serialized, segments, side, true));
      }
      // The same lined up from the end, made only when none of these fits.
      const fromEnd = () => {
        if (!single) return alignSource(source, before, true);
        if (single.alignedFromEnd === undefined) single.alignedFromEnd = alignSource(source, before, true);
        return single.alignedFromEnd;
      };
      for (const side of ['left', 'right']) candidates.push(() => mergeOntoSource(source, before, target, fromEnd(), side, true));
    }
    if (blocks.length === written.length && together) {
      candidates.push(() => ({
        text: blocks
          .map((block, i) => {
            block.serialized ??= serializeNodes(block.nodes);
            const text = mergeLines(block.own, block.serialized, serializeNodes([written[i]]), eol);
            return i < blocks.length - 1 ? text + block.trailing + blocks[i + 1].lead : text;
          })
          .join(''),
        inserted: null,
      }));
    }
    let chosen = null;
    // A candidate is written when it reads back as the editor's nodes (but for the ids the
    // editor gives headings, which no parse has), else the first that reads as the
    // serializer's text does, where no text can hold what the editor shows.
    const withoutIds = (key, value) => (key === 'id' ? undefined : value);
    const shown = JSON.stringify(written.map((node) => node.toJSON()), withoutIds);
    const readings = [];
    // (Candidates that come to the same text are parsed once.)
    const tried = new Set();
    for (const candidate of candidates) {
      const merged = candidate();
      if (!merged || tried.has(merged.text)) continue;
      tried.add(merged.text);
      const nodes = parsedNodes(merged.text);
      const reading = { merged, reads: JSON.stringify(nodes), exact: JSON.stringify(nodes, withoutIds) === shown };
      readings.push(reading);
      if (reading.exact) break;
    }
    let wanted = null;
    const best = readings.find((reading) => reading.exact) ?? readings.find((reading) => reading.reads === (wanted ??= parsed(target)));
    if (best) {
      // The escapes the edit brought in, where the text reads the same without them.
      chosen = best.merged.inserted ? fewerEscapes(best.merged.text, best.merged.inserted, best.reads) : best.merged.text;
    }
    if (chosen === null && !fallback) return null;
    chosen ??= fewerEscapes(target, null);
    if (blocks.length === 1 && written.length === 1) texts.set(written[0], { block: blocks[0], text: chosen });
    return chosen;
  }

  // --- joins -----------------------------------------------------------------------------

  // The text of the last or first top-level block of a piece, for checking a join.
  function edgeText(piece, side) {
    if (piece.front) return null;
    if (piece.run) return piece.body;
    if (piece.block) return piece.own;
    const chunk = chunks[side === 'last' ? piece.last.chunk : piece.first.chunk];
    const blocks = lazy.blocksOf(chunk);
    if (!blocks?.length) return null;
    return (side === 'last' ? blocks[blocks.length - 1] : blocks[0]).own;
  }

  // The line that closes the construct `text` opens, when it is one that runs to an end
  // marker: a fence, a math block, an HTML block of the kinds that hold blank lines.
  function closerOf(text) {
    const first = text.split(/\r\n|\r|\n/, 1)[0];
    const fence = /^ {0,3}(`{3,}|~{3,})/.exec(first);
    if (fence) return fence[1];
    if (/^ {0,3}\$\$/.test(first)) return '$$';
    if (/^ {0,3}<!--/.test(first)) return '-->';
    const raw = /^ {0,3}<(script|pre|style|textarea)(?:\s|>|$)/i.exec(first);
    if (raw) return `</${raw[1].toLowerCase()}>`;
    if (/^ {0,3}<\?/.test(first)) return '?>';
    if (/^ {0,3}<!\[CDATA\[/.test(first)) return ']]>';
    if (/^ {0,3}<![A-Za-z]/.test(first)) return '>';
    return null;
  }

  // A list's top-level item markers in `text` given another one: bullets "-" and "*"
  // swap ("+" becomes "-"), numbers' "." and ")" swap. Null when `text` is no list.
  function withOtherMarker(text) {
    const blocks = lazy.parseSource(text);
    const list = blocks[0]?.child;
    if (list?.type !== 'list') return null;
    let out = text;
    for (const item of [...list.children].reverse()) {
      let at = item.position?.start?.offset;
      if (at === undefined) return null;
      // Offsets are those of the parsed input; the text is parsed after its definitions.
      at -= blocks[0].child.position.start.offset - blocks[0].start;
      while (out[at] === ' ' || out[at] === '\t') at++;
      while (/\d/.test(out[at])) at++;
      const marker = out[at];
      const other = { '-': '*', '*': '-', '+': '-', '.': ')', ')': '.' }[marker];
      if (!other) return null;
      out = out.slice(0, at) + other + out.slice(at + 1);
    }
    return out;
  }

  // Joins `piece` to `out` (which ends with the piece before it, `previous`): as in the
  // file when the two were neighbours there; otherwise with a blank line, checked by
  // parsing, and a list given the other marker when it would merge with the list before.
  function join(out, previous, piece) {
    if (!previous) return out + piece.text;
    const sideBySide = !previous.run && !piece.run && previous.last && piece.first && follows(previous.last, piece.first);
    if (sideBySide) return out + piece.text;
    const inFile = previous.last && piece.first && follows(previous.last, piece.first);
    const blankLine = () => (out === '' || endsBlank(out) ? out : out + (isBreak(out[out.length - 1]) ? eol : eol + eol));
    const tail = edgeText(previous, 'last');
    const head = edgeText(piece, 'first');
    if (tail === null || head === null) return blankLine() + piece.text;
    const key = previous.nodes[previous.nodes.length - 1];
    const cache = joins.get(key);
    const hit = cache?.get(piece.nodes[0]);
    // Closes the construct at the end of `out`: its end marker on a line of its own after
    // `base`, the construct's text up to where it is closed.
    const close = (closing) => {
      if (!closing) return;
      const at = out.lastIndexOf(closing.base);
      if (at !== -1) out = out.slice(0, at + closing.base.length) + eol + closing.closer + out.slice(at + closing.base.length);
    };
    if (hit && hit.tail === tail && hit.head === head && hit.text === piece.text && hit.inFile === inFile) {
      close(hit.closer);
      return (hit.blank ? blankLine() : out) + hit.joined;
    }
    let apart = null;
    const reads = (separator, headText) => parsed(tail + separator + headText) === (apart ??= JSON.stringify([...parsedNodes(tail), ...parsedNodes(head)]));
    let result = null;
    const currentSeparator = trailingBreaks(out);
    // Edited text between its old neighbours keeps the separators it had, when the join
    // reads as the two pieces do, or has the shape it had in the file (the parts of a list
    // cut into chunks are one list there).
    const blockCount = (text) => lazy.parseSource(text).filter((block) => block.nodes.length).length;
    // (Counted as blocks the join merges: the edges may hold several blocks each.)
    const merged = (a, b) => blockCount(a) + blockCount(b) - blockCount(a + currentSeparator + b);
    const shapeAsInFile = () => {
      const sourceTail = previous.run ? previous.sourceTail : tail;
      const sourceHead = piece.run ? piece.sourceHead : head;
      return sourceTail != null && sourceHead != null && merged(tail, head) === merged(sourceTail, sourceHead);
    };
    // An edit that keeps the kinds of block at its edges keeps its joins as they were.
    // (Not for lists, which merge with a list of the same marker beside them.)
    const isList = (node) => /_list$/.test(node.type.name);
    const listJoin = isList(previous.nodes[previous.nodes.length - 1]) || isList(piece.nodes[0]);
    // (Nor for a join without a blank line, where a line may go on with the one before.)
    const sameKinds = !listJoin && endsBlank(out) && (previous.run ? previous.sameEdges : true) && (piece.run ? piece.sameEdges : true);
    if (inFile && (sameKinds || reads(currentSeparator, head) || shapeAsInFile())) result = { blank: false, joined: piece.text };
    if (!result && reads(eol + eol, head)) result = { blank: true, joined: piece.text };
    if (!result) {
      const other = withOtherMarker(head);
      if (other !== null && reads(eol + eol, other)) result = { blank: true, joined: piece.text.replace(head, other) };
    }
    // A construct left open at the end of the piece before (a fence, math, an HTML block
    // that runs to its end marker) would take in what follows: it is closed first.
    let closed = null;
    if (!result) {
      const closer = closerOf(tail);
      if (closer !== null) {
        // Closed right after its last line, or after the blank lines it holds at its end
        // when they are part of it (code keeps them): the one that keeps it as it reads.
        const at = out.lastIndexOf(tail);
        const following = at === -1 ? '' : /^(?:[ \t]*(?:\r\n|\r|\n))*/.exec(out.slice(at + tail.length))[0];
        const bare = tail.replace(TRAILING_BREAKS, '');
        const bases = [bare];
        for (const line of `${tail.slice(bare.length)}${following}`.match(/[ \t]*(?:\r\n|\r|\n)/g) ?? []) bases.push(bases[bases.length - 1] + line.replace(/(?:\r\n|\r|\n)$/, '') + eol);
        const trimmedBases = [...new Set(bases.map((base) => base.replace(/(?:\r\n|\r|\n)$/, '')))];
        // As the construct reads where it stands, running to the end of the file.
        const alone = parsed(tail + following);
        const separates = (base) => {
          const closedTail = base + eol + closer;
          return parsed(closedTail + eol + eol + head) === JSON.stringify([...parsedNodes(closedTail), ...parsedNodes(head)]);
        };
        const base = trimmedBases.find((candidate) => parsed(candidate + eol + closer) === alone && separates(candidate)) ?? trimmedBases.find(separates);
        if (base !== undefined) {
          closed = { base, closer };
          result = { blank: true, joined: piece.text };
        }
      }
    }
    result ??= { blank: true, joined: piece.text };
    result.closer = closed;
    const entries = cache ?? new WeakMap();
    entries.set(piece.nodes[0], { ...result, tail, head, text: piece.text, inFile });
    if (!cache) joins.set(key, entries);
    close(result.closer);
    return (result.blank ? blankLine() : out) + result.joined;
  }

  // --- writing ---------------------------------------------------------------------------

  function writeMarkdown(doc) {
    const { pieces, present, shown } = piecesOf(doc);
    const claimed = new Set();
    // Each run takes the absent blocks between the pieces around it.
    pieces.forEach((piece, i) => {
      if (!piece.run) return;
      const before = pieces[i - 1];
      const after = pieces[i + 1];
      const from = before?.last ?? null;
      const to = after?.first ?? null;
      const replaced = from && to && compare(from, to) >= 0 ? [] : absentBetween(from, to, present, shown, claimed);
      const text = runText(piece, replaced);
      piece.body = text.body;
      piece.first = text.first;
      piece.last = text.last;
      piece.deleted = text.deleted;
      piece.sourceHead = text.sourceHead;
      piece.sourceTail = text.sourceTail;
      piece.sameEdges = text.sameEdges;
      piece.text = text.deleted ? '' : text.lead + text.body + text.trailing;
      if (text.deleted) piece.kept = keptDefinitions(replaced, replaced.map(({ block }) => block.own).join('\n'));
    });
    let out = '';
    let previous = null;
    const keepDefinitions = (kept) => {
      if (!kept.length) return;
      out = out === '' || endsBlank(out) ? out : out + (isBreak(out[out.length - 1]) ? eol : eol + eol);
      out += kept.join(eol) + eol + eol;
    };
    for (let i = 0; i < pieces.length; i++) {
      const piece = pieces[i];
      if (piece.run && (piece.deleted || piece.body === '')) {
        keepDefinitions(piece.kept ?? []);
        continue;
      }
      // Blocks deleted between two pieces that were apart in the file.
      if (previous && !previous.run && !piece.run && previous.last && piece.first && compare(previous.last, piece.first) < 0) {
        const deleted = absentBetween(previous.last, piece.first, present, shown, claimed);
        keepDefinitions(keptDefinitions(deleted, deleted.map(({ block }) => block.own).join('\n')));
      }
      out = join(out, previous, piece);
      previous = piece;
    }
    // Deleted blocks nowhere between two pieces (the document was reordered around them),
    // and chunks deleted while still placeholders (their definitions as the scan found them).
    const rest = absentBetween(null, null, present, shown, claimed);
    for (const chunk of chunks) {
      if (chunk.blocks || shown.has(chunk.index)) continue;
      const { end } = chunk;
      const definitions = lazy.definitions
        .filter((definition) => definition.at >= chunk.start && definition.at < end && !definition.label.startsWith('^'))
        .map((definition) => ({ label: definition.label, text: withEol(definition.line) }));
      if (definitions.length) rest.push({ block: { own: chunk.source, definitions } });
    }
    keepDefinitions(keptDefinitions(rest, rest.map(({ block }) => block.own).join('\n')));
    // The file ends as it ended, unless its end is still where it was.
    const endsInPlace = previous && !previous.run && previous.last && previous.last.chunk === chunks.length - 1 && (previous.placeholder || previous.last.block >= lastBlockIndex(previous.last.chunk));
    const runEndsInPlace = previous?.run && previous.last && previous.last.chunk === chunks.length - 1 && previous.last.block >= lastBlockIndex(previous.last.chunk);
    if (!endsInPlace && !runEndsInPlace && !(previous?.front && chunks.length === 1 && !chunks[0].source)) {
      out = out.slice(0, out.length - trailingBreaks(out).length);
      if (out !== '' && ENDS_BREAK.test(body || frontMatter?.source || '\n')) out += eol;
    }
    return lazy.bom + out;
  }

  return { writeMarkdown, serializeNodes };
}
