// The escapes of new text: as few as the text needs to read back as the editor shows it.
// The serializer escapes every character that could mean something somewhere, and misses
// a few that do mean something where they stand; each escape added or left out here is
// checked by parsing the text (with the document's definitions).

// More escapes than this in new text are left as the serializer wrote them (each is a parse).
const MAX_ESCAPES_TRIED = 12;

// A node's JSON without the white space at the edges of its textblocks, which no Markdown
// keeps.
function edgesTrimmed(json) {
  if (!json.content) return json;
  const content = json.content.map(edgesTrimmed);
  if (content.some((child) => child.type === 'text') && json.type !== 'code_block') {
    if (content[0].type === 'text') content[0] = { ...content[0], text: content[0].text.replace(/^\s+/, '') };
    const last = content.length - 1;
    if (content[last].type === 'text') content[last] = { ...content[last], text: content[last].text.replace(/\s+$/, '') };
  }
  return { ...json, content: content.filter((child) => child.type !== 'text' || child.text) };
}

// Node JSON with the links a parse makes of a bare web or mail address (an autolink
// literal: the link's text is its address) taken back to text, and the text nodes that
// leaves side by side with the same marks joined.
const isAddressLink = (mark, text) => mark.type === 'link' && !mark.attrs?.title && [text, `http://${text}`, `mailto:${text}`].includes(mark.attrs?.href);

function addressesAsText(json) {
  if (!json.content) return json;
  const content = [];
  for (const child of json.content.map(addressesAsText)) {
    const node = { ...child };
    if (node.type === 'text' && node.marks) {
      node.marks = node.marks.filter((mark) => !isAddressLink(mark, node.text));
      if (node.marks.length === 0) delete node.marks;
    }
    const previous = content[content.length - 1];
    if (node.type === 'text' && previous?.type === 'text' && JSON.stringify(previous.marks ?? []) === JSON.stringify(node.marks ?? [])) {
      content[content.length - 1] = { ...previous, text: previous.text + node.text };
    } else content.push(node);
  }
  return { ...json, content };
}

export const withoutAddressLinks = (nodes) => nodes.map(addressesAsText);

// The kinds of block a node JSON holds, without their inline content: what a text may not
// change however little of the inline content it can hold (a paragraph stays a paragraph,
// not a footnote definition or a list).
const TEXTBLOCKS = new Set(['paragraph', 'heading', 'code_block']);
function blockKinds(json) {
  if (TEXTBLOCKS.has(json.type) || json.content?.some((child) => child.type === 'text')) return json.type;
  return [json.type, ...(json.content ?? []).map(blockKinds)];
}
export const kindsOf = (nodes) => JSON.stringify(nodes.map(blockKinds));

