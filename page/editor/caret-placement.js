// Where the caret goes when the page gives the editor the keyboard: the start of a document
// just shown, the end of the text for a click below it, or where it was for the same file read
// again. Always into text, never onto a block such as an image or front matter, which a key
// typed next would replace.

import { Selection, TextSelection } from '@milkdown/kit/prose/state';

// The first (or, with `end`, the last) place in the document where text can be typed; null
// when there is none.
export function textPlace(doc, end = false) {
  return end ? Selection.findFrom(doc.resolve(doc.content.size), -1, true) : Selection.findFrom(doc.resolve(0), 1, true);
}

// The caret now: whether the editor has the keyboard, and where the caret is.
export function caretState(view) {
  if (!view || view.isDestroyed) return { focused: false, position: 0 };
  return { focused: view.hasFocus(), position: view.state.selection.from };
}

// Puts the caret at `where` ('start', 'end', or a position, taken to the nearest text) and
// gives the editor the keyboard. Answers whether the editor has it.
export function placeCaret(view, where = 'start') {
  if (!view || view.isDestroyed) return false;
  const { state } = view;
  let selection = null;
  if (typeof where === 'number') {
    const at = Math.max(0, Math.min(where, state.doc.content.size));
    const near = Selection.near(state.doc.resolve(at));
    selection = near instanceof TextSelection ? near : textPlace(state.doc);
  } else {
    selection = textPlace(state.doc, where === 'end');
  }
  if (selection && !selection.eq(state.selection)) {
    const tr = state.tr.setSelection(selection).setMeta('addToHistory', false);
    view.dispatch(where === 'end' ? tr.scrollIntoView() : tr);
  }
  view.focus();
  return true;
}

// A press of the main button in the editor's area below the document's last block puts the
// caret at the end of its text, as in every editor (the area is the editor's host element,
// which scrolls; the document's own element ends with its last block).
export function caretOnClickBelow(host, currentView) {
  host.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const view = currentView();
    if (!view || view.isDestroyed) return;
    // The host itself or a wrapper around the document, not a widget laid over it.
    if (!(event.target instanceof Node) || !event.target.contains(view.dom) || event.target === view.dom) return;
    const bottom = view.dom.getBoundingClientRect().bottom;
    if (event.clientY < bottom) return;
    event.preventDefault();
    placeCaret(view, 'end');
  });
}
