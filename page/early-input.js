// Hands the keys and clicks that came before the editor was ready (kept by the page's first
// script, in index.html) to the editor once it is: a click puts the caret where it was
// made, and the keys are typed from there, in order, as if the editor had had them. Later, a
// key typed while nothing has the focus goes to the editor as well.

import { TextSelection } from '@milkdown/kit/prose/state';

// Keys that are not text, given to the editor's key handling as they were pressed.
const EDITING_KEYS = new Set(['Enter', 'Backspace', 'Delete', 'Tab']);

function replay(view, event) {
  if (event.type === 'click') {
    const at = view.posAtCoords({ left: event.x, top: event.y });
    if (at) view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(at.pos))));
    return;
  }
  if (EDITING_KEYS.has(event.key)) {
    const keydown = new KeyboardEvent('keydown', { key: event.key, shiftKey: event.shiftKey, bubbles: true, cancelable: true });
    view.someProp('handleKeyDown', (handle) => handle(view, keydown));
    return;
  }
  const { from, to } = view.state.selection;
  if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, event.key))) view.dispatch(view.state.tr.insertText(event.key, from, to));
}

// `currentView()` answers the editor's view now (the editor is replaced with every
// document); `early` is the kept input (the page's `veltrinEarlyInput`). Answers how many
// kept events were handed over.
export function attachEarlyInput(currentView, early = globalThis.veltrinEarlyInput) {
  if (!early || early.forward) return 0;
  const events = early.events.splice(0);
  early.forward = (event) => {
    const view = currentView();
    if (!view) return;
    view.focus();
    replay(view, event);
  };
  const view = currentView();
  if (events.length === 0 || !view) return 0;
  view.focus();
  for (const event of events) replay(view, event);
  return events.length;
}
