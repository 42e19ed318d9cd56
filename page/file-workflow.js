// The document's life on disk: opening, saving, saving under another name, and guarding
// unsaved changes before the document is replaced or the window closed. Everything that
// touches the file system goes through the native commands `open_file` and `save_file`;
// file choice goes through the native dialogs.
//
// createFileWorkflow takes its collaborators as arguments; the page wires it to the real
// ones once, in main.js.

import { createDocumentSession } from './document-session.js';
import { errorText } from './error-text.js';
import { movedPath as movedPathOf } from './paths.js';

// The one file-type filter of the open and save dialogs.
export const MARKDOWN_FILTERS = [{ name: 'Markdown', extensions: ['md', 'markdown'] }];

// Said after a save that failed once it had begun to rewrite the file in place.
export const PARTIAL_SAVE_TEXT = 'The save failed part way; the file on disk is incomplete. Save again to write it whole.';

export { errorText };

// Where `path` is after `from` was renamed or moved to `to`: `to` itself, or the same place
// under `to` when `from` was a folder holding it. Null when the move did not touch it.
export function movedPath(path, from, to) {
  return movedPathOf(path, from, to);
}

// bridge: { invoke, openDialog, saveDialog }
// state: the DocumentState record ({ currentPath, dirty, setCurrentPath })
// editor: { loadMarkdown, readMarkdown, settleChanges, documentRevision, changedSince,
//   markSaved (optional) }
// diskWatch (optional): the watch on the document's file (disk-watch.js)
// recovery: { forget } drops the recovery copy once the document is saved or replaced
// session (optional): the document session (document-session.js) whose queue the workflow's
//   operations run in and which shows each document; one is made when none is given
//
// The operations answered run one at a time in the session's queue (an open waiting for its
// turn is replaced by a newer one); `confirmDiscard` is the question itself, for callers that
// already run in the queue.
export function createFileWorkflow({
  bridge,
  state,
  editor,
  askUnsavedChanges,
  showToast,
  diskWatch,
  recovery = { forget() {} },
  session = createDocumentSession({ state, editor, recovery }),
}) {
  // Writes the editor's current Markdown to the path and records it. Answers whether the
  // file was saved; a failure is shown in the toast and leaves the document state alone.
  //
  // An edit typed just before is reported first, so the mark it sets is the one the save
  // clears; an edit typed while the save runs is not in the file and keeps the mark.
  async function writeFile(path) {
    editor.settleChanges();
    const revision = editor.documentRevision();
    const content = editor.readMarkdown();
    try {
      await bridge.invoke('save_file', { path, content });
    } catch (error) {
      // A save that rewrites the file in place can fail after it began: the file is then
      // neither the old text nor the new one. The document and its recovery copy stay, and
      // the file's new state is known as this program's own, never another program's change.
      const partial = diskWatch?.failedWrite ? await diskWatch.failedWrite(path) : false;
      showToast(partial ? `${errorText(error)} ${PARTIAL_SAVE_TEXT}` : errorText(error));
      return false;
    }
    state.setCurrentPath(path);
    session.saved(content);
    if (editor.changedSince(revision)) state.setDirty(true);
    else {
      recovery.forget();
      editor.markSaved?.(revision);
    }
    return true;
  }

  // A file changed on disk by another program since it was last seen is overwritten only
  // after asking.
  function writeTo(path) {
    return diskWatch ? diskWatch.saveTo(path, () => writeFile(path)) : writeFile(path);
  }

  // Asks a native dialog for a path. Answers the path, or null when the dialog was
  // cancelled or could not be shown (the latter is reported in the toast).
  async function askForPath(showDialog, options) {
    try {
      return (await showDialog(options)) ?? null;
    } catch (error) {
      showToast(errorText(error));
      return null;
    }
  }

  // Answers whether the current document may be replaced or the window closed. A clean
  // document proceeds without a question; with Save chosen it proceeds only when the
  // document was really saved. Edits still waiting for the editor's pause count.
  async function confirmDiscard() {
    editor.settleChanges();
    if (!state.dirty) return true;
    const choice = await askUnsavedChanges();
    if (choice === 'save') return saveNow();
    return choice === 'discard';
  }

  // Records `path` as the document's and watches the file, once the editor shows its text
  // (`seen`: the file's identity taken before the read). The start routine uses it for the
  // startup file, whose first editor it builds itself.
  async function recordOpened(path, seen) {
    state.setCurrentPath(path);
    if (diskWatch) await diskWatch.track(path, seen);
  }

  // A restored recovery copy of `path` is the document now: its file is watched as it was
  // when the copy was made (`identity`).
  async function followRestored(path, identity) {
    if (diskWatch) await diskWatch.follow(path, identity);
  }

  // The one way a document gets into the editor. The path is used as given: the open
  // dialog's filter and the sidebar's test are the only checks for a Markdown file.
  async function openNow(path) {
    if (!(await confirmDiscard())) return;
    const seen = diskWatch ? await diskWatch.identityBeforeRead(path) : null;
    try {
      const text = await bridge.invoke('open_file', { path });
      await session.show(text, path);
    } catch (error) {
      // The path is not recorded, so the document state stays as it was; after a failed
      // read the editor still shows the previous document with its edits.
      showToast(errorText(error));
      return;
    }
    await recordOpened(path, seen);
  }

  // Starts an empty, untitled document, after the same question as an open. The sidebar
  // keeps the folder it shows.
  async function newNow() {
    if (!(await confirmDiscard())) return;
    try {
      await session.show('', null);
    } catch (error) {
      showToast(errorText(error));
      return;
    }
    await recordOpened(null, null);
  }

  // The dialog comes before the unsaved-changes question, so cancelling it asks nothing.
  async function openFromDialog() {
    const path = await askForPath(bridge.openDialog, { title: 'Open', filters: MARKDOWN_FILTERS, directory: false });
    if (path) await openPath(path);
  }

  // Saves to the known path, even when the document is clean; an untitled document asks
  // for a path first.
  async function saveNow() {
    let path = state.currentPath;
    if (path == null) {
      path = await askForPath(bridge.saveDialog, { title: 'Save As', filters: MARKDOWN_FILTERS });
      if (!path) return false;
    }
    return writeTo(path);
  }

  // Saves under a chosen path, which then becomes the document's path. The dialog starts
  // at the current path when there is one.
  async function saveAsNow() {
    const options = { title: 'Save As', filters: MARKDOWN_FILTERS };
    if (state.currentPath != null) options.defaultPath = state.currentPath;
    const path = await askForPath(bridge.saveDialog, options);
    if (!path) return false;
    return writeTo(path);
  }

  // The sidebar renamed or moved `from` to `to`. When that was the document's file or a
  // folder holding it, the document follows: its path, title and watch move, and its
  // unsaved state stays as it was.
  async function movedNow(from, to) {
    const path = movedPath(state.currentPath, from, to);
    if (path === null) return;
    state.currentPath = path;
    state.notifyListeners();
    if (diskWatch) await diskWatch.moved(path);
  }

  const openPath = (path) => session.runOpen(() => openNow(path));
  const newDocument = () => session.run(newNow);
  const saveDocument = () => session.run(saveNow);
  const saveDocumentAs = () => session.run(saveAsNow);
  // A move the sidebar has made is followed at once, not in its turn: the disk watch's check
  // of the old name going, queued before it, must already see the file at its new place.
  const pathMoved = (from, to) => movedNow(from, to);

  // A "file-changed" event from the native side.
  function fileChangedOnDisk(path) {
    return diskWatch ? session.run(() => diskWatch.fileChanged(path)) : undefined;
  }

  return {
    confirmDiscard,
    openPath,
    newDocument,
    openFromDialog,
    saveDocument,
    saveDocumentAs,
    fileChangedOnDisk,
    recordOpened,
    followRestored,
    pathMoved,
    run: session.run,
    session,
  };
}

