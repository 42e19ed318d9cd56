// Writes an edited block line by line: the lines an edit left alone keep their source form,
// when the block's source and its serialisation line up line for line.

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

// An edited table's text, row by row: a row whose cells read as one of the source's rows
// keeps that row's text (its padding, its pipes); another row is written with single spaces
// around its cells, the serializer padding every row to the widest cell would rewrite the
// whole table for one typed character.
export function mergeTableRows(own, written, eol) {
  const ownLines = own.split(/\r?\n/);
  const newLines = written.split('\n');
  if (ownLines.length * newLines.length > 4e6) return null;
  const key = (line) => JSON.stringify(rowCells(line));
  const pairs = matchingLines(ownLines.map(key), newLines.map(key));
  const piped = /^\s*\|/.test(ownLines[0] ?? '|');
  return newLines
    .map((line, j) => {
      if (pairs.has(j)) return ownLines[pairs.get(j)];
      // A delimiter row keeps the serializer's marks, without their padding.
      const delimiter = /^[\s|:-]+$/.test(line) && line.includes('-');
      const text = delimiter ? line.split('|').map((cell) => cell.trim()).filter(Boolean) : rowCells(line);
      return piped ? `| ${text.join(' | ')} |` : text.join(' | ');
    })
    .join(eol);
}
