// Writes an edited block line by line: the lines an edit left alone keep their source form,
// when the block's source and its serialisation line up line for line; a table row by row.

import { alignSource, mergeOntoSource } from './source-merge.js';

// The longest common subsequence of two line lists, as pairs of matching indexes.
function matchingLines(a, b) {
  const n = a.length;
  const m = b.length;
  const table = new Uint32Array((n + 1) * (m + 1));
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i * (m + 1) + j] =
        a[i] === b[j]
          ? table[(i + 1) * (m + 1) + j + 1] + 1
          : Math.max(table[(i + 1) * (m + 1) + j], table[i * (m + 1) + j + 1]);
    }
  }
  const pairs = new Map();
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      pairs.set(j, i);
      i++;
      j++;
    } else if (table[(i + 1) * (m + 1) + j] >= table[i * (m + 1) + j + 1]) i++;
    else j++;
  }
  return pairs;
}

// A list item's line: its indentation, then a bullet, or a number and its delimiter.
const LIST_LINE = /^([ \t]*)(?:([-*+])|(\d{1,9})([.)]))(?=[ \t]|$)/;

// An edited line of a list keeps the marker its list has in the source: the bullet, or the
// delimiter after the number. The serialiser writes every bullet as "*" and every number
// with ".", and an item whose marker differs from the items before it starts a new list
// when the file is read again. The marker is taken from the source line of the same kind at
// the same indentation nearest to the edited line: first among the source lines the edit
// replaced, then before them, then after them.
function withSourceMarker(line, j, ownLines, pairs) {
  const item = LIST_LINE.exec(line);
  if (!item) return line;
  const ordered = item[3] !== undefined;
  // The source lines kept around this one (pairs run in the order of the lines).
  let before = -1;
  let after = ownLines.length;
  for (const [k, i] of pairs) {
    if (k < j) before = i;
    else {
      after = i;
      break;
    }
  }
  const order = [];
  for (let i = before + 1; i < after; i++) order.push(i);
  for (let i = before; i >= 0; i--) order.push(i);
  for (let i = after; i < ownLines.length; i++) order.push(i);
  for (const i of order) {
    const source = LIST_LINE.exec(ownLines[i]);
    if (source && source[1] === item[1] && (source[3] !== undefined) === ordered) {
      return line.slice(0, item[0].length - 1) + (source[2] ?? source[4]) + line.slice(item[0].length);
    }
  }
  return line;
}

// One document's chunks, parsed blocks and writer. `text` is the whole file.

// The text of an edited block whose source is `own` and whose serialisation, as parsed, was
// `serialized`, now serialised as `written`; `eol` is the file's line break.
export function mergeLines(own, serialized, written, eol) {
  const withEol = (text) => (eol === '\n' ? text : text.replace(/\n/g, eol));
  const ownLines = own.split('\n').map((line) => line.replace(/\r$/, ''));
  const originalLines = serialized.split('\n');
  const newLines = written.split('\n');
  if (ownLines.length !== originalLines.length || ownLines.length * newLines.length > 4e6) return withEol(written);
  const pairs = matchingLines(originalLines, newLines);
  return newLines.map((line, j) => (pairs.has(j) ? ownLines[pairs.get(j)] : withSourceMarker(line, j, ownLines, pairs))).join(eol);
}

// The cells of a table row, trimmed, without the pipes at its ends; a delimiter row's cells
// as their alignment.
function rowCells(line) {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|') && !text.endsWith('\\|')) text = text.slice(0, -1);
  const cells = [];
  let cell = '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\\' && i + 1 < text.length) {
      cell += text[i] + text[i + 1];
      i++;
    } else if (text[i] === '|') {
      cells.push(cell.trim());
      cell = '';
    } else cell += text[i];
  }
  cells.push(cell.trim());
  if (cells.every((c) => /^:?-+:?$/.test(c))) return cells.map((c) => (c.startsWith(':') ? 'l' : '') + (c.endsWith(':') ? 'r' : '') + '-');
  return cells;
}

// A source row with the text of each of its cells replaced by `cells` where that differs,
// its padding and pipes kept; null when the row has another number of cells.
function withCells(row, cells, beforeCells) {
  const spans = [];
  let start = row.indexOf('|') === row.search(/\S/) ? row.indexOf('|') + 1 : 0;
  for (let i = start; i <= row.length; i++) {
    if (row[i] === '\\') {
      i++;
      continue;
    }
    if (row[i] === '|' || i === row.length) {
      if (i === row.length && row.slice(start).trim() === '' && spans.length) break;
      const raw = row.slice(start, i);
      const from = start + (raw.length - raw.trimStart().length);
      spans.push({ from, to: Math.max(from, start + raw.trimEnd().length) });
      start = i + 1;
    }
  }
  if (spans.length !== cells.length) return null;
  let out = row;
  for (let c = spans.length - 1; c >= 0; c--) {
    const { from, to } = spans[c];
    const own = out.slice(from, to);
    if (own === cells[c]) continue;
    // The change in the cell written onto the cell's own text where it lines up (a
    // reference link, an escape kept), else the cell as the serializer writes it.
    const merged = beforeCells && beforeCells[c] !== undefined ? mergeOntoSource(own, beforeCells[c], cells[c], alignSource(own, beforeCells[c])) : null;
    out = out.slice(0, from) + (merged ? merged.text : cells[c]) + out.slice(to);
  }
  return out;
}

