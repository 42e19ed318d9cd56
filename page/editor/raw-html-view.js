// Raw HTML in a document (`<p align="center"><img ...></p>`, `<details>`, `<kbd>`,
// `<!-- comments -->`) is kept by the editor as it was written, and shown rendered, as the
// sites that show READMEs show it, through the fixed list of elements and attributes of
// html-render.js. A comment shows as a small muted marker, and a block that renders as
// nothing (a lone `</div>`) as its source, small and muted, so that it can still be found
// and changed; an inline piece that renders as nothing is left out. Inline tags that open
// and close around text in a paragraph (`<kbd>Ctrl</kbd>`, `<sub>`, `<a href>`) are hidden
// and their element is given to the text between them (html-pairs.js). Markdown between `<div align="center">` and `</div>` blocks is centred
// (html-alignment.js).
//
// The editor holds each piece as one unit. A click on a rendered block (a paragraph holding
// only HTML), an arrow key that moves into one, Enter while a piece is selected or a double
// click on an inline piece opens its source in a code field; leaving the field (a click
// elsewhere, an arrow key past its first or last line, Ctrl+Enter) puts the change in and
// renders it again. Escape leaves it as it was. A click on a disclosure's summary opens or
// closes it; Ctrl+click on a link follows it (link-actions.js).

import { prosePluginsCtx } from '@milkdown/kit/core';
import { htmlSchema } from '@milkdown/kit/preset/commonmark';
import { NodeSelection, Plugin, PluginKey, Selection, TextSelection } from '@milkdown/kit/prose/state';
import { canSplit, Mapping } from '@milkdown/kit/prose/transform';
import { $prose, $view } from '@milkdown/kit/utils';
import { carriedRanges, widened } from './changed-ranges.js';
import { isComment, loneTag, renderHtml, showsSomething } from './html-render.js';
import { htmlPairs } from './html-pairs.js';
import { htmlAlignment } from './html-alignment.js';
import { isFollowClick } from './link-actions.js';
import { typedHtmlBlockPlugin } from './typed-html-block.js';
import { EARLY_POSITIONS, forgetRender, renderSoon } from './render-soon.js';

export const RAW_HTML = 'html';

// Each view's element and what opens its field.
const editors = new WeakMap();

function textOf(node) {
  return typeof node.attrs.value === 'string' ? node.attrs.value : '';
}

// Whether the paragraph-like `node` holds nothing but one piece of HTML.
export function isHtmlBlock(node) {
  return node.isTextblock && node.childCount === 1 && node.firstChild.type.name === RAW_HTML;
}

// Fills `dom` with what the HTML `source` shows, as a block or inline: a comment and a lone
// tag at once, anything else (a sanitiser's parse) soon (render-soon.js), showing its source
// meanwhile, unless `now`; `early`: it is near the document's top.
function renderInto(dom, source, block, documentPath, now = false, early = false) {
  dom.className = block ? 'raw-html raw-html-block' : 'raw-html';
  dom.removeAttribute('title');
  if (isComment(source)) {
    dom.classList.add('raw-html-comment');
    dom.title = source.trim();
    dom.textContent = '<!-- -->';
    return;
  }
  if (!block && loneTag(source)) {
    // An inline opening or closing tag: its element is given to the text it holds.
    dom.classList.add('raw-html-tag');
    dom.title = source;
    dom.replaceChildren();
    return;
  }
  if (!now) {
    dom.classList.add('raw-html-source', 'raw-html-waiting');
    dom.textContent = source.trim();
    renderSoon(dom, () => renderInto(dom, source, block, documentPath, true), { early });
    return;
  }
  const fragment = renderHtml(source, documentPath, dom.ownerDocument);
  if (!block && !showsSomething(fragment)) {
    // Inline, what shows nothing (a `<source>` of a picture whose tags are pieces of their
    // own) is left out, as a web page leaves it out.
    dom.classList.add('raw-html-tag');
    dom.title = source;
    dom.replaceChildren();
    return;
  }
  if (!showsSomething(fragment)) {
    dom.classList.add('raw-html-source');
    dom.textContent = source.trim();
    return;
  }
  dom.classList.add('raw-html-rendered');
  dom.replaceChildren(fragment);
}

