// Raw HTML in a document (`<details>`, `<img width=...>`, `<!-- comments -->`) is kept by the
// editor as it was written, and shown as what it is, source text in the code face and a
// muted colour (the page's stylesheet), so that it is not taken for prose. The editor holds
// it as one unit; a double click on it, or Enter while it is selected, opens its text in a
// field to change it, and leaving the field (or Ctrl+Enter) puts the change in. Escape
// leaves it as it was.

import { htmlSchema } from '@milkdown/kit/preset/commonmark';
import { NodeSelection, Plugin, PluginKey, TextSelection } from '@milkdown/kit/prose/state';
import { canSplit, Mapping } from '@milkdown/kit/prose/transform';
import { $prose, $view } from '@milkdown/kit/utils';
import { carriedRanges, widened } from './changed-ranges.js';

export const RAW_HTML = 'html';

// Each view's element and what opens its field.
const editors = new WeakMap();

function textOf(node) {
  return typeof node.attrs.value === 'string' ? node.attrs.value : '';
}

export function rawHtmlView(node, view, getPos) {
  let current = node;
  const dom = document.createElement('span');
  dom.className = 'raw-html';
  dom.dataset.type = 'html';
  dom.textContent = textOf(node);
  let field = null;

  // Alone in its paragraph it is a block of HTML, shown on lines of its own.
  function markBlock() {
    const pos = getPos();
    if (pos == null || pos > view.state.doc.content.size) return;
    dom.classList.toggle('raw-html-block', view.state.doc.resolve(pos).parent.childCount === 1);
  }

  function finish(keep) {
    if (!field) return;
    const { value } = field;
    const closing = field;
    field = null; // a blur on removal finds the field closed
    closing.remove();
    dom.textContent = textOf(current);
    dom.classList.remove('editing');
    const pos = getPos();
    if (keep && pos != null && value !== textOf(current) && view.editable) {
      view.dispatch(view.state.tr.setNodeMarkup(pos, null, { ...current.attrs, value }));
    }
    view.focus();
  }

  function edit() {
    if (field || !view.editable) return;
    field = document.createElement('textarea');
    field.className = 'raw-html-field';
    field.value = textOf(current);
    field.spellcheck = false;
    field.rows = Math.max(1, field.value.split('\n').length);
    field.addEventListener('blur', () => finish(true));
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        finish(false);
      } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        finish(true);
      }
      event.stopPropagation();
    });
    dom.classList.add('editing');
    dom.replaceChildren(field);
    field.focus();
  }

  dom.addEventListener('dblclick', (event) => {
    event.preventDefault();
    edit();
  });
  editors.set(dom, edit);
  markBlock();

  return {
    dom,
    edit,
    update(updated) {
      if (updated.type !== current.type) return false;
      current = updated;
      if (!field) dom.textContent = textOf(updated);
      markBlock();
      return true;
    },
    selectNode() {
      dom.classList.add('ProseMirror-selectednode');
    },
    deselectNode() {
      dom.classList.remove('ProseMirror-selectednode');
    },
    // The field's own keys and clicks stay the field's.
    stopEvent: (event) => event.target === field,
    ignoreMutation: () => true,
  };
}

// Enter on a selected piece of raw HTML opens its field.
const rawHtmlKeys = $prose(
  () =>
    new Plugin({
      key: new PluginKey('veltrin-raw-html-keys'),
      props: {
        handleKeyDown(view, event) {
          const { selection } = view.state;
          if (event.key !== 'Enter' || !(selection instanceof NodeSelection) || selection.node.type.name !== RAW_HTML) return false;
          const edit = editors.get(view.nodeDOM(selection.from));
          if (!edit) return false;
          event.preventDefault();
          edit();
          return true;
        },
      },
    }),
);

