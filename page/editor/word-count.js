// The document's word count, as a reader counts: the words of the text the editor shows
// (not its Markdown syntax), over the whole document, chunks not parsed yet included (their
// source with the syntax taken out, read the way the editor reads it: code as it is, HTML
// without its tags and comments, an image without its alt text). Each top-level block is counted once and remembered by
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
const HTML_COMMENT = /<!--[\s\S]*?(?:-->|$)/g;
const HTML_TAG = /<\/?[A-Za-z][^>\n]*>/g;
const ENTITY = /&(?:[A-Za-z][A-Za-z0-9]{1,31}|#\d{1,7}|#[xX][0-9A-Fa-f]{1,6});/g;

// What a reader sees of a piece of raw HTML: its text without tags and comments (an entity
// counts as a mark, as in plainMarkdown).
export function htmlText(html) {
  return html.replace(HTML_COMMENT, '').replace(HTML_TAG, '').replace(ENTITY, '\u00B7');
}

// The text of a textblock as the reader sees it: its text, and the text of its raw HTML.
function textOf(block) {
  let text = '';
  let html = false;
  block.forEach((child) => {
    if (child.isText) text += child.text;
    else if (child.type.name === 'html') {
      html = true;
      text += htmlText(typeof child.attrs.value === 'string' ? child.attrs.value : '');
    }
  });
  return html ? text : block.textContent;
}

// The count of one parsed node: the text of its textblocks, each apart.
function countNode(node) {
  if (NOT_READ.has(node.type.name)) return { words: 0, characters: 0 };
  if (node.isTextblock) return countText(textOf(node));
  let words = 0;
  let characters = 0;
  node.descendants((child) => {
    if (!child.isTextblock) return true;
    const counted = countText(textOf(child));
    words += counted.words;
    characters += counted.characters;
    return false;
  });
  return { words, characters };
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;

// `source` cut at its fenced code blocks: [code, text] pairs in order, `code` saying whether
// `text` is the content of a code block (its fence lines left out).
function fencedParts(source) {
  const parts = [];
  let text = [];
  let fence = null;
  const flush = (code) => {
    if (text.length) parts.push([code, text.join('\n')]);
    text = [];
  };
  for (const line of source.split('\n')) {
    if (fence) {
      const close = /^ {0,3}(`{3,}|~{3,})[ \t]*\r?$/.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length) {
        flush(true);
        fence = null;
      } else text.push(line);
      continue;
    }
    const open = FENCE_OPEN.exec(line);
    if (open && !(open[1][0] === '`' && line.slice(line.indexOf(open[1]) + open[1].length).includes('`'))) {
      flush(false);
      fence = open[1];
      continue;
    }
    text.push(line);
  }
  flush(fence !== null);
  return parts;
}

// Syntax the editor shows nothing of: HTML comments, and images (their alt text is not shown).
function withoutUnseen(text) {
  return text.replace(HTML_COMMENT, '').replace(/!\[[^\]\n]*\](?:\([^)\n]*\)|\[[^\]\n]*\])/g, '');
}

// A code span's text is shown as it is written: it is kept out of plainMarkdown's reach (a
// mark that cannot occur in text stands in for it) and put back after.
const CODE_SPAN = /(`+)(?!`)([\s\S]*?[^`])\1(?!`)/g;
const HELD = /\u0000(\d+)\u0000/g;

function plainText(text) {
  const held = [];
  const holding = text.replace(CODE_SPAN, (_, _ticks, code) => {
    held.push(code.length > 2 && code.startsWith(' ') && code.endsWith(' ') ? code.slice(1, -1) : code);
    return `\u0000${held.length - 1}\u0000`;
  });
  return plainMarkdown(withoutUnseen(holding)).replace(HELD, (_, index) => held[Number(index)].replace(/\n/g, ' '));
}

export function countSource(source) {
  return countText(fencedParts(source).map(([code, text]) => (code ? text : plainText(text))).join('\n'));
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
