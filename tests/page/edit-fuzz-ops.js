// The edit fuzzer's operations: made at random from a seed, stated in relative terms (the
// k-th textblock modulo their count, a fraction of its length) so that an operation still
// applies to a document that shrank, and applied to the real editor as a user's action: a
// dispatched transaction, or the editor's own key, text input and paste handling (a paste
// brings its clipboard data, as the window's does, so the editor's clipboard handling
// reads pasted text as Markdown).

import { joinBackward, splitBlock, toggleMark } from '@milkdown/kit/prose/commands';
import { redo, undo } from '@milkdown/kit/prose/history';
import { TextSelection } from '@milkdown/kit/prose/state';

// A small random generator (mulberry32): the same seed gives the same sequence.
export function createRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  return { next, int, pick, fraction: () => Math.round(next() * 1000) / 1000 };
}

const TYPED = ['x', 'word', ' new words ', 'Edited', ' and *star*', ' a_b ', '[x]', ' `tick` ', '#', '1. ', '- ', '\\', '<b>', ' ** ', 'ü', ' [ref][] '];
const PASTED = [
  'Pasted *emphasis* and **strong**.',
  'A [reference][one] and [inline](https://example.com).',
  '- pasted item\n- another',
  '# Pasted heading\n\nAnd a paragraph.',
  '| a | b |\n| - | - |\n| 1 | 2 |',
  '```\npasted code\n```',
  '[one]: https://example.com/pasted',
  'plain words',
  '| Name | Value |\n|------|-------|\n| a    | b     |',
  '| Left | Centre | Right |\n| :--- | :----: | ----: |\n| l | c | r |',
  '<!-- a pasted comment -->\n\nA paragraph after it.',
  '\\[^2]: not a footnote, pasted',
  '- an item with a table\n\n  | x | y |\n  | - | - |\n  | 1 | 2 |',
];
const MOVES = ['top', 'end', 'before rule', 'between lists', 'anywhere'];
const OPERATIONS = ['type', 'type', 'type', 'new paragraph', 'delete', 'delete', 'split', 'join', 'move', 'move', 'delete block', 'mark', 'mark', 'paste slice', 'paste text', 'paste text', 'undo', 'redo', 'swap', 'swap'];
// The operations of a case that only adds: typing, and marks (on plain text they only add
// their delimiters).
export const ADDING = ['type', 'type', 'new paragraph', 'mark'];

// One random operation (of `kinds`, all by default).
export function randomOperation(random, kinds = OPERATIONS) {
  const { int, pick, fraction } = random;
  const k = int(1000);
  // A place in a textblock: often one of its ends (next to an image or a block of HTML
  // there, where a line starts).
  const place = () => (random.next() < 0.25 ? int(2) : fraction());
  switch (pick(kinds)) {
    case 'type':
      return { op: 'type', k, at: place(), text: pick(TYPED) };
    case 'new paragraph':
      // The block handle's new paragraph (or Enter at a block's edge), typed into.
      return { op: 'new paragraph', k, where: pick(['above', 'below']), text: pick(TYPED.filter((text) => text.trim().length > 1)) };
    case 'delete':
      return { op: 'delete', k, at: fraction(), span: pick([0, 0, 0, 1, 2]), to: fraction() };
    case 'split':
      return { op: 'split', k, at: fraction() };
    case 'join':
      return { op: 'join', k };
    case 'move':
      return { op: 'move', k, to: pick(MOVES), j: int(1000) };
    case 'delete block':
      return { op: 'delete block', k };
    case 'mark':
      // A span, or the word at a place (as a double click selects it).
      return { op: 'mark', k, at: fraction(), to: fraction(), mark: pick(['strong', 'emphasis']), ...(random.next() < 0.5 ? { word: true } : {}) };
    case 'paste slice':
      return { op: 'paste slice', k, at: fraction(), span: pick([0, 0, 1, 2]), to: fraction(), j: int(1000), into: fraction() };
    case 'paste text':
      return { op: 'paste text', j: int(1000), into: fraction(), text: pick(PASTED) };
    case 'undo':
      return { op: 'undo' };
    case 'redo':
      return { op: 'redo' };
    default:
      return { op: 'swap', expand: [fraction(), fraction()].slice(0, 1 + int(2)), collapse: [fraction(), fraction()].slice(0, int(3)) };
  }
}

