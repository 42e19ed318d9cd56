// The document's word count, as a reader counts: the words of the text the editor shows
// (not its Markdown syntax), over the whole document, chunks not parsed yet included (their
// source with the syntax taken out). Each top-level block is counted once and remembered by
// its node, which ProseMirror keeps as long as the block is not edited, so after an edit
// only the edited blocks are counted again; unparsed chunks are counted once each, in
// slices when the page is idle.

import { plainMarkdown } from '../find/find-search.js';

const WORDS = /[\p{L}\p{N}\p{M}]+(?:['\u2019._\-][\p{L}\p{N}\p{M}]+)*/gu;
// Words a minute, for the reading time.
export const READING_SPEED = 230;

export function countText(text) {
  let words = 0;
  WORDS.lastIndex = 0;
  while (WORDS.exec(text)) words++;
  let characters = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    // A line break is no character the reader sees; a surrogate pair is one character.
    if (code !== 10 && code !== 13 && (code < 0xdc00 || code > 0xdfff)) characters++;
  }
  return { words, characters };
}

const NOT_READ = new Set(['front_matter']);

// The count of one parsed node: the text of its textblocks, each apart.
function countNode(node) {
  if (NOT_READ.has(node.type.name)) return { words: 0, characters: 0 };
  if (node.isTextblock) return countText(node.textContent);
  let words = 0;
  let characters = 0;
  node.descendants((child) => {
    if (!child.isTextblock) return true;
    const counted = countText(child.textContent);
    words += counted.words;
    characters += counted.characters;
    return false;
  });
  return { words, characters };
}

export function countSource(source) {
  return countText(plainMarkdown(source));
}

// The counts of one document. `chunks` are its lazy document's chunks; `counted(node)`
// hears of each node counted (for tests).
export function createWordCounter(chunks, { counted: heard = () => {} } = {}) {
  const byNode = new WeakMap();
  // Chunk index -> { source, counted }: a count holds while the chunk's text is the same.
  const byChunk = new Map();
  const chunkCounted = (index) => {
    const entry = byChunk.get(index);
    return entry?.source === chunks[index].source ? entry.counted : null;
  };

  function nodeCount(node) {
    let counted = byNode.get(node);
    if (!counted) {
      counted = countNode(node);
      byNode.set(node, counted);
      heard(node);
    }
    return counted;
  }

  // Chunks of the placeholders in `doc` not counted yet.
  function uncounted(doc) {
    const missing = [];
    doc.forEach((node) => {
      if (node.type.name !== 'md_chunk') return;
      for (let i = node.attrs.index; i < node.attrs.index + node.attrs.count; i++) if (!chunkCounted(i)) missing.push(i);
    });
    return missing;
  }

  function countChunk(index) {
    let counted = chunkCounted(index);
    if (!counted) {
      const { source } = chunks[index];
      counted = countSource(source);
      byChunk.set(index, { source, counted });
    }
    return counted;
  }

  // The totals of `doc`, with `complete` false while some unparsed chunk is not counted.
  function total(doc) {
    let words = 0;
    let characters = 0;
    let complete = true;
    doc.forEach((node) => {
      if (node.type.name === 'md_chunk') {
        for (let i = node.attrs.index; i < node.attrs.index + node.attrs.count; i++) {
          const counted = chunkCounted(i);
          if (!counted) {
            complete = false;
            continue;
          }
          words += counted.words;
          characters += counted.characters;
        }
        return;
      }
      const counted = nodeCount(node);
      words += counted.words;
      characters += counted.characters;
    });
    return { words, characters, complete };
  }

  // The words between two positions (a selection), parsed text only.
  function between(doc, from, to) {
    return countText(doc.textBetween(from, to, '\n', '\n')).words;
  }

  return { total, between, uncounted, countChunk };
}

// A count with thousands separated by commas, as 'en-US' writes it (written out: the
// number formatter's first use costs several milliseconds at start-up).
const number = (n) => String(n).replace(/\B(?=(\d{3})+$)/g, ',');

export function readingTime(words) {
  const minutes = Math.ceil(words / READING_SPEED);
  if (words === 0) return 'no reading time';
  if (minutes <= 1) return '1 min read';
  return `${number(minutes)} min read`;
}

// The toolbar's text: "1,234 words", or "12 of 1,234 words" with a selection.
export function countLabel({ words, complete }, selected = null) {
  const unit = words === 1 && selected === null ? 'word' : 'words';
  const all = `${number(words)}${complete ? '' : '\u2026'}`;
  return selected === null ? `${all} ${unit}` : `${number(selected)} of ${all} words`;
}

export function countTitle({ characters, words }) {
  return `${number(characters)} characters \u00B7 ${readingTime(words)}`;
}
