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

// `parsedNodes(text)` answers the JSON of the nodes a text parses to, `parsed(text)` the
// same as one string.
export function createEscapes({ parsed, parsedNodes }) {
  // The serializer's text for `written` with the escapes it needs: it leaves brackets and
  // "<" unescaped that the document's definitions or an HTML tag would make something else
  // of ("[ref][]" typed as text where "[ref]" is defined, "<b>" typed as text). When the
  // text would read back as something else than the editor's nodes, those marks are
  // escaped (the escapes that change nothing are left out again later).
  function saferTarget(written, target) {
    // Only text that shows a bracket or "<" can hold one at fault.
    if (!/(?<!\\)[[<]/.test(target) || !written.some((node) => /[[<]/.test(node.textContent))) return target;
    const shown = JSON.stringify(written.map((node) => edgesTrimmed(node.toJSON())));
    const reads = (text) => JSON.stringify(parsedNodes(text).map(edgesTrimmed));
    if (reads(target) === shown) return target;
    // The one mark at fault (a few are tried), else all of them.
    const marks = [...target.matchAll(/(?<!\\)[[<]/g)].map((match) => match.index);
    const candidates = marks.length <= MAX_ESCAPES_TRIED ? marks.map((at) => `${target.slice(0, at)}\\${target.slice(at)}`) : [];
    candidates.push(target.replace(/(?<!\\)([[<])/g, '\\$1'));
    const exact = candidates.find((escaped) => reads(escaped) === shown);
    if (exact) return exact;
    // Plain text that looks like a web address reads back as a link of itself (an address
    // the editor shows as text is written as typed): an escape that leaves only such links
    // is still the one the text needs, where leaving the marks unescaped would make a link
    // or a tag of them.
    const plainShown = JSON.stringify(withoutAddressLinks(written.map((node) => edgesTrimmed(node.toJSON()))));
    const plainReads = (text) => JSON.stringify(withoutAddressLinks(parsedNodes(text).map(edgesTrimmed)));
    return candidates.find((escaped) => plainReads(escaped) === plainShown) ?? target;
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
