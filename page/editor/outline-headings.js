// The document's headings in order, for the outline: the headings among the top-level
// blocks, and in chunks not parsed yet the heading lines of their source (ATX, or a line
// over a setext underline, outside fenced code). Each block and chunk is looked at once
// and remembered, so after an edit only the edited blocks are read again.

import { plainMarkdown } from '../find/find-search.js';
import { scrollToTop } from './heading-anchors.js';

const ATX = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const SETEXT = /^ {0,3}(=+|-+)[ \t]*$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

const headingText = (text) => plainMarkdown(text).replace(/\s+/g, ' ').trim();

// The headings of a chunk's source: [{ level, text }] in order.
export function sourceHeadings(source) {
  const lines = source.split('\n');
  const found = [];
  let fence = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].replace(/\r$/, '');
    const opening = FENCE.exec(line);
    if (fence) {
      if (opening && opening[1][0] === fence[0] && opening[1].length >= fence.length && line.trim() === opening[1]) fence = null;
      continue;
    }
    if (opening) {
      fence = opening[1];
      continue;
    }
    const atx = ATX.exec(line);
    if (atx) {
      found.push({ level: atx[1].length, text: headingText(atx[2] ?? '') });
      continue;
    }
    const next = lines[i + 1]?.replace(/\r$/, '');
    const underline = next !== undefined && SETEXT.exec(next);
    const previous = i > 0 ? lines[i - 1].trim() : '';
    // A setext heading's text is one line here (a paragraph line over it would join it).
    if (underline && line.trim() && previous === '' && !/^ {0,3}(?:[-*+>]|\d+[.)])(?:\s|$)/.test(line) && !/^ {4}/.test(line)) {
      found.push({ level: underline[1][0] === '=' ? 1 : 2, text: headingText(line) });
      i += 1;
    }
  }
  return found;
}

// The outline of one document. `chunks` are its lazy document's chunks.
export function createOutline(chunks) {
  const byNode = new WeakMap();
  const byChunk = new Map();

  function chunkHeadings(index) {
    // Kept while the chunk's text is the same.
    const { source } = chunks[index];
    let entry = byChunk.get(index);
    if (entry?.source !== source) {
      entry = { source, found: sourceHeadings(source) };
      byChunk.set(index, entry);
    }
    return entry.found;
  }

  let last = null; // { nodes, list, parsed: [[entry index, top-level index]] }

  // [{ level, text, pos }] for parsed headings, [{ level, text, chunk, ordinal }] for those
  // in unparsed chunks, in document order. When the headings and placeholders are the same
  // nodes as last time (an edit elsewhere), the same list comes back with the positions of
  // its parsed headings brought up to date, and `changed` false.
  function headings(doc) {
    const nodes = [];
    const offsets = [];
    doc.forEach((node, offset) => {
      if (node.type.name !== 'md_chunk' && node.type.name !== 'heading') return;
      nodes.push(node);
      offsets.push(offset);
    });
    if (last && last.nodes.length === nodes.length && last.nodes.every((node, i) => node === nodes[i])) {
      for (const [entry, at] of last.parsed) last.list[entry].pos = offsets[at];
      last.list.changed = false;
      return last.list;
    }
    const list = [];
    const parsed = [];
    nodes.forEach((node, at) => {
      if (node.type.name === 'md_chunk') {
        for (let i = node.attrs.index; i < node.attrs.index + node.attrs.count; i++) {
          chunkHeadings(i).forEach((heading, ordinal) => list.push({ ...heading, chunk: i, ordinal }));
        }
        return;
      }
      let heading = byNode.get(node);
      if (!heading) {
        heading = { level: node.attrs.level, text: node.textContent.replace(/\s+/g, ' ').trim() };
        byNode.set(node, heading);
      }
      parsed.push([list.length, at]);
      list.push({ ...heading, pos: offsets[at] });
    });
    list.changed = true;
    last = { nodes, list, parsed };
    return list;
  }

  return { headings };
}

// Puts the heading `entry` (from `headings`) at the top of the view, parsing its chunk in
// first when it is in one; answers the heading's position, or -1.
export function revealOutlineHeading(view, lazy, entry) {
  let pos = entry.pos;
  if (entry.chunk !== undefined) {
    lazy.swap(view, { expand: [entry.chunk] });
    const at = lazy.layout(view.state.doc).get(entry.chunk);
    if (!at || at.placeholder) return -1;
    const found = [];
    view.state.doc.nodesBetween(at.from, at.to, (node, offset) => {
      if (node.type.name === 'heading' && offset >= at.from) found.push(offset);
      return false;
    });
    pos = found[Math.min(entry.ordinal, found.length - 1)];
    if (pos === undefined) pos = at.from;
  }
  const element = view.nodeDOM(pos);
  if (!element?.scrollIntoView) return -1;
  scrollToTop(element);
  return pos;
}
