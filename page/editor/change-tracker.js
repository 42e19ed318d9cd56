// Knows whether the document changed since the editor last said so, without turning the
// document into Markdown: ProseMirror documents are immutable, so an untouched document is
// the same object, and an edited one is compared with the last reported one by structure
// (`eq`), which costs nothing per keystroke.
//
// A change is reported once per pause of 200 ms after the last edit, and at once when
// `settle` is called (before a question about unsaved changes, before a save), so no edit
// is ever unknown to whoever asks. An edit undone within the pause is no change.
//
// Transactions that are not the user's (the editor's own adjustments of a fresh document,
// heading ids, chunks parsed in or put back) are kept out of the history; they move the
// reference document along instead of counting as edits.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';

export const PAUSE_MS = 200;

const trackerKey = new PluginKey('veltrin-change-tracker');

// The transaction a plugin's appended transaction answers to.
function rootTransaction(tr) {
  return tr.getMeta('appendedTransaction') ?? tr;
}

export function isUserEdit(tr) {
  return tr.docChanged && rootTransaction(tr).getMeta('addToHistory') !== false;
}

// `report` runs once for every change found. Answers the ProseMirror plugin and the
// tracker's controls.
export function createChangeTracker(report) {
  let reference = null; // the document as last reported (or as loaded)
  let current = null;
  let pending = false; // an edit happened since the reference was taken
  let timer = null;
  let stopped = false;
  let editorView = null;

  // The document the editor shows (a transaction applied only to look ahead never is).
  const documentNow = () => (editorView ? editorView.state.doc : current);

  function clearTimer() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  // Decides about the pending edits now. Answers whether a change was reported.
  function settle() {
    clearTimer();
    if (!pending || stopped) return false;
    pending = false;
    const doc = documentNow();
    const changed = doc !== reference && !doc.eq(reference);
    reference = doc;
    if (changed) report();
    return changed;
  }

  const plugin = new Plugin({
    key: trackerKey,
    state: {
      init(config, state) {
        reference = state.doc;
        current = state.doc;
        return null;
      },
      apply(tr, value, oldState, newState) {
        if (!tr.docChanged) return value;
        current = newState.doc;
        if (isUserEdit(tr)) {
          pending = true;
          clearTimer();
          timer = setTimeout(settle, PAUSE_MS);
        } else if (!pending) {
          reference = newState.doc;
        }
        return value;
      },
    },
    view(view) {
      editorView = view;
      return {
        destroy() {
          stopped = true;
          clearTimer();
        },
      };
    },
  });

  return {
    plugin,
    settle,
    // The document now: what `changedSince` compares with later.
    revision: () => documentNow(),
    changedSince: (revision) => {
      const doc = documentNow();
      return doc !== revision && !(revision && doc.eq(revision));
    },
  };
}
