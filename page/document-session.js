// The open document's session: the one place that replaces the document in the editor and
// decides what it counts as (the text it was opened or saved with, and so whether it is
// dirty), and the one queue its operations run in. Open, new, reload, restore, save and the
// follow of a move each run to their end (their questions included) before the next one
// starts, so two opens never build two editors and a save never writes a document that is
// being replaced. After each replacement the caret is put into the document shown, so the
// next key the user types lands in it.
//
// The file workflow, the disk watch and the recovery offer run their steps through `run`;
// `show` and `saved` are the steps that change the document and its record.

// A document larger than this is compared with its saved text only when it first turns
// dirty: writing it out at every pause of typing would cost more than the mark is worth.
export const COMPARE_ALWAYS_BELOW = 256 * 1024;
// Above this, the change tracker's word is taken as it is (writing the document out at the
// first keystroke would hold that keystroke).
export const COMPARE_FIRST_BELOW = 4 * 1024 * 1024;

// editor: { loadMarkdown(text, path), readMarkdown(), placeCaret(where), caretState() }
// state: the DocumentState record
// recovery: { noteChange(), forget() }
export function createDocumentSession({ state, editor, recovery = { noteChange() {}, forget() {} } }) {
  let tail = Promise.resolve();
  // The open waiting for its turn; a newer one takes its place (the last one asked for is
  // the one shown).
  let waitingOpen = null;
  // The text the document was opened or last saved with: what "unchanged" means. Null when
  // no text is known to be on disk for it (a restored recovery copy).
  let savedText = '';

  // Runs `operation` after every operation started before it has ended. Answers what the
  // operation answers; a failure of one does not stop the ones after it.
  function run(operation) {
    const result = tail.then(() => operation());
    tail = result.then(
      () => {},
      () => {},
    );
    return result;
  }

  // Runs an open: when another open is still waiting for its turn, this one replaces it, and
  // the replaced one ends without doing anything (answers undefined).
  function runOpen(operation) {
    if (waitingOpen) waitingOpen.superseded = true;
    const entry = { superseded: false };
    waitingOpen = entry;
    return run(() => {
      if (waitingOpen === entry) waitingOpen = null;
      return entry.superseded ? undefined : operation();
    });
  }

  // Shows `text` as the document of `path` (null: untitled) and puts the caret into it:
  // `caret` 'start' for a document just opened, 'keep' for the same file read again (the
  // caret stays where it was, and the editor gets the keyboard only when it had it).
  // `onDisk` is the text the file holds: the text shown, or null for a recovered copy.
  // Edits the shown text replaces are gone, and so is their recovery copy.
  async function show(text, path, { caret = 'start', onDisk = text } = {}) {
    const before = caret === 'keep' ? editor.caretState?.() : null;
    const replacingChanges = state.dirty;
    await editor.loadMarkdown(text, path);
    savedText = onDisk;
    if (replacingChanges && onDisk !== null) recovery.forget();
    if (caret !== 'keep') editor.placeCaret?.(caret);
    else if (before?.focused) editor.placeCaret?.(before.position);
  }

  // The document's text, edited outside the rich view (the source view), is shown again in
  // it: the same document, so its record and recovery copy stay; it is dirty unless the text
  // is what was opened or saved.
  async function replaceText(text) {
    await editor.loadMarkdown(text, state.currentPath);
    if (savedText !== null && text === savedText) {
      state.setDirty(false);
      recovery.forget();
    } else {
      state.setDirty(true);
      recovery.noteChange();
    }
  }

  // The document was written as `text` (or is known to equal it).
  function saved(text) {
    savedText = text;
  }

  function unchanged() {
    try {
      return editor.readMarkdown() === savedText;
    } catch {
      return false;
    }
  }

  // The editor reported a change of the document; `clean` when it is back in its opened or
  // saved state by undo or redo. A change that leaves what would be written as it was opened
  // or saved (a view's own adjustment, an edit undone by hand) does not mark the document.
  function changed(clean = false) {
    if (clean) {
      state.setDirty(false);
      recovery.forget();
      return;
    }
    const size = savedText === null ? Infinity : savedText.length;
    const check = size < COMPARE_ALWAYS_BELOW || (!state.dirty && size < COMPARE_FIRST_BELOW);
    if (check && unchanged()) {
      if (state.dirty) {
        state.setDirty(false);
        recovery.forget();
      }
      return;
    }
    state.setDirty(true);
    recovery.noteChange();
  }

  return { run, runOpen, show, replaceText, saved, changed };
}