export function rawHtmlView(node, view, getPos, documentPath = null) {
  let current = node;
  const dom = document.createElement('span');
  dom.dataset.type = 'html';
  let field = null;
  let block = false;

  function isBlockNow() {
    const pos = getPos();
    if (pos == null || pos > view.state.doc.content.size) return block;
    return view.state.doc.resolve(pos).parent.childCount === 1;
  }

  // `now`: at once (after an edit), not soon.
  function render(now = false) {
    block = isBlockNow();
    forgetRender(dom);
    const pos = getPos();
    renderInto(dom, textOf(current), block, documentPath, now, pos != null && pos < EARLY_POSITIONS);
  }

  // Closes the field; `keep`: whether its text is put in; `leave` (-1 or 1): the caret goes
  // to the text before or after the piece.
  function finish(keep, leave = 0) {
    if (!field) return;
    const { value } = field;
    const closing = field;
    field = null; // a blur on removal finds the field closed
    closing.remove();
    render(true);
    const pos = getPos();
    if (pos == null) return;
    let tr = view.state.tr;
    if (keep && value !== textOf(current) && view.editable) tr = tr.setNodeMarkup(pos, null, { ...current.attrs, value });
    if (leave) {
      const $pos = tr.doc.resolve(pos);
      const edge = block ? (leave < 0 ? $pos.before() : $pos.after()) : leave < 0 ? pos : pos + current.nodeSize;
      tr.setSelection(Selection.near(tr.doc.resolve(edge), leave));
    }
    if (tr.docChanged || leave) view.dispatch(tr.scrollIntoView());
    view.focus();
  }

  // Opens the field, with the caret at the `caret` end of the source ("start" or "end").
  function edit(caret = 'end') {
    if (field || !view.editable) return;
    // A render still to come would put the rendered piece over the field.
    forgetRender(dom);
    field = document.createElement('textarea');
    field.className = 'raw-html-field';
    field.value = textOf(current);
    field.spellcheck = false;
    field.rows = Math.max(1, field.value.split('\n').length);
    field.addEventListener('blur', () => finish(true));
    field.addEventListener('keydown', (event) => {
      const { selectionStart, selectionEnd, value } = field;
      const collapsed = selectionStart === selectionEnd;
      if (event.key === 'Escape') {
        event.preventDefault();
        finish(false);
      } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        finish(true);
      } else if (event.key === 'ArrowUp' && collapsed && !value.slice(0, selectionStart).includes('\n')) {
        event.preventDefault();
        finish(true, -1);
      } else if (event.key === 'ArrowDown' && collapsed && !value.slice(selectionEnd).includes('\n')) {
        event.preventDefault();
        finish(true, 1);
      }
      event.stopPropagation();
    });
    dom.classList.add('editing');
    dom.replaceChildren(field);
    field.focus();
    const at = caret === 'start' ? 0 : field.value.length;
    field.setSelectionRange(at, at);
  }

  const inSummary = (event) => event.target instanceof Element && event.target.closest('summary') !== null;

  dom.addEventListener('click', (event) => {
    if (field || isFollowClick(event)) return;
    // A link in rendered HTML is not a place to go on a plain click.
    if (event.target instanceof Element && event.target.closest('a')) event.preventDefault();
    if (block && !inSummary(event)) edit();
  });
  dom.addEventListener('dblclick', (event) => {
    if (field || block) return;
    event.preventDefault();
    edit();
  });
  editors.set(dom, edit);
  render();

  return {
    dom,
    edit,
    update(updated) {
      if (updated.type !== current.type) return false;
      const changed = textOf(updated) !== textOf(current);
      current = updated;
      if (!field && (changed || isBlockNow() !== block)) render(changed);
      return true;
    },
    destroy() {
      forgetRender(dom);
    },
    selectNode() {
      dom.classList.add('ProseMirror-selectednode');
    },
    deselectNode() {
      dom.classList.remove('ProseMirror-selectednode');
    },
    // The field's own keys and clicks stay the field's; a disclosure's summary opens and
    // closes it as it does on a web page.
    stopEvent: (event) => (field !== null && field.contains(event.target)) || (/^(?:mouse|click)/.test(event.type) && inSummary(event)),
    ignoreMutation: () => true,
  };
}

// The piece of HTML holding a block of its own next to the caret's text block, in the
// direction of `dir` (-1 up, 1 down), as its position; null when the next block is not one.
function htmlBlockBeside(state, dir) {
  const { $from } = state.selection;
  if ($from.depth < 1) return null;
  const edge = dir < 0 ? $from.before() : $from.after();
  const $edge = state.doc.resolve(edge);
  const next = dir < 0 ? $edge.nodeBefore : $edge.nodeAfter;
  if (!next || !isHtmlBlock(next)) return null;
  return dir < 0 ? edge - next.nodeSize + 1 : edge + 1;
}

const ARROWS = { ArrowUp: ['up', -1], ArrowLeft: ['left', -1], ArrowDown: ['down', 1], ArrowRight: ['right', 1] };

// Enter on a selected piece of raw HTML opens its field, and so does an arrow key that
// leaves a text block towards a block of HTML.
function rawHtmlKeys() {
  return new Plugin({
    key: new PluginKey('veltrin-raw-html-keys'),
    props: {
      handleKeyDown(view, event) {
        const { selection } = view.state;
        if (event.key === 'Enter' && selection instanceof NodeSelection && selection.node.type.name === RAW_HTML) {
          const edit = editors.get(view.nodeDOM(selection.from));
          if (!edit) return false;
          event.preventDefault();
          edit();
          return true;
        }
        const arrow = ARROWS[event.key];
        if (!arrow || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey || !selection.empty) return false;
        const [direction, dir] = arrow;
        // The cheap look at the next block first; whether the caret leaves its block is a
        // measurement.
        const pos = htmlBlockBeside(view.state, dir);
        const edit = pos == null ? null : editors.get(view.nodeDOM(pos));
        if (!edit || !view.endOfTextblock(direction)) return false;
        event.preventDefault();
        edit(dir < 0 ? 'end' : 'start');
        return true;
      },
    },
  });
}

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

// Shows the raw HTML of `crepe` (not created yet) with this view, its images read against
// `documentPath` (null: untitled), and makes a typed HTML block line one (typed-html-block.js);
// returns `crepe`. The keys come before the editor's own (its Enter splits the paragraph).
export function useRawHtmlView(crepe, { documentPath = null } = {}) {
  crepe.editor.use([$view(htmlSchema.node, () => (node, view, getPos) => rawHtmlView(node, view, getPos, documentPath)), htmlPairs, htmlAlignment, htmlBlocksStayBlocks]);
  crepe.editor.config((ctx) => ctx.update(prosePluginsCtx, (plugins) => [rawHtmlKeys(), typedHtmlBlockPlugin(), ...plugins]));
  return crepe;
}
