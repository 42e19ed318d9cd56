// Puts the caret on a match the folder search found in a file's source, once that file is
// the editor's document: the source line leads to the chunk that holds it, the chunk is
// parsed in when it was not, and within it the match is picked by its place among the
// matches a reader sees there (the find bar's reading of the source, `plainMarkdown`, up
// to the match). A match the editor does not show as text (inside a link's address, say)
// takes the nearest one it shows; with none, the caret goes to the chunk's start.

import { Selection, TextSelection } from '@milkdown/kit/prose/state';
import { matchesIn, matchesInNode, plainMarkdown, queryPattern } from '../find/find-search.js';

const LINE_BREAK = /\r\n|\n|\r/g;

// The chunk that holds line `line` (1-based) of the text the chunks make up, and where
// that line starts in the chunk's source; the last chunk for a line beyond the end.
export function chunkOfLine(chunks, line) {
  // Chunks are cut at line starts: each begins a line, and one ends where a line break ends.
  let remaining = Math.max(0, line - 1); // line breaks still to pass
  for (const chunk of chunks) {
    if (remaining === 0) return { chunk, offset: 0 };
    LINE_BREAK.lastIndex = 0;
    for (let found = LINE_BREAK.exec(chunk.source); found; found = LINE_BREAK.exec(chunk.source)) {
      remaining -= 1;
      const start = found.index + found[0].length;
      if (remaining === 0 && start < chunk.source.length) return { chunk, offset: start };
      if (remaining === 0) break;
    }
  }
  const last = chunks[chunks.length - 1];
  return last ? { chunk: last, offset: last.source.length } : null;
}

// The lines the document's front matter takes before its Markdown body, near enough: the
// fences, the text between them and a blank line after it (the line's own text settles it).
function headLines(doc) {
  const first = doc.firstChild;
  if (first?.type.name !== 'front_matter') return 0;
  return first.textContent.split('\n').length + 3;
}

function lineText(chunk, offset) {
  const rest = chunk.source.slice(offset);
  const end = rest.search(/\r\n|\n|\r/);
  return end === -1 ? rest : rest.slice(0, end);
}

// The line of the body that shows `text` (the match's line as the search gave it) nearest
// to `line`, or `line` itself.
function locate(chunks, line, text) {
  if (text) {
    for (const delta of [0, -1, 1, -2, 2, -3, 3]) {
      const found = line + delta >= 1 ? chunkOfLine(chunks, line + delta) : null;
      if (found && lineText(found.chunk, found.offset).includes(text)) return found;
    }
  }
  return chunkOfLine(chunks, line);
}

// `match`: { line, column, text } of the match in the file (1-based line, column in UTF-16
// units, the line's text as the search showed it) and the search's { query, matchCase,
// wholeWord }. Answers the position chosen, or -1. The column counts from the start of the
// line the text was found on.
export function revealSourceMatch(view, lazy, { line, column, text = '', query, matchCase = false, wholeWord = false }) {
  const pattern = queryPattern(query, { matchCase });
  const located = locate(lazy.chunks, line - headLines(view.state.doc), text);
  if (!pattern || !located) return -1;
  const { chunk, offset } = located;
  const ordinal = matchesIn(plainMarkdown(chunk.source.slice(0, offset + column)), pattern, wholeWord).length;
  lazy.swap(view, { expand: [chunk.index] });
  const at = lazy.layout(view.state.doc).get(chunk.index);
  const { doc } = view.state;
  let selection;
  if (at && !at.placeholder) {
    const found = [];
    doc.nodesBetween(at.from, at.to, (node, pos) => {
      if (pos < at.from) return true;
      found.push(...matchesInNode(node, pos, pattern, wholeWord));
      return false;
    });
    const chosen = found[Math.min(ordinal, found.length - 1)];
    selection = chosen ? TextSelection.create(doc, chosen.from, chosen.to) : Selection.near(doc.resolve(at.from));
  } else {
    selection = Selection.near(doc.resolve(0));
  }
  view.dispatch(view.state.tr.setSelection(selection).scrollIntoView());
  view.focus();
  try {
    const { node } = view.domAtPos(selection.from);
    (node.nodeType === 3 ? node.parentElement : node)?.scrollIntoView?.({ block: 'center' });
  } catch {
    // A position the view cannot show: the transaction's own scroll stands.
  }
  return selection.from;
}