// An edited table's text, row by row: a row whose cells read as they did keeps its source
// text (its padding, its pipes); an edited row has the change merged onto its source row
// character by character, or is written with single spaces around its cells. The
// serializer pads every row to the widest cell, which would rewrite the whole table for one
// typed character. `before` is the table as the serializer wrote it when parsed, row for
// row with `own`; null when the two do not line up.
export function mergeTableRows(own, before, written, eol) {
  const ownLines = own.split(/\r\n|\r|\n/);
  const beforeLines = before.split(/\r\n|\r|\n/);
  const newLines = written.split('\n');
  if (ownLines.length !== beforeLines.length || ownLines.length * newLines.length > 4e6) return null;
  const key = (line) => JSON.stringify(rowCells(line));
  const pairs = matchingLines(beforeLines.map(key), newLines.map(key));
  const used = new Set(pairs.values());
  const piped = /^\s*\|/.test(ownLines[0] ?? '|');
  // A source row with the cells the serializer writes (not one with cells missing at its
  // end, which the editor fills in).
  const faithful = (i) => rowCells(ownLines[i]).length === rowCells(beforeLines[i]).length;
  const compact = (line, j) => {
    // The delimiter row (the second) keeps the serializer's marks, without their padding.
    const text = j === 1 ? line.split('|').map((cell) => cell.trim()).filter(Boolean) : rowCells(line);
    return piped ? `| ${text.join(' | ')} |` : text.join(' | ');
  };
  let lastSource = -1;
  return newLines
    .map((line, j) => {
      if (pairs.has(j)) {
        lastSource = pairs.get(j);
        return faithful(lastSource) ? ownLines[lastSource] : compact(line, j);
      }
      // The source row this one was, when one went unmatched right after the last kept one.
      const i = lastSource + 1;
      if (i < ownLines.length && !used.has(i)) {
        used.add(i);
        lastSource = i;
        const byCell = faithful(i) ? withCells(ownLines[i], rowCells(line), rowCells(beforeLines[i])) : null;
        if (byCell !== null) return byCell;
        const merged = faithful(i) ? mergeOntoSource(ownLines[i], beforeLines[i], line, alignSource(ownLines[i], beforeLines[i])) : null;
        if (merged) return merged.text;
      }
      return compact(line, j);
    })
    .join(eol);
}

// A table row as the serializer writes it, on a line of its own (after the indentation of
// a list item or the marks of a quote that hold the table).
const TABLE_ROW = /^([ \t]*(?:>[ \t]?)*[ \t]*)(\|.*\|)[ \t]*$/;
// A code fence's line, after the indentation and quote marks that hold it.
const FENCE = /^[ \t]*(?:>[ \t]?)*[ \t]*(`{3,}|~{3,})/;

// `text` (serialised Markdown) with its table rows written without padding: single spaces
// around each cell, a delimiter cell as one dash with its colons. The serializer pads every
// row of a table to the widest cell, so one typed character can change every row of it;
// compacted, the change between two serialisations of a table is the change in its cells
// alone, and merged onto the source it leaves the source's padding where it was (a table
// inside a list item or a quote, which the row-by-row merge does not reach).
export function compactTableRows(text) {
  if (!text.includes('|')) return text;
  // (Lines of code are left as they are: the serializer fences every code block.)
  let fence = null;
  return text
    .split(/(\r\n|\r|\n)/)
    .map((line, i) => {
      if (i % 2 === 1) return line;
      const marks = FENCE.exec(line);
      if (marks && (fence === null || (marks[1][0] === fence[0] && marks[1].length >= fence.length))) {
        fence = fence === null ? marks[1] : null;
        return line;
      }
      const row = fence === null && TABLE_ROW.exec(line);
      if (!row) return line;
      const cells = row[2]
        .slice(1, -1)
        .split(/(?<!\\)\|/)
        .map((cell) => cell.trim());
      const delimiter = cells.every((cell) => /^:?-+:?$/.test(cell));
      const written = delimiter ? cells.map((cell) => `${cell.startsWith(':') ? ':' : ''}-${cell.length > 1 && cell.endsWith(':') ? ':' : ''}`) : cells;
      return `${row[1]}| ${written.join(' | ')} |`;
    })
    .join('');
}
