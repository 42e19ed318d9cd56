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
//
// A change that brings the document back to the state it was opened or last saved in (by
// undo or redo) is reported as clean instead. That state is known by its place in the undo
// history, not by its content, because chunks parsed in since change the document's
// structure without changing its text: it is the undo depth at the open or save, as long
// as undoing and redoing can reach it (an edit made below it drops it with the redo steps).

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { closeHistory, isHistoryTransaction, undoDepth } from '@milkdown/kit/prose/history';

export const PAUSE_MS = 200;

const trackerKey = new PluginKey('veltrin-change-tracker');

// The transaction a plugin's appended transaction answers to.
function rootTransaction(tr) {
  return tr.getMeta('appendedTransaction') ?? tr;
}

export function isUserEdit(tr) {
  return tr.docChanged && rootTransaction(tr).getMeta('addToHistory') !== false;
}

// `report(clean)` runs once for every change found, `clean` telling whether the document is
// back in its opened or saved state. Answers the ProseMirror plugin and the tracker's
// controls.
// `onEdit` (optional) runs at every edit of the user's, at once, before any pause.
export function createChangeTracker(report, { onEdit = () => {} } = {}) {
  let reference = null; // the document as last reported (or as loaded)
  let current = null;
  let savedDepth = 0; // the undo depth of the opened or saved state; null once out of reach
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
    if (changed) report(isSavedState());
    return changed;
  }

  function isSavedState() {
    return savedDepth !== null && editorView !== null && undoDepth(editorView.state) === savedDepth;
  }

  // The document as it is now was saved: undoing back to it makes it clean again. The undo
  // history starts a new step here, so that the next edit is not merged into the last one.
  function markSaved() {
    if (!editorView || stopped) return;
    savedDepth = undoDepth(editorView.state);
    editorView.dispatch(closeHistory(editorView.state.tr));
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
          if (savedDepth !== null && !isHistoryTransaction(tr) && undoDepth(oldState) < savedDepth) savedDepth = null;
          pending = true;
          clearTimer();
          timer = setTimeout(settle, PAUSE_MS);
          onEdit();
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
    markSaved,
    // The document now: what `changedSince` compares with later.
    revision: () => documentNow(),
    changedSince: (revision) => {
      const doc = documentNow();
      return doc !== revision && !(revision && doc.eq(revision));
    },
  };
}
