// Replacing matches: in the parsed document, as text with the marks of the text it
// replaces; and right in the Markdown source of a chunk that is not parsed, so that
// Replace All over a large document costs one pass over its text instead of a parse of
// every chunk with a match. A match is replaced in its source only where that is sure to
// change what the reader sees exactly as replacing the text would: the query and the
// replacement are words (letters and digits, single spaces between them); the match is in
// none of the syntax a word can be part of (links and their targets and labels, images,
// autolinks and addresses, HTML, entities, escapes), on no line of math, a link definition
// or an HTML block; and replacing the line's source gives its reader's text with the
// matches replaced. Anything else answers null, and the chunk is parsed and replaced as the
// editor shows it.

import { normalizeLabel } from '../editor/markdown-chunks.js';
import { matchesIn, plainMarkdown } from './find-search.js';

const WORDS = /^[\p{L}\p{N}]+(?: [\p{L}\p{N}]+)*$/u;
const QUOTE_MARKERS = /^(?:[ \t]*>)+/;
// A code fence, after any quote and list markers: its marker and the rest of the line.
const FENCE = /^(?:[ \t]*>)*[ \t]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)*(`{3,}|~{3,})(.*)$/;
const TOP_FENCE = /^ {0,3}(?:`{3,}|~{3,})/;
const DEFINITION_START = /^ {0,3}\[[^\]]+\]:/;
// HTML blocks that run to an end marker, blank lines and all.
const HTML_TO_MARKER = [
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<(?:script|pre|style|textarea)(?:\s|>|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
const HTML_TO_BLANK = /^ {0,3}<\/?[A-Za-z]/;

// A transaction of `state` that replaces each parsed match ({ from, to }) with `text`.
export function replacementTransaction(state, matches, text) {
  const tr = state.tr;
  for (const { from, to } of [...matches].sort((a, b) => b.from - a.from)) {
    const marks = state.doc.resolve(from).nodeAfter?.marks ?? [];
    if (text) tr.replaceWith(from, to, state.schema.text(text, marks));
    else tr.delete(from, to);
  }
  return tr;
}

// Whether Replace All may work on sources for `query` replaced by `text`.
export function replacesInSource(query, text) {
  return WORDS.test(query) && WORDS.test(text);
}

// An inline link's target after its text: `(destination "title")`, as CommonMark reads it
// on one line.
const INLINE_TARGET = /\(\s*(?:<[^<>\n]*>|[^\s()<>]*(?:\([^\s()]*\)[^\s()<>]*)*)(?:\s+(?:"[^"\n]*"|'[^'\n]*'|\([^()\n]*\)))?\s*\)/y;

// What a word of `line` is in the syntax around it, as spans [from, to]:
// - `hidden`: text the reader does not see and the editor never replaces (the target of an
//   inline link, the label of a full reference to a defined label);
// - `unsafe`: places where a word is syntax, or text the editor does not replace as it
//   stands in the source (escapes, entities, words joined to an address, HTML tags and
//   autolinks, images, a link text that is its own label, brackets that may be one);
// `open` says that a construct runs on past the line's end, `math` that the line holds math.
// Code spans are text, syntax characters and all. `defined(label)` says whether the file
// defines a link label (normalised).
function syntaxOf(line, defined) {
  const hidden = [];
  const unsafe = [];
  let open = false;
  const body = line.replace(QUOTE_MARKERS, (markers) => ' '.repeat(markers.length));
  // The `]` closing the `[` at `at`, nesting; -1 when the line ends first.
  const closing = (at) => {
    let depth = 0;
    for (let i = at; i < body.length; i++) {
      if (body[i] === '\\') i++;
      else if (body[i] === '[') depth++;
      else if (body[i] === ']' && --depth === 0) return i;
    }
    return -1;
  };
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c === '\\') {
      unsafe.push([i, i + 2]);
      i++;
    } else if (c === '`') {
      let run = 1;
      while (body[i + run] === '`') run++;
      const fence = '`'.repeat(run);
      let end = body.indexOf(fence, i + run);
      while (end !== -1 && body[end + run] === '`') end = body.indexOf(fence, end + run + 1);
      i = end === -1 ? i + run - 1 : end + run - 1;
    } else if (c === '<') {
      const end = body.indexOf('>', i);
      if (end === -1) {
        unsafe.push([i, body.length]);
        open = true;
        break;
      }
      // A tag or an autolink, or text that looks like one: which it is is not told here.
      unsafe.push([i, end + 1]);
      i = end;
    } else if (c === '[') {
      const image = body[i - 1] === '!';
      const start = image ? i - 1 : i;
      const end = closing(i);
      if (end === -1) {
        unsafe.push([start, body.length]);
        open = true;
        break;
      }
      const text = body.slice(i + 1, end);
      let after = end + 1;
      let safe = !image && !/[[\]]/.test(text);
      if (body[after] === '(') {
        INLINE_TARGET.lastIndex = after;
        const target = INLINE_TARGET.exec(body);
        if (target) {
          hidden.push([after, after + target[0].length]);
          after += target[0].length;
        } else {
          // A target that does not end on this line (or is none): the rest may be one.
          unsafe.push([start, body.length]);
          open = true;
          break;
        }
      } else if (body[after] === '[') {
        const labelEnd = body.indexOf(']', after);
        const label = labelEnd === -1 ? '' : body.slice(after + 1, labelEnd);
        if (label.trim() && !/[[\\]/.test(label) && defined(normalizeLabel(label))) {
          hidden.push([after, labelEnd + 1]);
          after = labelEnd + 1;
        } else safe = false;
      } else safe = false;
      if (!safe) unsafe.push([start, after]);
      i = after - 1;
    }
  }
  // Entities, and words joined to an address outside link targets and tags (an autolink's
  // text is its address).
  let outside = body;
  for (const [from, to] of hidden) outside = outside.slice(0, from) + ' '.repeat(to - from) + outside.slice(to);
  outside = outside.replace(/[[\]]/g, ' ');
  for (const m of outside.matchAll(/&#?[A-Za-z0-9]+;|\S*(?::\/\/|www\.|@)\S*/gi)) unsafe.push([m.index, m.index + m[0].length]);
  return { hidden, unsafe, open, math: line.includes('$') };
}

// `text` with each [start, end] of `found` (in order) replaced by `replacement`.
function replacedAt(text, found, replacement) {
  let out = '';
  let at = 0;
  for (const [start, end] of found) {
    out += text.slice(at, start) + replacement;
    at = end;
  }
  return out + text.slice(at);
}

// Each match of `pattern` in `text` replaced by `replacement`.
const replaced = (text, pattern, wholeWord, replacement) => replacedAt(text, matchesIn(text, pattern, wholeWord), replacement);

// `source` with every match of `pattern` (a query of `queryPattern`) replaced by `text`, or
// null when a line with a match cannot be replaced in its source. `seen` is the number of
// matches in the reader's text of `source` (see `plainMarkdown`): every one of them must be
// one replaced in a line (a word that syntax joins to its neighbours, as in `__word__`, is
// one the source does not show as a word). `defined(label)` says whether the file defines
// a link label (normalised), which makes `[text][label]` a link whose text may be replaced.
export function replaceInSource(source, pattern, wholeWord, text, { seen = matchesIn(plainMarkdown(source), pattern, wholeWord).length, defined = () => false } = {}) {
  const lines = source.split(/(\r\n|\n|\r)/);
  let inDefinition = false;
  let htmlEnd = null; // the end marker of the HTML block open, or BLANK
  // A link, tag or autolink left open at the end of the line before (up to a blank line).
  let carried = false;
  let inFence = null; // the fence of the code block open
  let inTopFence = null; // the same, for a fence at the left margin
  const BLANK = /^[ \t]*$/;
  let replacedCount = 0;
  for (let i = 0; i < lines.length; i += 2) {
    const line = lines[i];
    const blank = BLANK.test(line);
    let guarded = inDefinition || htmlEnd !== null || carried;
    // In code, syntax is text: what looks like a link's target there is shown and replaced.
    // Inside a fence at the left margin nothing is syntax (no HTML block or definition
    // starts there either); a line that may be code (indented, or in a fence further in) is
    // read for syntax, but none of it is hidden. A fence does not start in an HTML block.
    const fence = htmlEnd === null ? FENCE.exec(line) : null;
    const wasInTopFence = inTopFence !== null;
    if (fence) {
      const closes = (open) => open && fence[1][0] === open[0] && fence[1].length >= open.length && !fence[2].trim();
      if (!inFence) inFence = fence[1];
      else if (closes(inFence)) inFence = null;
      if (TOP_FENCE.test(line)) {
        if (!inTopFence) inTopFence = fence[1];
        else if (closes(inTopFence)) inTopFence = null;
      }
    }
    const inCode = wasInTopFence && inTopFence !== null;
    const topFenceLine = wasInTopFence || inTopFence !== null;
    const code = inFence !== null || fence !== null || /^(?: {4}|\t)/.test(line);
    if (htmlEnd !== null) {
      if (htmlEnd === BLANK ? blank : htmlEnd.test(line)) htmlEnd = null;
    } else if (!blank && !topFenceLine) {
      const marked = HTML_TO_MARKER.find(([start]) => start.test(line));
      if (marked) {
        guarded = true;
        if (!marked[1].test(line.replace(marked[0], ''))) htmlEnd = marked[1];
      } else if (HTML_TO_BLANK.test(line)) {
        guarded = true;
        htmlEnd = BLANK;
      }
    }
    if (blank) inDefinition = false;
    else if (!topFenceLine && DEFINITION_START.test(line)) {
      inDefinition = true;
      guarded = true;
    }
    let found = matchesIn(line, pattern, wholeWord);
    // Only lines that may hold syntax are scanned for it: a line of plain words is not.
    const syntax = !inCode && /[[\]<>\\&$@`]|:\/\/|www\./i.test(line) ? syntaxOf(line, defined) : null;
    if (blank) carried = false;
    else if (syntax?.open) carried = true;
    if (found.length === 0) continue;
    if (guarded || syntax?.math) return null;
    if (syntax) {
      const within = ([start, end], spans) => spans.some(([from, to]) => start >= from && end <= to);
      const overlaps = ([start, end], spans) => spans.some(([from, to]) => start < to && end > from);
      if (!code) found = found.filter((match) => !within(match, syntax.hidden));
      if (found.some((match) => overlaps(match, syntax.hidden) || overlaps(match, syntax.unsafe))) return null;
      if (found.length === 0) continue;
    }
    const read = plainMarkdown(line);
    if (matchesIn(read, pattern, wholeWord).length !== found.length) return null;
    const next = replacedAt(line, found, text);
    if (plainMarkdown(next) !== replaced(read, pattern, wholeWord, text)) return null;
    lines[i] = next;
    replacedCount += found.length;
  }
  if (replacedCount !== seen) return null;
  return replacedCount ? lines.join('') : source;
}
