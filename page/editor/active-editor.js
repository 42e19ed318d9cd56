// The editor the page shows now, for the parts of the page around it (find bar, word count,
// outline): its view and lazy document, and one report per transaction applied to it. Each
// editor installs the plugin; a newer editor replaces the older one as the active one.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';

const key = new PluginKey('veltrin-active-editor');
const listeners = new Set();
let active = null; // { view, lazy }

export function activeEditor() {
  return active;
}

// `listener(editor, { docChanged, selectionChanged, tr })` after every state update of the
// active editor, and with `{ replaced: true }` when another editor becomes the active one.
// Answers a function that removes the listener.
export function onEditorUpdate(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function notify(change) {
  for (const listener of [...listeners]) listener(active, change);
}

// The plugin of one editor; `lazy` is its lazy document (lazy-document.js).
export function activeEditorPlugin(lazy) {
  let transactions = [];
  return new Plugin({
    key,
    state: {
      init: () => null,
      apply(tr, value) {
        transactions.push(tr);
        return value;
      },
    },
    view(view) {
      active = { view, lazy };
      notify({ replaced: true, docChanged: true, selectionChanged: true, transactions: [] });
      return {
        update(updated, previous) {
          if (active?.view !== updated) return;
          const done = transactions;
          transactions = [];
          notify({
            docChanged: updated.state.doc !== previous.doc,
            selectionChanged: !updated.state.selection.eq(previous.selection),
            transactions: done,
          });
        },
        destroy() {
          if (active?.view === view) {
            active = null;
            notify({ replaced: true, docChanged: true, selectionChanged: true, transactions: [] });
          }
        },
      };
    },
  });
}
