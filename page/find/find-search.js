// Finding a text in the document as the user reads it: in parsed blocks, in the text of
// each textblock (marks and syntax are not part of it, so `**bold**` is found by "bold");
// in chunks not parsed yet, in their source with the Markdown syntax taken out (see
// `plainMarkdown`). The search runs in slices, so a very large document keeps the window
// answering while the matches are counted.

const WORD = /[\p{L}\p{N}_]/u;
// Stands for an inline node that is not text (an image, a line break): no match crosses it.
const OBJECT = '\uFFFC';

export function queryPattern(query, { matchCase = false } = {}) {
  if (!query) return null;
  const escaped = query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(escaped, matchCase ? 'gu' : 'giu');
}

// The [start, end] of each match of `pattern` in `text`; with `wholeWord`, only those with
// no letter, digit or underscore right before or after them.
export function matchesIn(text, pattern, wholeWord = false) {
  const found = [];
  if (!pattern) return found;
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    const start = m.index;
    const end = start + m[0].length;
    if (m[0].length === 0) {
      pattern.lastIndex += 1;
      continue;
    }
    if (wholeWord && ((start > 0 && WORD.test(text[start - 1])) || (end < text.length && WORD.test(text[end])))) {
      pattern.lastIndex = start + 1;
      continue;
    }
    found.push([start, end]);
  }
  return found;
}

// The text of a textblock at `pos` (its content starts at pos + 1) with the document
// position of each text node's start, to turn offsets into positions.
export function textblockText(node, pos) {
  let text = '';
  const pieces = []; // [offset in text, document position]
  node.forEach((child, offset) => {
    const at = pos + 1 + offset;
    if (child.isText) {
      pieces.push([text.length, at]);
      text += child.text;
    } else {
      text += OBJECT;
    }
  });
  const position = (index) => {
    let piece = pieces[0];
    for (const candidate of pieces) {
      if (candidate[0] > index) break;
      piece = candidate;
    }
    return piece ? piece[1] + index - piece[0] : pos + 1 + index;
  };
  return { text, position };
}

// The matches inside one parsed node at `pos`, as { from, to } document positions.
export function matchesInNode(node, pos, pattern, wholeWord) {
  const found = [];
  const visit = (textblock, at) => {
    const { text, position } = textblockText(textblock, at);
    for (const [start, end] of matchesIn(text, pattern, wholeWord)) found.push({ from: position(start), to: position(end - 1) + 1 });
  };
  if (node.isTextblock) visit(node, pos);
  else
    node.descendants((child, offset) => {
      if (child.isTextblock) {
        visit(child, pos + 1 + offset);
        return false;
      }
      return true;
    });
  return found;
}

// What a reader sees of Markdown source, near enough to count and find words in chunks
// that are not parsed yet: block markers (headings, quotes, list items, fences, rules,
// table pipes) and inline syntax (emphasis, code ticks, link and image targets, HTML tags,
// escapes) are taken out; the text of code blocks stays, as the editor shows it.
export function plainMarkdown(source) {
  return source
    .replace(/^[ \t]*(?:```|~~~).*$/gm, '')
    .replace(/^ {0,3}(?:[-*_][ \t]*){3,}$/gm, '')
    .replace(/^ {0,3}(?:=+|-+)[ \t]*$/gm, '')
    .replace(/^(?:[ \t]*>)+[ \t]?/gm, '')
    .replace(/^[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?/gm, '')
    .replace(/^ {0,3}#{1,6}(?:[ \t]+|$)/gm, '')
    .replace(/[ \t]+#+[ \t]*$/gm, '')
    .replace(/^\[[^\]\n]+\]:.*$/gm, '')
    .replace(/!?\[([^\]\n]*)\]\([^)\n]*\)/g, '$1')
    .replace(/!?\[([^\]\n]*)\]\[[^\]\n]*\]/g, '$1')
    .replace(/<(https?:[^>\s]+)>/g, '$1')
    .replace(/<\/?[A-Za-z][^>\n]*>/g, '')
    .replace(/&(?:[A-Za-z][A-Za-z0-9]{1,31}|#\d{1,7}|#[xX][0-9A-Fa-f]{1,6});/g, '\u00B7')
    .replace(/\\([!-/:-@[-`{-~])/g, '$1')
    .replace(/\*+|~~|`+/g, '')
    .replace(/(^|[^\p{L}\p{N}_])_+|_+(?=[^\p{L}\p{N}_]|$)/gmu, '$1')
    .replace(/\|/g, ' ');
}

// The reader's text of a chunk, kept as long as the chunk's text is the same.
const plainCache = new WeakMap();
export function plainOfChunk(chunk) {
  let cached = plainCache.get(chunk);
  if (cached?.source !== chunk.source) {
    cached = { source: chunk.source, plain: plainMarkdown(chunk.source) };
    plainCache.set(chunk, cached);
  }
  return cached.plain;
}

// A search of `doc` in slices: `step(budgetMs)` goes on for about that long and answers
// whether it finished. `matches` fills up in document order; each is { from, to } for a
// parsed match, or { from, to, chunk, ordinal } for the ordinal-th match in the source of
// unparsed chunk `chunk` (from and to then span its placeholder).
export function createSearch(doc, chunks, query, { matchCase = false, wholeWord = false } = {}) {
  const pattern = queryPattern(query, { matchCase });
  const matches = [];
  const tops = [];
  doc.forEach((node, offset) => tops.push([node, offset]));
  let next = 0;
  let done = !pattern;
  const now = () => (globalThis.performance ? performance.now() : Date.now());

  // Where the search is inside a placeholder of several chunks: the next chunk of it (each
  // chunk is a step of its own, so a placeholder of many chunks never takes one long slice).
  let inChunk = null;

  // Searches the next piece: one chunk of the placeholder at `tops[next]`, or the whole of
  // a parsed block. Answers whether that top-level node is done.
  function searchNext(node, offset) {
    if (node.type.name === 'md_chunk') {
      const { index, count } = node.attrs;
      const i = inChunk ?? index;
      const found = matchesIn(plainOfChunk(chunks[i]), pattern, wholeWord);
      found.forEach((_, ordinal) => matches.push({ from: offset, to: offset + node.nodeSize, chunk: i, ordinal }));
      inChunk = i + 1 < index + count ? i + 1 : null;
      return inChunk === null;
    }
    matches.push(...matchesInNode(node, offset, pattern, wholeWord));
    return true;
  }

  function step(budget = Infinity) {
    const start = now();
    while (!done) {
      if (next >= tops.length) {
        done = true;
        break;
      }
      const [node, offset] = tops[next];
      if (searchNext(node, offset)) next++;
      if (now() - start >= budget) break;
    }
    return done;
  }

  return {
    matches,
    step,
    get done() {
      return done;
    },
    pattern,
    wholeWord,
  };
}