// Textblocks of the document outside placeholders, as { node, pos }.
function textblocks(doc) {
  const found = [];
  doc.descendants((node, pos) => {
    if (node.isTextblock) {
      found.push({ node, pos });
      return false;
    }
    return !node.isAtom;
  });
  return found;
}

// The position `at` (a fraction) of the way through the k-th textblock's content.
function inTextblock(doc, k, at) {
  const blocks = textblocks(doc);
  if (blocks.length === 0) return null;
  const { node, pos } = blocks[k % blocks.length];
  return pos + 1 + Math.round(at * node.content.size);
}

// Top-level blocks the user can pick up (placeholders are not), as { node, pos, index }.
function topBlocks(doc) {
  const found = [];
  doc.forEach((node, pos, index) => {
    if (node.type.name !== 'md_chunk') found.push({ node, pos, index });
  });
  return found;
}

// Where a block moved to `to` lands, as a position in `doc` (before the move).
function moveTarget(doc, to, j, moved) {
  const positions = [];
  doc.forEach((node, pos) => positions.push({ node, pos, end: pos + node.nodeSize }));
  const skip = ({ node }) => node !== moved;
  const isList = (node) => /list/.test(node.type.name);
  if (to === 'top') return doc.firstChild?.type.name === 'front_matter' ? positions[0].end : 0;
  if (to === 'end') return doc.content.size;
  if (to === 'before rule') {
    const rules = positions.filter((p) => skip(p) && p.node.type.name === 'hr');
    if (rules.length) return rules[j % rules.length].pos;
  }
  if (to === 'between lists') {
    const after = positions.filter((p, i) => skip(p) && isList(p.node) && positions[i + 1] && isList(positions[i + 1].node));
    if (after.length) return after[j % after.length].end;
    const lists = positions.filter((p) => skip(p) && isList(p.node));
    if (lists.length) return lists[j % lists.length].end;
  }
  const any = positions.filter(skip);
  return any.length ? any[j % any.length].pos : 0;
}

// The word around position `at` of a textblock at `pos` (its text, or its whole content
// when it has no word there), as [from, to].
function wordAt(node, pos, at) {
  const text = node.textBetween(0, node.content.size, '\n', '\ufffc');
  let from = Math.min(Math.round(at * text.length), Math.max(0, text.length - 1));
  let to = from;
  while (from > 0 && /\w/.test(text[from - 1])) from--;
  while (to < text.length && /\w/.test(text[to])) to++;
  return to > from ? [pos + 1 + from, pos + 1 + to] : [pos + 1, pos + 1 + node.content.size];
}

// Types `text` at the selection one key at a time, through the editor's input rules.
function typeText(view, text) {
  for (const char of text) {
    const { from, to } = view.state.selection;
    const insert = () => view.state.tr.insertText(char, from, to);
    if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, char, insert))) view.dispatch(insert());
  }
}

// A paste event with its clipboard data, as the window gives one.
function pasteEvent(data) {
  const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: (type) => data[type] ?? '', types: Object.keys(data), files: [], items: [] } });
  return event;
}

function key(view, name) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  return view.someProp('handleKeyDown', (handle) => handle(view, event)) ?? false;
}

function select(view, from, to = from) {
  const doc = view.state.doc;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(doc, from, to)));
}

