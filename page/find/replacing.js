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

import { matchesIn, plainMarkdown } from './find-search.js';

const WORDS = /^[\p{L}\p{N}]+(?: [\p{L}\p{N}]+)*$/u;
const QUOTE_MARKERS = /^(?:[ \t]*>)+/;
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

// The parts of `line` where a word may be syntax or text the editor does not replace, as
// [from, to] pairs: escapes, entities, words joined to an address (`://`, `www.`, `@`),
// HTML tags and autolinks (`<` to `>`), and links, images and references (`[` to its `]`
// and the target or label after it). `open` says that a construct runs on past the line's
// end; `unsafe` that the line closes one opened before it, or holds math.
function syntaxOf(line) {
  const spans = [];
  for (const m of line.matchAll(/\\[\s\S]|&#?[A-Za-z0-9]+;|\S*(?::\/\/|www\.|@)\S*/gi)) spans.push([m.index, m.index + m[0].length]);
  let open = false;
  let unsafe = line.includes('$');
  // The end of the bracketed run from `at` (`[` or `(`), nesting; -1 when the line ends first.
  const closing = (at, opener, closer) => {
    let depth = 0;
    for (let i = at; i < line.length; i++) {
      if (line[i] === '\\') i++;
      else if (line[i] === opener) depth++;
      else if (line[i] === closer && --depth === 0) return i;
    }
    return -1;
  };
  const body = line.replace(QUOTE_MARKERS, (markers) => ' '.repeat(markers.length));
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c === '\\') i++;
    else if (c === '<') {
      const end = body.indexOf('>', i);
      if (end === -1) {
        spans.push([i, body.length]);
        open = true;
        break;
      }
      spans.push([i, end + 1]);
      i = end;
    } else if (c === '>' || c === ']') unsafe = true;
    else if (c === '[') {
      let end = closing(i, '[', ']');
      if (end !== -1 && (body[end + 1] === '(' || body[end + 1] === '[')) end = body[end + 1] === '(' ? closing(end + 1, '(', ')') : closing(end + 1, '[', ']');
      if (end === -1) {
        spans.push([i, body.length]);
        open = true;
        break;
      }
      spans.push([i, end + 1]);
      i = end;
    }
  }
  return { spans, open, unsafe };
}

// Each match of `pattern` in `text` replaced by `replacement`.
function replaced(text, pattern, wholeWord, replacement) {
  let out = '';
  let at = 0;
  for (const [start, end] of matchesIn(text, pattern, wholeWord)) {
    out += text.slice(at, start) + replacement;
    at = end;
  }
  return out + text.slice(at);
}

// `source` with every match of `pattern` (a query of `queryPattern`) replaced by `text`, or
// null when a line with a match cannot be replaced in its source. `seen` is the number of
// matches in the reader's text of `source` (see `plainMarkdown`): every one of them must be
// one replaced in a line (a word that syntax joins to its neighbours, as in `__word__`, is
// one the source does not show as a word).
export function replaceInSource(source, pattern, wholeWord, text, seen = matchesIn(plainMarkdown(source), pattern, wholeWord).length) {
  const lines = source.split(/(\r\n|\n|\r)/);
  let inDefinition = false;
  let htmlEnd = null; // the end marker of the HTML block open, or BLANK
  // A link, tag or autolink left open at the end of the line before (up to a blank line).
  let carried = false;
  const BLANK = /^[ \t]*$/;
  let replacedCount = 0;
  for (let i = 0; i < lines.length; i += 2) {
    const line = lines[i];
    const blank = BLANK.test(line);
    let guarded = inDefinition || htmlEnd !== null || carried;
    if (htmlEnd !== null) {
      if (htmlEnd === BLANK ? blank : htmlEnd.test(line)) htmlEnd = null;
    } else if (!blank) {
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
    else if (DEFINITION_START.test(line)) {
      inDefinition = true;
      guarded = true;
    }
    const found = matchesIn(line, pattern, wholeWord);
    // Only lines that may hold syntax are scanned for it: a line of plain words is not.
    const syntax = /[[\]<>\\&$@]|:\/\/|www\./i.test(line) ? syntaxOf(line) : null;
    if (blank) carried = false;
    else if (syntax?.open) carried = true;
    if (found.length === 0) continue;
    if (guarded || syntax?.unsafe) return null;
    if (syntax && found.some(([start, end]) => syntax.spans.some(([from, to]) => start < to && end > from))) return null;
    const read = plainMarkdown(line);
    if (matchesIn(read, pattern, wholeWord).length !== found.length) return null;
    const next = replaced(line, pattern, wholeWord, text);
    if (plainMarkdown(next) !== replaced(read, pattern, wholeWord, text)) return null;
    lines[i] = next;
    replacedCount += found.length;
  }
  if (replacedCount !== seen) return null;
  return replacedCount ? lines.join('') : source;
}
