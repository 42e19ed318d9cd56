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
    if (marks.length <= MAX_ESCAPES_TRIED) {
      for (const at of marks) {
        const escaped = `${target.slice(0, at)}\\${target.slice(at)}`;
        if (reads(escaped) === shown) return escaped;
      }
    }
    const escaped = target.replace(/(?<!\\)([[<])/g, '\\$1');
    return reads(escaped) === shown ? escaped : target;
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
