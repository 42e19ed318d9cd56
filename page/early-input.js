// Hands the keys and clicks that came before the editor was ready (kept by the page's first
// script, in index.html) to the editor once it is: a click puts the caret where it was
// made, and the keys are typed from there, in order, as if the editor had had them.

import { TextSelection } from '@milkdown/kit/prose/state';

// Keys that are not text, given to the editor's key handling as they were pressed.
const EDITING_KEYS = new Set(['Enter', 'Backspace', 'Delete', 'Tab']);

// `view` is the editor's view; `early` the kept input (the page's `veltrinEarlyInput`).
// Answers how many events were handed over.
export function replayEarlyInput(view, early = globalThis.veltrinEarlyInput) {
  if (!early || early.done || !view) return 0;
  early.done = true;
  const events = early.events.splice(0);
  // The new window's editor takes the keys from the start, as a text editor does, unless
  // the user has put the focus elsewhere meanwhile.
  const active = globalThis.document?.activeElement;
  if (events.length || !active || active === document.body) view.focus();
  if (events.length === 0) return 0;
  for (const event of events) {
    if (event.type === 'click') {
      const at = view.posAtCoords({ left: event.x, top: event.y });
      if (at) view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(at.pos))));
      continue;
    }
    if (EDITING_KEYS.has(event.key)) {
      const keydown = new KeyboardEvent('keydown', { key: event.key, shiftKey: event.shiftKey, bubbles: true, cancelable: true });
      view.someProp('handleKeyDown', (handle) => handle(view, keydown));
      continue;
    }
    const { from, to } = view.state.selection;
    if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, event.key))) view.dispatch(view.state.tr.insertText(event.key, from, to));
  }
  return events.length;
}
