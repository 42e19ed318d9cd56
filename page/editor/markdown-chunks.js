// Cuts Markdown source into chunks that parse exactly as they would inside the whole text,
// and gathers the definitions that act across chunks.
//
// A chunk ends only at a blank line outside any fenced code, math block or HTML block
// that may hold blank lines, followed by a line that starts at the left margin and cannot
// continue what came before it: not a list item (which would continue a list), not a link
// definition (which would leave a chunk with nothing to show). Nothing else in Markdown
// crosses such a line, except link and footnote definitions, which are gathered here and
// handed to every chunk's parse.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH_FENCE = /^ {0,3}\$\$/;
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const LINK_DEFINITION = /^ {0,3}\[((?:[^\\\]]|\\.)+)\]:/;
const FOOTNOTE_DEFINITION = /^ {0,3}\[\^([^\]\s]+)\]:/;
// HTML blocks that run until their own end marker, across blank lines.
const HTML_BLOCKS = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:\s|>|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

const BLANK = /^[ \t]*\r?$/;

// The lines of `text`, each with its line break, and their start offsets.
function lines(text) {
  const result = [];
  let start = 0;
  while (start < text.length) {
    const end = text.indexOf('\n', start);
    const stop = end === -1 ? text.length : end + 1;
    result.push({ start, text: text.slice(start, stop).replace(/\n$/, '') });
    start = stop;
  }
  return result;
}

// Walks the lines and calls `visit(line, index, outside)` for each, where `outside` says
// whether the line is outside every fenced code, math and multi-line HTML block.
function walk(allLines, visit) {
  let fence = null;
  let math = false;
  let htmlEnd = null;
  allLines.forEach((line, index) => {
    const text = line.text;
    const outside = !fence && !math && !htmlEnd;
    visit(line, index, outside);
    if (fence) {
      const close = /^ {0,3}(`{3,}|~{3,})[ \t]*\r?$/.exec(text);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length) fence = null;
    } else if (math) {
      if (/\$\$[ \t]*\r?$/.test(text)) math = false;
    } else if (htmlEnd) {
      if (htmlEnd.test(text)) htmlEnd = null;
    } else {
      // Only a line whose first mark is one of these can open such a block.
      const first = text.trimStart()[0];
      if (first !== '`' && first !== '~' && first !== '$' && first !== '<') return;
      const opening = FENCE.exec(text);
      if (opening) {
        fence = opening[1];
        return;
      }
      if (MATH_FENCE.test(text)) {
        // "$$ x $$" on one line opens and closes.
        math = !text.trim().slice(2).includes('$$');
        return;
      }
      for (const [start, end] of HTML_BLOCKS) {
        if (start.test(text)) {
          if (!end.test(text.replace(start, ''))) htmlEnd = end;
          break;
        }
      }
    }
  });
}

// Cuts `text` into consecutive pieces of about `size` characters (larger where no safe
// boundary comes sooner); joined, they give back `text`.
export function splitIntoChunks(text, size = 6000) {
  if (text.length <= size) return [text];
  const allLines = lines(text);
  const boundaries = [];
  let previousBlank = false;
  let chunkStart = 0;
  walk(allLines, (line, index, outside) => {
    const blank = BLANK.test(line.text);
    if (
      outside &&
      previousBlank &&
      !blank &&
      line.start - chunkStart >= size &&
      /^\S/.test(line.text) &&
      !LIST_ITEM.test(line.text) &&
      !LINK_DEFINITION.test(line.text)
    ) {
      boundaries.push(line.start);
      chunkStart = line.start;
    }
    previousBlank = outside && blank;
  });
  const chunks = [];
  let start = 0;
  for (const boundary of boundaries) {
    chunks.push(text.slice(start, boundary));
    start = boundary;
  }
  chunks.push(text.slice(start));
  return chunks;
}

// The link and footnote definitions of `text`, outside code: `{ label, line }` with the
// label lower-cased and the definition's text as a line (a link title on the next line is
// taken along).
export function gatherDefinitions(text) {
  const allLines = lines(text);
  const definitions = [];
  walk(allLines, (line, index, outside) => {
    if (!outside || line.text.trimStart()[0] !== '[') return;
    const footnote = FOOTNOTE_DEFINITION.exec(line.text);
    if (footnote) {
      definitions.push({ label: `^${footnote[1].toLowerCase()}`, line: line.text.replace(/\r$/, '') });
      return;
    }
    const link = LINK_DEFINITION.exec(line.text);
    if (!link) return;
    let definition = line.text.replace(/\r$/, '');
    const next = allLines[index + 1]?.text;
    if (next && /^\s+["'(]/.test(next)) definition += `\n${next.replace(/\r$/, '')}`;
    definitions.push({ label: link[1].toLowerCase().replace(/\s+/g, ' '), line: definition });
  });
  return definitions;
}

// The definitions that text may refer to (its lower-cased text names their label in
// brackets), as Markdown to append after it; empty when there are none.
export function definitionsFor(text, definitions) {
  if (definitions.length === 0) return '';
  const lower = text.toLowerCase().replace(/\s+/g, ' ');
  const used = definitions.filter((definition) => lower.includes(`[${definition.label}]`));
  return used.map((definition) => definition.line).join('\n');
}