// The places in `text` of marks that can make something else of the text after them: "["
// and "<" anywhere (a link, a reference or a footnote, a tag) and, at the start of a line
// (after a quote's or a list item's marks), the marks that open a block there: "#", ">",
// "-", "+", "*", "=", "|", "`", "~", or the "." or ")" after a number.
// (The marks of a line's quotes and list items are places too: the serializer's text of a
// paragraph "1\\. not a list" may be the line "1. not a list".)
const LINE_CONTAINER = /^[ \t]*(?:>|[-+*](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$))[ \t]?/;
function markPlaces(text) {
  const places = new Set();
  const emptyMarks = new Set();
  for (let start = 0; start < text.length; ) {
    const lineEnd = text.slice(start).search(/\r\n|\r|\n/);
    const line = lineEnd === -1 ? text.slice(start) : text.slice(start, start + lineEnd);
    let content = 0;
    for (;;) {
      const blanks = /^[ \t]*/.exec(line.slice(content))[0].length;
      const rest = line.slice(content + blanks);
      // (A line of "<br />" alone is the serializer's own mark of an empty paragraph.)
      if (/^<br \/>[ \t]*$/.test(rest)) {
        emptyMarks.add(start + content + blanks);
        break;
      }
      const number = /^\d{1,9}(?=[.)])/.exec(rest);
      if (number) places.add(start + content + blanks + number[0].length);
      else if (/^[-+*#>=|`~[<]/.test(rest)) places.add(start + content + blanks);
      const container = LINE_CONTAINER.exec(line.slice(content));
      if (!container || container[0].length === 0) break;
      content += container[0].length;
    }
    if (lineEnd === -1) break;
    start += lineEnd + (text.startsWith('\r\n', start + lineEnd) ? 2 : 1);
  }
  // Answers the places at line starts and the brackets and "<" elsewhere apart: a text may
  // hold many brackets (code in it) and only a few line starts.
  const brackets = [...text.matchAll(/(?<!\\)[[<]/g)].map((match) => match.index).filter((at) => !places.has(at) && !emptyMarks.has(at));
  return { lineStarts: [...places].sort((a, b) => a - b), brackets };
}

// `parsedNodes(text)` answers the JSON of the nodes a text parses to, `parsed(text)` the
// same as one string.
export function createEscapes({ parsed, parsedNodes }) {
  // The serializer's text for `written` with the escapes it needs: it leaves brackets and
  // "<" unescaped that the document's definitions or an HTML tag would make something else
  // of ("[ref][]" typed as text where "[ref]" is defined, "<b>" typed as text), and drops
  // the escape of a line that starts like a block next to some inline content ("1\\. not a
  // list" once a link is pasted into it, "\\[^1]: not a note" once a word in it is made
  // italic). When the text would read back as something else than the editor's nodes,
  // those marks are escaped (the escapes that change nothing are left out again later).
  function saferTarget(written, target) {
    // Only a mark that the text shows can be one at fault (a heading's "#", a table's pipes
    // are no text).
    const shownText = written.map((node) => node.textContent).join('');
    const shows = (at) => shownText.includes(target[at]);
    const found = markPlaces(target);
    const lineStarts = found.lineStarts.filter(shows);
    const brackets = found.brackets.filter(shows);
    const places = [...lineStarts, ...brackets].sort((a, b) => a - b);
    if (places.length === 0) return target;
    const shown = JSON.stringify(written.map((node) => edgesTrimmed(node.toJSON())));
    const readings = new Map();
    const nodesOf = (text) => {
      if (!readings.has(text)) readings.set(text, parsedNodes(text).map(edgesTrimmed));
      return readings.get(text);
    };
    const reads = (text) => JSON.stringify(nodesOf(text));
    if (reads(target) === shown) return target;
    // The one mark at fault (a few are tried), else all of them.
    const escapedAt = (text, at) => `${text.slice(0, at)}\\${text.slice(at)}`;
    const singles = places.length <= MAX_ESCAPES_TRIED ? places : lineStarts.slice(0, MAX_ESCAPES_TRIED);
    const candidates = singles.map((at) => escapedAt(target, at));
    if (lineStarts.length && brackets.length) candidates.push([...lineStarts].reverse().reduce(escapedAt, target));
    candidates.push([...places].reverse().reduce(escapedAt, target));
    const exact = candidates.find((escaped) => reads(escaped) === shown);
    if (exact) return exact;
    // Plain text that looks like a web address reads back as a link of itself (an address
    // the editor shows as text is written as typed): an escape that leaves only such links
    // is still the one the text needs, where leaving the marks unescaped would make a link
    // or a tag of them.
    const plainShown = JSON.stringify(withoutAddressLinks(written.map((node) => edgesTrimmed(node.toJSON()))));
    const plainReads = (text) => JSON.stringify(withoutAddressLinks(nodesOf(text)));
    const plain = candidates.find((escaped) => plainReads(escaped) === plainShown);
    if (plain) return plain;
    // Inline content no text can hold as the editor shows it (emphasis that ends at a line
    // break) still leaves the blocks what they are: a paragraph is not made a footnote
    // definition or a list by the escape the serializer dropped.
    const kinds = kindsOf(written.map((node) => node.toJSON()));
    if (kindsOf(nodesOf(target)) === kinds) return target;
    return candidates.find((escaped) => kindsOf(nodesOf(escaped)) === kinds) ?? target;
  }

  function serializerText(written, target) {
    return fewerEscapes(saferTarget(written, target), null);
  }

  // `text` without the backslash escapes that change nothing: the serializer escapes every
  // character that could mean something somewhere ("2 \\* 3", "\\[draft]"), a person only
  // those that would. Only escapes inside `ranges` (all, when null) are tried; `reads` is
  // what `text` parses to, when known.
  function fewerEscapes(text, ranges, reads = null) {
    const escapes = [];
    const pattern = /\\[!-/:-@[-`{-~]/g;
    for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
      if (!ranges || ranges.some(([from, to]) => match.index >= from && match.index < to)) escapes.push(match.index);
    }
    if (escapes.length === 0 || escapes.length > MAX_ESCAPES_TRIED) return text;
    const wanted = reads ?? parsed(text);
    const without = (kept) => {
      let out = '';
      let at = 0;
      for (const index of escapes) {
        if (kept.has(index)) continue;
        out += text.slice(at, index);
        at = index + 1;
      }
      return out + text.slice(at);
    };
    const all = without(new Set());
    if (parsed(all) === wanted) return all;
    // One at a time: each escape stays only where the text needs it.
    const kept = new Set(escapes);
    for (const index of escapes) {
      kept.delete(index);
      if (parsed(without(kept)) !== wanted) kept.add(index);
    }
    return without(kept);
  }

  return { fewerEscapes, saferTarget, serializerText };
}
