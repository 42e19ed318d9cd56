// The edit fuzzer's comparisons: documents as node JSON, normalised for what Markdown cannot
// hold, their first difference, and the source text an untouched block has to keep.

import { remarkCtx, schemaCtx } from '@milkdown/kit/core';
import { ParserState } from '@milkdown/kit/transformer';
import { withoutAddressLinks } from '../../page/editor/escapes.js';

// A node's JSON without what the editor derives after the parse (heading ids), to match
// a block of the editor with the block of the source it came from.
const blockKey = (node) => JSON.stringify(node.toJSON(), (key, value) => (key === 'id' ? undefined : value));

// Each top-level block of `body` (the Markdown after any front matter) in a whole-file
// parse, as { keys, source }: the nodes it becomes and its source text, what an untouched
// block has to be saved as.
export function sourceBlocks(editor, body) {
  const remark = editor.get(remarkCtx);
  const schema = editor.get(schemaCtx);
  const tree = remark.runSync(remark.parse(body), body);
  return tree.children
    .filter((child) => child.position)
    .map((child) => {
      const state = new ParserState(schema);
      state.next({ type: 'root', children: [child] });
      const keys = new Set();
      state.toDoc().forEach((node) => keys.add(blockKey(node)));
      return { keys, source: body.slice(child.position.start.offset, child.position.end.offset) };
    });
}

// White space at the start and end of a textblock, which Markdown cannot keep, left out;
// a line break inside text is one, however it is written (Enter in the code of a CRLF file
// gives "\n" in the editor and "\r\n" in the file).
function trimmed(json) {
  if (json.type === 'text' && /\r/.test(json.text)) return { ...json, text: json.text.replace(/\r\n?/g, '\n') };
  if (!json.content) return json;
  const content = json.content.map(trimmed);
  const textblock = content.some((child) => child.type === 'text');
  if (textblock && json.type !== 'code_block') {
    const first = content[0];
    const last = content.at(-1);
    if (first.type === 'text') content[0] = { ...first, text: first.text.replace(/^\s+/, '') };
    if (last.type === 'text') content[content.length - 1] = { ...content.at(-1), text: content.at(-1).text.replace(/\s+$/, '') };
  }
  const kept = content.filter((child) => child.type !== 'text' || child.text);
  if (kept.length) return { ...json, content: kept };
  const { content: _, ...empty } = json;
  return empty;
}

// The document as compared: Markdown has no empty paragraph (the writer writes one as
// nothing, and the editor keeps one at the end to type into), so top-level empty paragraphs
// are left out; so is white space at the edges of textblocks, and a placeholder left once
// every chunk is parsed in (its chunk holds nothing to show: link definitions only).
function withoutTrailingParagraphs(json) {
  const content = (json.content ?? []).map(trimmed).filter((node) => !(node.type === 'paragraph' && !node.content) && node.type !== 'md_chunk');
  return { ...json, content };
}

// Where two node JSONs first differ, as a path of node types and fields (no indexes):
// what a class of fault has in common.
function differencePath(a, b) {
  if (JSON.stringify(a) === JSON.stringify(b)) return null;
  if (!a || !b) return a ? `${a.type} missing` : `${b.type} extra`;
  if (a.type !== b.type) return `${a.type} vs ${b.type}`;
  for (const field of ['text', 'attrs', 'marks']) {
    if (JSON.stringify(a[field]) === JSON.stringify(b[field])) continue;
    if (field !== 'attrs') return `${a.type}.${field}`;
    const keys = Object.keys({ ...a.attrs, ...b.attrs }).filter((k) => JSON.stringify(a.attrs?.[k]) !== JSON.stringify(b.attrs?.[k]));
    return `${a.type}.attrs.${keys.join(',')}`;
  }
  const x = a.content ?? [];
  const y = b.content ?? [];
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const inner = differencePath(x[i], y[i]);
    if (inner) return `${a.type}>${inner}`;
  }
  return a.type;
}

const textOf = (json) => json.text ?? (json.content ?? []).map(textOf).join(json.type === 'list_item' ? '' : ' ');

// Top-level blocks `at - 1` to `at + 2`, each as its type, its number of children and the
// start of its text.
function outline(blocks, at) {
  return blocks.slice(Math.max(0, at - 1), at + 3).map((json) => `${json.type}(${json.content?.length ?? 0}) ${JSON.stringify(textOf(json).slice(0, 50))}`);
}

