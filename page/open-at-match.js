// Opening a file at a match of the folder search: the file opens through the ordinary open
// (which asks about unsaved changes first), unless it is the open document already; then
// the editor puts the caret on the match.
//
// openPath(path): the workflow's open; state: the document state ({ currentPath });
// editor(): the active editor ({ view, lazy }); reveal(view, lazy, match): puts the caret
// on the match (editor/reveal-source-match.js).
export function createOpenAtMatch({ openPath, state, editor, reveal }) {
  // Answers whether the match was shown: not when the open was cancelled or failed.
  return async function openAt(path, match) {
    if (state.currentPath !== path) {
      await openPath(path);
      if (state.currentPath !== path) return false;
    }
    const active = editor();
    if (!active) return false;
    reveal(active.view, active.lazy, match);
    return true;
  };
}
