// Cuts Markdown source into chunks that parse exactly as they would inside the whole text,
// and gathers the definitions that act across chunks.
//
// A chunk ends only at a blank line outside any fenced code, math block or HTML block
// that may hold blank lines, followed by a line that starts at the left margin and cannot
// continue what came before it: not a list item (which would continue a list), not a link
// definition (which would leave a chunk with nothing to show). Nothing else in Markdown
// crosses such a line, except link and footnote definitions, which are gathered here and
// handed to every chunk's parse.
//
// A list far longer than a chunk (an outline, a long checklist or link collection, a
// numbered log) would otherwise be one chunk, parsed and shown whole. Such a list is cut
// before one of its items at the left margin: each part parses as a list of its own items,
// exactly as those items parse in the whole list, and reads back as its own source. A
// numbered list is cut only before an item whose number is the one the whole list shows for
// it, so each part goes on counting where the one before it stopped.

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
// An item of a list at the left margin, with text after its marker: a bullet, or a number
// and its delimiter.
const BULLET_ITEM = /^([-*+])[ \t]+\S/;
const ORDERED_ITEM = /^(\d{1,9})([.)])[ \t]+\S/;
const THEMATIC_BREAK = /^ {0,3}(?:([-*_])[ \t]*){3,}\r?$/;
// A list is cut only where its chunk has grown this many times the chunk size.
const LIST_CUT_FACTOR = 4;

// The first character of `line` after its leading blanks and tabs ("" for none).
function firstMark(line) {
  let i = 0;
  while (line[i] === ' ' || line[i] === '\t') i++;
  return line[i] ?? '';
}

// Walks the lines of `text` (without their line feed) and calls
// `visit(line, start, end, outside)` for each, where `end` is the start of the next line and
// `outside` says whether the line is outside every fenced code, math and multi-line HTML
// block. One pass, no array of lines: a file of many megabytes costs little.
function walk(text, visit) {
  let fence = null;
  // Whether the fence was opened indented inside a list item: the item, and the fence
  // with it, ends at the next line at the left margin.
  let itemFence = false;
  // Whether the lines are inside a list item at the left margin (as far as a line scan can
  // tell: from an item's line to a line at the margin after a blank line).
  let inList = false;
  let previousBlank = false;
  let math = false;
  let htmlEnd = null;
  let start = 0;
  while (start < text.length) {
    const feed = text.indexOf('\n', start);
    const end = feed === -1 ? text.length : feed + 1;
    const line = text.slice(start, feed === -1 ? text.length : feed);
    const blank = BLANK.test(line);
    if (itemFence && !blank && /^[^ \t]/.test(line)) {
      fence = null;
      itemFence = false;
    }
    const outside = !fence && !math && !htmlEnd;
    visit(line, start, end, outside);
    start = end;
    if (outside && !blank) {
      if (/^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|\r?$)/.test(line) && !THEMATIC_BREAK.test(line)) inList = true;
      else if (previousBlank && /^[^ \t]/.test(line)) inList = false;
    }
    previousBlank = blank;
    if (fence) {
      const close = /^ {0,3}(`{3,}|~{3,})[ \t]*\r?$/.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length) {
        fence = null;
        itemFence = false;
      }
    } else if (math) {
      if (/\$\$[ \t]*\r?$/.test(line)) math = false;
    } else if (htmlEnd) {
      if (htmlEnd.test(line)) htmlEnd = null;
    } else {
      // Only a line whose first mark is one of these can open such a block.
      const first = firstMark(line);
      if (first !== '`' && first !== '~' && first !== '$' && first !== '<') continue;
      const opening = FENCE.exec(line);
      if (opening) {
        fence = opening[1];
        itemFence = inList && /^[ \t]/.test(line);
        continue;
      }
      if (MATH_FENCE.test(line)) {
        // "$$ x $$" on one line opens and closes.
        math = !line.trim().slice(2).includes('$$');
        continue;
      }
      for (const [open, close] of HTML_BLOCKS) {
        if (open.test(line)) {
          if (!close.test(line.replace(open, ''))) htmlEnd = close;
          break;
        }
      }
    }
  }
}

// The list item at the left margin that `line` starts, as { marker, number } (the bullet or
// the delimiter after the number; the number is null for a bullet), or null.
function itemOf(line, outside, blank, html) {
  if (!outside || blank || html) return null;
  const first = line[0];
  if (first === '-' || first === '*' || first === '+') {
    const bullet = BULLET_ITEM.exec(line);
    return bullet && !THEMATIC_BREAK.test(line) ? { marker: bullet[1], number: null } : null;
  }
  if (first < '0' || first > '9') return null;
  const ordered = ORDERED_ITEM.exec(line);
  return ordered ? { marker: ordered[2], number: Number(ordered[1]) } : null;
}