// Differences the writer cannot help, named for what they are (the test run leaves them
// out, see edit-fuzz.test.js):
// - two parts of a list cut into chunks, which the editor shows as lists side by side and
//   the file holds as one list, once an edit or its undo made them new nodes;
// - a footnote reference whose definition the user deleted: the editor keeps showing it as
//   a reference, the file can only hold its text;
// - a web or mail address that the editor shows as plain text: it is written as typed, and
//   Markdown reads a bare address as a link of itself.
function knownLimit(a, b, i) {
  const isList = (json) => /_list$/.test(json?.type ?? '');
  const items = (json) => json?.content?.length ?? 0;
  if (isList(a[i]) && a[i + 1]?.type === a[i].type && b[i]?.type === a[i].type && items(b[i]) === items(a[i]) + items(a[i + 1])) {
    return 'list parts shown side by side';
  }
  const labels = (json, type, found = new Set()) => {
    if (json?.type === type) found.add(json.attrs?.label);
    for (const child of json?.content ?? []) labels(child, type, found);
    return found;
  };
  const defined = new Set(a.flatMap((block) => [...labels(block, 'footnote_definition')]));
  if ([...labels(a[i], 'footnote_reference')].some((label) => !defined.has(label))) return 'footnote reference without its definition';
  if (a[i] && b[i] && JSON.stringify(withoutAddressLinks([a[i]])) === JSON.stringify(withoutAddressLinks([b[i]]))) return 'address shown as text reads as a link';
  return null;
}

// The first top-level block where two document JSONs differ, shown compactly.
export function firstDifference(shownDoc, savedDoc) {
  const a = withoutTrailingParagraphs(shownDoc).content;
  const b = withoutTrailingParagraphs(savedDoc).content;
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = JSON.stringify(a[i] ?? null);
    const y = JSON.stringify(b[i] ?? null);
    // An empty paragraph the editor shows and the file has none of.
    const path = a[i]?.type === 'paragraph' && !a[i].content ? 'empty paragraph' : knownLimit(a, b, i) ?? differencePath(a[i], b[i]);
    if (x !== y) return { block: i, path, editor: outline(a, i), file: outline(b, i), editorBlock: x?.slice(0, 300), fileBlock: y?.slice(0, 300) };
  }
  return null;
}

// A list's source with its top-level markers swapped as the writer swaps them ("-" and "*",
// "+" to "-", "." and ")"); none for a text that is no list.
function otherMarkerForms(source) {
  const first = /^([ \t]*)(?:([-*+])|\d{1,9}([.)]))[ \t]/.exec(source);
  if (!first) return [];
  const indent = first[1];
  const marker = first[2] ?? first[3];
  const other = { '-': '*', '*': '-', '+': '-', '.': ')', ')': '.' }[marker];
  // The block's text starts at its first marker, so the other items may stand one space
  // further in and still be top-level items (a nested one is at least two further in).
  const lead = indent ? indent : '[ ]?';
  const pattern = first[2] ? new RegExp(`^(${lead})\\${marker}(?=[ \\t])`, 'gm') : new RegExp(`^(${lead}\\d{1,9})\\${marker}(?=[ \\t])`, 'gm');
  return [source.replace(pattern, `$1${other}`)];
}

// The problems of untouched blocks: each of `pristine` (top-level nodes the parse made, in
// the editor's order) whose source text is not in `saved`, in that order.
export function untouchedProblems(pristine, blocks, saved) {
  const problems = [];
  let cursor = 0;
  for (const node of pristine) {
    if (node.type.name === 'front_matter' || !node.textContent.trim()) continue;
    // The source blocks that parse to this node.
    const key = blockKey(node);
    const candidates = blocks.filter((block) => block.keys.has(key));
    let found = null;
    for (const { source } of candidates) {
      // A list that comes to stand beside a list of its marker is written with the other
      // marker, so the two stay two lists: that is the only change it may have.
      for (const form of [source, ...otherMarkerForms(source)]) {
        const at = saved.indexOf(form, cursor);
        if (at !== -1 && (!found || at < found.at)) found = { at, source: form };
      }
    }
    if (candidates.length && !found) {
      problems.push({ check: 'untouched', detail: { block: node.type.name, text: node.textContent.slice(0, 120), sources: candidates.slice(0, 3).map((c) => c.source.slice(0, 200)) } });
      break;
    }
    if (found) cursor = found.at + found.source.length;
  }
  return problems;
}

// The document's JSON with the parts of a list the chunks cut (a list that ends one parsed
// chunk, and one of its type that begins the next) joined into one list again: they show as
// one list, and only the whole file's parse is one.
export function joinCutLists(doc, lazy) {
  const starts = new Map();
  const ends = new Map();
  for (const [index, at] of lazy.layout(doc)) {
    if (at.placeholder) continue;
    starts.set(at.from, index);
    ends.set(at.to, index);
  }
  const content = [];
  let previous = null;
  doc.forEach((node, offset) => {
    const json = node.toJSON();
    // Parts of one list show alike: a part shown otherwise (tight in a loose list) stays apart.
    const attrs = (list) => JSON.stringify({ ...list.attrs, order: undefined });
    const alike = previous && previous.node.type === node.type && attrs(previous.node) === attrs(node);
    const cut = alike && /list/.test(node.type.name) && ends.has(offset) && starts.get(offset) === ends.get(offset) + 1;
    if (cut) content.at(-1).content.push(...json.content);
    else content.push(json);
    previous = { node };
  });
  return { ...doc.toJSON(), content };
}