// Applies `operation` to the editor in `view` (`lazy` is its lazy document). Answers whether
// it changed anything that counts (false: it did not apply to this document); 'added' for
// a mark put on plain text.
export function applyOperation(view, lazy, operation) {
  const { state } = view;
  const doc = state.doc;
  const before = doc;
  switch (operation.op) {
    case 'type': {
      const at = inTextblock(doc, operation.k, operation.at);
      if (at === null) return false;
      select(view, at);
      typeText(view, operation.text);
      break;
    }
    case 'new paragraph': {
      const blocks = topBlocks(doc);
      if (blocks.length === 0) return false;
      const { node, pos } = blocks[operation.k % blocks.length];
      if (node.type.name === 'front_matter' && operation.where === 'above') return false;
      const at = operation.where === 'above' ? pos : pos + node.nodeSize;
      const tr = state.tr.insert(at, state.schema.nodes.paragraph.create());
      view.dispatch(tr.setSelection(TextSelection.create(tr.doc, at + 1)));
      typeText(view, operation.text);
      break;
    }
    case 'delete':
    case 'paste slice': {
      const from = inTextblock(doc, operation.k, operation.at);
      if (from === null) return false;
      let to = inTextblock(doc, operation.k + operation.span, operation.to);
      const [a, b] = from <= to ? [from, to] : [to, from];
      if (operation.op === 'delete') {
        if (a === b) return false;
        view.dispatch(state.tr.setSelection(TextSelection.create(doc, a, b)).deleteSelection());
        break;
      }
      // Copied and pasted as the clipboard does it: the slice as HTML (placeholders as the
      // blocks they stand for), pasted through the editor's paste handling.
      const serializer = view.someProp('clipboardSerializer');
      const html = document.createElement('div');
      html.append(serializer.serializeFragment(doc.slice(a, b).content));
      const into = inTextblock(doc, operation.j, operation.into);
      select(view, into);
      view.pasteHTML(html.innerHTML, pasteEvent({ 'text/html': html.innerHTML, 'text/plain': html.textContent }));
      break;
    }
    case 'paste text': {
      const into = inTextblock(doc, operation.j, operation.into);
      if (into === null) return false;
      select(view, into);
      view.pasteText(operation.text, pasteEvent({ 'text/plain': operation.text }));
      break;
    }
    case 'split': {
      const at = inTextblock(doc, operation.k, operation.at);
      if (at === null) return false;
      select(view, at);
      if (!key(view, 'Enter')) splitBlock(view.state, view.dispatch);
      break;
    }
    case 'join': {
      const blocks = textblocks(doc);
      if (blocks.length < 2) return false;
      const { pos } = blocks[1 + (operation.k % (blocks.length - 1))];
      select(view, pos + 1);
      if (!key(view, 'Backspace')) joinBackward(view.state, view.dispatch);
      break;
    }
    case 'move': {
      // The block handle's move: the very same node deleted and put in elsewhere.
      const blocks = topBlocks(doc);
      if (blocks.length < 2) return false;
      const { node, pos } = blocks[operation.k % blocks.length];
      const target = moveTarget(doc, operation.to, operation.j, node);
      if (target >= pos && target <= pos + node.nodeSize) return false;
      const tr = state.tr.delete(pos, pos + node.nodeSize);
      tr.insert(tr.mapping.map(target), node);
      view.dispatch(tr);
      break;
    }
    case 'delete block': {
      const blocks = topBlocks(doc);
      if (blocks.length < 2) return false;
      const { node, pos } = blocks[operation.k % blocks.length];
      view.dispatch(state.tr.delete(pos, pos + node.nodeSize));
      break;
    }
    case 'mark': {
      const blocks = textblocks(doc).filter(({ node }) => node.type.spec.marks !== '' && node.textContent);
      if (blocks.length === 0) return false;
      const { node, pos } = blocks[operation.k % blocks.length];
      const [a, b] = operation.word ? wordAt(node, pos, operation.at) : [operation.at, operation.to].sort((x, y) => x - y).map((f) => pos + 1 + Math.round(f * node.content.size));
      if (a === b) return false;
      // A mark put on text that had none (and holds no inline node): the file can only
      // gain the mark's delimiters, as it gains typed text.
      let plain = true;
      doc.nodesBetween(a, b, (child) => {
        if (child.isInline && (!child.isText || child.marks.length)) plain = false;
      });
      select(view, a, b);
      toggleMark(view.state.schema.marks[operation.mark])(view.state, view.dispatch);
      if (plain && view.state.doc !== before) return 'added';
      break;
    }
    case 'undo':
      undo(state, view.dispatch);
      break;
    case 'redo':
      redo(state, view.dispatch);
      break;
    case 'swap': {
      const count = lazy.chunks.length;
      const indexes = (fractions) => fractions.map((f) => Math.min(count - 1, Math.floor(f * count)));
      const collapse = [...new Set(indexes(operation.collapse))];
      const expand = [...new Set(indexes(operation.expand))].filter((i) => !collapse.includes(i));
      return lazy.swap(view, { expand, collapse });
    }
    default:
      throw new Error(`no such operation: ${operation.op}`);
  }
  return view.state.doc !== before;
}