// Whether HTML runs on to an end marker it does not hold (a comment never closed at the end
// of a file): what is written after it is part of it, whatever paragraph the editor gives it
// (the writer closes it before a block that follows).
export function htmlLeftOpen(value) {
  const text = typeof value === 'string' ? value : '';
  const ends = [[/^\s*<!--/, '-->'], [/^\s*<\?/, '?>'], [/^\s*<!\[CDATA\[/, ']]>'], [/^\s*<(script|pre|style|textarea)(?:\s|>|$)/i, null]];
  for (const [start, end] of ends) {
    const match = start.exec(text);
    if (!match) continue;
    return !text.slice(match[0].length).toLowerCase().includes(end ?? `</${match[1].toLowerCase()}>`);
  }
  return false;
}

// The paragraphs, in `doc` after `trs`, where a piece of raw HTML that was alone in its
// paragraph before them (a block of HTML, shown on lines of its own) now has text or other
// inline content beside it: the positions of those pieces of HTML, last first.
function htmlBlocksJoined(trs, oldDoc, doc) {
  const mapping = new Mapping();
  let ranges = [];
  for (const tr of trs) {
    mapping.appendMapping(tr.mapping);
    ranges = carriedRanges(ranges, tr);
  }
  const inverse = mapping.invert();
  const found = new Map();
  for (const [from, to] of widened(ranges, doc)) {
    doc.nodesBetween(from, to, (node, pos, parent) => {
      if (node.type.name !== RAW_HTML) return !node.isInline;
      if (parent.childCount < 2 || found.has(pos) || htmlLeftOpen(node.attrs.value)) return false;
      const oldPos = inverse.map(pos, 1);
      const was = oldPos < oldDoc.content.size ? oldDoc.nodeAt(oldPos) : null;
      if (was === node && oldDoc.resolve(oldPos).parent.childCount === 1) found.set(pos, true);
      return false;
    });
  }
  return [...found.keys()].sort((a, b) => b - a);
}

// A block of HTML stays a block: text typed or pasted right before or after it, or a
// paragraph joined to it, goes into a paragraph of its own above or below it, as the view
// shows it. (Markdown has no paragraph that starts with a block of HTML, and text before
// it on its line makes it inline HTML of that text: the file would read back otherwise.)
const htmlBlocksStayBlocks = $prose(
  () =>
    new Plugin({
      key: new PluginKey('veltrin-raw-html-blocks'),
      appendTransaction(trs, oldState, newState) {
        if (!trs.some((tr) => tr.docChanged)) return null;
        const joined = htmlBlocksJoined(trs, oldState.doc, newState.doc);
        if (joined.length === 0) return null;
        const tr = newState.tr;
        for (const pos of joined) {
          const $pos = tr.doc.resolve(pos);
          const paragraph = $pos.parent;
          const node = tr.doc.nodeAt(pos);
          if (!node || node.type.name !== RAW_HTML || paragraph.childCount < 2 || paragraph.type.name !== 'paragraph') continue;
          // (In a table's cell HTML is inline, whatever it holds.)
          if ($pos.node(-1).type.spec.tableRole) continue;
          const after = pos + node.nodeSize;
          if ($pos.parentOffset + node.nodeSize < paragraph.content.size && canSplit(tr.doc, after)) tr.split(after);
          if ($pos.parentOffset > 0 && canSplit(tr.doc, pos)) tr.split(pos);
        }
        if (!tr.docChanged) return null;
        // The caret stays in the text typed before the HTML, not at the start of the HTML's
        // paragraph (where the next key would bring the same split again).
        const { selection } = newState;
        if (selection instanceof TextSelection) tr.setSelection(TextSelection.create(tr.doc, tr.mapping.map(selection.anchor, -1), tr.mapping.map(selection.head, -1)));
        return tr;
      },
    }),
);

// Shows the raw HTML of `crepe` (not created yet) with this view; returns `crepe`.
export function useRawHtmlView(crepe) {
  crepe.editor.use([$view(htmlSchema.node, () => rawHtmlView), rawHtmlKeys, htmlBlocksStayBlocks]);
  return crepe;
}