// The page's keyboard shortcuts: Ctrl or Cmd with S (save), Shift+S (save as), O (open)
// and N (a new, untitled document). Keys are matched on the character they produce, so
// Shift+S arrives as "S". Alt is not looked at. The action is started, not awaited; the
// workflow reports its own failures.
export function createShortcutHandler({ saveDocument, saveDocumentAs, openFromDialog, newDocument }) {
  return function handleShortcut(event) {
    if (!event.ctrlKey && !event.metaKey) return;
    const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
    if (key === 's') {
      event.preventDefault();
      if (event.shiftKey) saveDocumentAs();
      else saveDocument();
    } else if (key === 'o') {
      event.preventDefault();
      openFromDialog();
    } else if (key === 'n' && newDocument) {
      event.preventDefault();
      newDocument();
    }
  };
}

// The handler for the window's close request. A clean document is left to close as usual.
// For a dirty one the close is prevented at once, while the native side still waits for
// the handler, and the window is destroyed only when the user lets the document go (Discard,
// or Save that succeeded). Destroying raises no further close request. An edit made just
// before the request is reported first, so it is asked about too.
// `run` (optional) is the document session's queue the question waits its turn in.
export function createCloseGuard({ state, confirmDiscard, destroyWindow, settleChanges: settle = () => false, run = (operation) => operation() }) {
  return function handleCloseRequest(payload, event) {
    settle();
    if (!state.dirty) return undefined;
    event.preventDefault();
    return run(async () => {
      if (await confirmDiscard()) await destroyWindow();
    });
  };
}