// The list at the left margin that goes on after `line`, given the one before it (null:
// none), as { marker, next } where `next` is the number the list shows for its next item
// (null for a bullet list). Only a plain line can go on with a list: a blank line, an
// indented line (inside an item), an item with the same marker, or text right after a line
// of the list (a lazy continuation of an item's paragraph). Anything else, or any doubt (a
// line in a fenced block, HTML, a heading, a quote, a table, a break), ends it. `item` is
// what the line starts (itemOf).
function listAfter(list, line, outside, blank, previousBlank, item) {
  if (!outside) return list && /^[ \t]/.test(line) ? list : null;
  if (blank) return list;
  if (item && list && item.marker === list.marker) return { marker: list.marker, next: list.next === null ? null : list.next + 1 };
  // A numbered item other than "1" right after text goes on with that text's paragraph.
  if (item && (item.number === null || item.number === 1 || previousBlank)) {
    return { marker: item.marker, next: item.number === null ? null : item.number + 1 };
  }
  if (item) return null;
  if (/^[ \t]/.test(line)) return list;
  if (previousBlank) return null;
  return /^[#`~<>|=$_*+\-\d[]/.test(line) ? null : list;
}

// A label as references match it: case-folded, its runs of white space one space.
export function normalizeLabel(label) {
  return label.trim().replace(/\s+/g, ' ').toLowerCase();
}

// Whether a line outside code leaves a paragraph open after it (given whether one was open
// before it): plain text does; a heading, a break, a fence or a setext underline closes it.
function opensParagraph(line, open) {
  if (/^ {0,3}#{1,6}(?:[ \t]|\r?$)/.test(line) || THEMATIC_BREAK.test(line) || FENCE.test(line) || MATH_FENCE.test(line)) return false;
  if (open && /^ {0,3}(?:=+|-+)[ \t]*\r?$/.test(line)) return false;
  if (/^ {4}/.test(line) && !open) return false;
  return true;
}

// The link reference definitions in `text` (text between blocks: blank lines and
// definitions), as { label, text } with each one's text as written.
export function definitionsIn(text) {
  const found = [];
  let start = 0;
  while (start < text.length) {
    const definition = text[start] === '\n' || text[start] === '\r' ? null : readDefinition(text, start);
    if (definition) {
      found.push({ label: definition.label, text: text.slice(start, definition.end) });
      start = definition.end;
      continue;
    }
    // The next line (a carriage return alone ends one too).
    const feed = text.slice(start).search(/\r\n|\r|\n/);
    if (feed === -1) break;
    start += feed + (text.startsWith('\r\n', start + feed) ? 2 : 1);
  }
  return found;
}

// The link reference definition that starts at `start` (a line beginning with up to three
// spaces and "["), read as CommonMark reads one: a label, a colon, a destination (on the
// next line if need be), and an optional title (on the next line, or over several), then
// nothing but blanks to the end of its line. Answers { label, end } with `end` just after
// the definition's last line feed (or the text's end), or null when it is no definition.
export function readDefinition(text, start) {
  let i = start;
  while (text[i] === ' ') i++;
  if (i - start > 3 || text[i] !== '[') return null;
  // The label: up to the first unescaped "]", no unescaped "[", no blank line, 999 at most.
  let j = i + 1;
  for (; j < text.length && text[j] !== ']' && j - i <= 1000; j++) {
    if (text[j] === '\\') j++;
    else if (text[j] === '[') return null;
    else if (text[j] === '\n' && /^\n[ \t]*\r?(?:\n|$)/.test(text.slice(j, j + 200))) return null;
  }
  if (text[j] !== ']' || text[j + 1] !== ':' || j - i - 1 > 999) return null;
  const label = normalizeLabel(text.slice(i + 1, j));
  if (label === '') return null;
  // Blanks with at most one line feed.
  const skip = (at) => {
    let k = at;
    let feeds = 0;
    while (k < text.length) {
      if (text[k] === ' ' || text[k] === '\t' || (text[k] === '\r' && text[k + 1] === '\n')) k++;
      else if ((text[k] === '\n' || text[k] === '\r') && feeds === 0) {
        feeds++;
        k++;
      } else break;
    }
    return { at: k, feeds };
  };
  let { at: k } = skip(j + 2);
  // The destination.
  if (text[k] === '<') {
    k++;
    while (k < text.length && text[k] !== '>' && text[k] !== '\n' && text[k] !== '<') k += text[k] === '\\' ? 2 : 1;
    if (text[k] !== '>') return null;
    k++;
  } else {
    const from = k;
    let depth = 0;
    while (k < text.length && !/[\s\x00-\x1f]/.test(text[k])) {
      if (text[k] === '\\' && k + 1 < text.length && /[!-\/:-@[-`{-~]/.test(text[k + 1])) k += 2;
      else {
        if (text[k] === '(') depth++;
        else if (text[k] === ')') {
          if (depth === 0) break;
          depth--;
        }
        k++;
      }
    }
    if (k === from || depth !== 0) return null;
  }
  // The end of the line after `at`, when nothing but blanks comes before it.
  const lineEnd = (at) => {
    let e = at;
    while (text[e] === ' ' || text[e] === '\t') e++;
    if (e >= text.length) return text.length;
    if (text[e] === '\r') return text[e + 1] === '\n' ? e + 2 : e + 1;
    return text[e] === '\n' ? e + 1 : -1;
  };
  const afterDestination = lineEnd(k);
  // An optional title after blanks (or on the next line).
  const blanks = skip(k);
  const open = text[blanks.at];
  if (blanks.at > k && (open === '"' || open === "'" || open === '(')) {
    const close = open === '(' ? ')' : open;
    let t = blanks.at + 1;
    let closed = false;
    for (; t < text.length; t++) {
      if (text[t] === '\\') t++;
      else if (text[t] === close) {
        closed = true;
        break;
      } else if (open === '(' && text[t] === '(') break;
      else if (text[t] === '\n' && /^\n[ \t]*\r?(?:\n|$)/.test(text.slice(t, t + 1000))) break;
    }
    if (closed) {
      const end = lineEnd(t + 1);
      if (end !== -1) return { label, end };
    }
  }
  // Without a title the destination must end its line.
  return afterDestination === -1 ? null : { label, end: afterDestination };
}

// Cuts `text` into chunks and gathers its definitions in one pass over its lines:
// { chunks, definitions, feeds, crlfFeeds, listParts } where `feeds` counts the line feeds
// and `crlfFeeds` those with a carriage return before them, and `listParts` says, for the
// chunks a cut list spans, whether that list is loose at the chunk's start (`head`) and
// end (`tail`).
// `chunks` are consecutive pieces of about `size` characters (larger where no safe boundary
// comes sooner); joined, they give back `text`. `definitions` are the link and footnote
// definitions outside code: `{ label, line }` with the label lower-cased and the
// definition's text as a line (a link title on the next line is taken along).
// The first chunk may be given a size of its own (`firstSize`).
export function scanMarkdown(text, size = 6000, firstSize = size) {
  const boundaries = [];
  const definitions = [];
  let previousBlank = false;
  // The list at the left margin that the lines so far are in, if any (listAfter).
  let list = null;
  let html = false;
  let chunkStart = 0;
  // Whether the lines before this one hold an open paragraph, and where the last
  // definition read ends (the lines up to there are that definition's).
  let paragraphOpen = false;
  let definitionEnd = 0;
  // The list at the left margin the lines are in: the chunks it spans, whether a blank
  // line separates two of its items (which makes the whole list loose), and whether it
  // was cut. Each part of a cut list is parsed alone, so it is told how loose it is.
  let listRun = null;
  const listParts = new Map(); // chunk index -> { head, tail }: looseness of the cut list at its start, its end
  const endList = () => {
    if (!listRun?.cut) return;
    for (let c = listRun.first; c <= listRun.last; c++) {
      const part = listParts.get(c) ?? {};
      if (c > listRun.first) part.head = listRun.loose;
      if (c < listRun.last) part.tail = listRun.loose;
      listParts.set(c, part);
    }
  };
  let feeds = 0;
  let crlfFeeds = 0;
  const cut = text.length > Math.min(size, firstSize);
  walk(text, (line, start, end, outside) => {
    if (end > start + line.length) {
      feeds++;
      if (line.endsWith('\r')) crlfFeeds++;
    }
    const blank = BLANK.test(line);
    const chunkSize = boundaries.length === 0 ? firstSize : size;
    // A line that may open HTML holds everything up to the next blank line.
    if (blank) html = false;
    else if (outside && /^ {0,3}</.test(line)) html = true;
    const item = itemOf(line, outside, blank, html);
    const afterBlock =
      outside &&
      previousBlank &&
      !blank &&
      start - chunkStart >= chunkSize &&
      /^\S/.test(line) &&
      !LIST_ITEM.test(line) &&
      !LINK_DEFINITION.test(line);
    const inLongList =
      item !== null &&
      item.marker === list?.marker &&
      item.number === list.next &&
      start - chunkStart >= LIST_CUT_FACTOR * chunkSize;
    if (cut && (afterBlock || inLongList)) {
      boundaries.push(start);
      chunkStart = start;
      if (inLongList) listRun.cut = true;
    }
    const listBefore = list;
    list = html ? null : listAfter(list, line, outside, blank, previousBlank, item);
    if (listBefore && (!list || list.marker !== listBefore.marker)) endList();
    if (list && (!listBefore || list.marker !== listBefore.marker)) listRun = { first: boundaries.length, last: boundaries.length, loose: false, cut: false };
    else if (list && item && previousBlank) listRun.loose = true;
    if (list) listRun.last = boundaries.length;
    previousBlank = outside && blank;
    // A definition cannot interrupt a paragraph: a "[x]: y" line right after text goes on
    // with that text.
    const mayDefine = outside && !paragraphOpen && start >= definitionEnd;
    paragraphOpen = outside && !blank && opensParagraph(line, paragraphOpen) && start >= definitionEnd;
    if (!mayDefine || firstMark(line) !== '[') return;
    const footnote = FOOTNOTE_DEFINITION.exec(line);
    if (footnote) {
      definitions.push({ label: `^${normalizeLabel(footnote[1])}`, line: line.replace(/\r$/, '') });
      return;
    }
    const definition = readDefinition(text, start);
    if (!definition) {
      paragraphOpen = true;
      return;
    }
    definitionEnd = definition.end;
    paragraphOpen = false;
    // As written, line ends and all: a title over two lines keeps its line break.
    definitions.push({ label: definition.label, line: text.slice(start, definition.end).replace(/(?:\r\n|\r|\n)$/, ''), at: start });
  });
  if (list) endList();
  const chunks = [];
  let start = 0;
  for (const boundary of boundaries) {
    chunks.push(text.slice(start, boundary));
    start = boundary;
  }
  chunks.push(text.slice(start));
  return { chunks, definitions, feeds, crlfFeeds, listParts };
}

export function splitIntoChunks(text, size = 6000) {
  return scanMarkdown(text, size).chunks;
}

export function gatherDefinitions(text) {
  return scanMarkdown(text, Infinity).definitions;
}

// The definitions that text may refer to (its lower-cased text names their label in
// brackets), the first of each label only (the first definition of a label wins), as
// Markdown to put before it; empty when there are none.
export function definitionsFor(text, definitions) {
  if (definitions.length === 0) return '';
  const lower = text.toLowerCase().replace(/\s+/g, ' ');
  const seen = new Set();
  const used = definitions.filter((definition) => {
    if (seen.has(definition.label)) return false;
    seen.add(definition.label);
    return lower.includes(`[${definition.label}]`);
  });
  // A blank line between them: a line after a footnote definition would go on with it.
  return used.map((definition) => definition.line).join('\n\n');
}

// A chunk's text as it is parsed: the definitions it uses first (so the first definition of
// a label wins over one the text holds, and nothing open at its end can take them in), then
// the text itself.
export function withDefinitions(source, definitions) {
  const used = definitionsFor(source, definitions);
  return used ? `${used}\n\n${source}` : source;
}

// The size of a document's chunks, and of its first chunk: the one parsed before the editor
// shows, which holds about a screenful (the less it holds, the sooner the document can be
// edited).
export const CHUNK_SIZE = 6000;
export const FIRST_CHUNK_SIZE = 3000;

// The text the first chunk of `file` is parsed from, as the lazy document cuts and parses
// it (its definitions in front), or null for a file whose first chunk that cut does not
// decide alone: one that may start with front matter, or whose lines end in carriage
// returns alone (parsed whole). A parse of it made ahead is only used when the document's
// own parse input is this same text.
export function firstChunkInput(file) {
  const text = file.startsWith('\uFEFF') ? file.slice(1) : file;
  if (text.startsWith('---') || /\r(?!\n)/.test(text)) return null;
  const { chunks, definitions } = scanMarkdown(text, CHUNK_SIZE, FIRST_CHUNK_SIZE);
  return chunks[0] ? withDefinitions(chunks[0], definitions) : null;
}
