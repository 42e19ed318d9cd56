// The document's own text as the source view edits it: a byte-order mark is kept aside
// (the view shows none) and put back, and the lines are split and joined at the separator the
// file uses, so what the view gives back is the file's text byte for byte, with only the
// user's edits in it. A file with mixed line ends is split at the one it uses most; the
// others stay inside their lines, unchanged.

const BOM = '\uFEFF';

// The separator the text uses most: '\r\n', '\r' or '\n' (also for a text with none).
export function lineSeparatorOf(text) {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf += 1;
        i += 1;
      } else cr += 1;
    } else if (code === 10) lf += 1;
  }
  if (crlf > lf && crlf >= cr) return '\r\n';
  if (cr > lf && cr > crlf) return '\r';
  return '\n';
}

// Splits a file's text into what the view shows and what it needs to give it back.
export function sourceTextOf(file) {
  const bom = file.startsWith(BOM);
  const body = bom ? file.slice(1) : file;
  return { bom, body, separator: lineSeparatorOf(body) };
}

// The file's text again from the view's lines.
export function fileTextOf({ bom }, lines, separator) {
  return (bom ? BOM : '') + lines.join(separator);
}
