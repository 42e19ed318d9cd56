// Changes made to the open file by other programs. The native side watches the file the page
// names ("watch_file") and sends "file-changed" for every change on disk; the page records the
// file's identity (the `file_identity` command: device, inode, size, modification time) after
// each open and save and compares it when told of a change, so its own saves never count as
// outside changes.
//
// - A clean document is reloaded from disk, with a toast saying so.
// - A dirty one asks: keep mine (the document stays as it is, and a later save overwrites
//   without asking again) or load theirs.
// - A file deleted or moved away keeps the document, dirty, with its path: Save writes it back.
// - A save over a file that changed on disk since it was opened or last saved asks first.

import { errorText } from './error-text.js';
import { fileDisplayName } from './document-state.js';

// A file missing at a change may be in the middle of being replaced by a program that removes
// it before writing the new one; it is looked at again after this long before counting as gone.
export const MISSING_GRACE_MS = 500;

export const reloadedText = (name) => `${name} changed on disk and was reloaded.`;
export const missingText = (name) => `${name} was deleted or moved on disk. Save writes it back.`;

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// bridge: { invoke, watchFile }
// state: the DocumentState record ({ currentPath, dirty, setCurrentPath, setDirty })
// editor: { loadMarkdown, settleChanges } where settleChanges reports at once an edit still
//   waiting for the editor's pause (so the document's dirty mark includes it)
// askDiskChange(name) answers 'keep' or 'load'; confirmOverwrite(name) answers a boolean.
export function createDiskWatch({
  bridge,
  state,
  editor,
  askDiskChange,
  confirmOverwrite,
  showToast,
  missingGraceMs = MISSING_GRACE_MS,
  // Where a check the watch starts by itself waits its turn (the document session's queue).
  runExclusive = (check) => check(),
}) {
  let watchedPath = null;
  // The identity of the file as the document last saw it (opened, saved, reloaded, or a change
  // the user chose to keep over); null when the file was missing then.
  let known = null;
  let writes = 0; // own saves in progress
  let checking = false;
  let checkAgain = false;

  async function identityOf(path) {
    try {
      return (await bridge.invoke('file_identity', { path })) ?? null;
    } catch {
      return null;
    }
  }

  // Starts watching `path` as the document's file. `seen` is the identity taken before its
  // content was read or written; when the file differs from it by now, that change is handled
  // at once.
  async function track(path, seen) {
    watchedPath = path;
    known = seen;
    try {
      await bridge.watchFile(path);
    } catch {
      // Without a watch, changes are still noticed before the next save.
    }
    if (path !== watchedPath) return;
    if ((await identityOf(path)) !== seen) runExclusive(() => fileChanged(path));
  }

  // Watches `path` as the document's file as it was when `identity` was taken (a restored
  // recovery copy's), without looking at it now: the document came from that version, so a
  // save over anything newer asks.
  async function follow(path, identity) {
    watchedPath = path;
    known = identity;
    try {
      await bridge.watchFile(path);
    } catch {
      // Without a watch, changes are still noticed before the next save.
    }
  }

  // The document's file was renamed or moved to `path` by this program. The watch moves
  // with it before anything else, so the report of the old name going is not taken for a
  // deletion; the file as it is at the new place is the one the document knows.
  async function moved(path) {
    watchedPath = path;
    known = await identityOf(path);
    if (path !== watchedPath) return;
    try {
      await bridge.watchFile(path);
    } catch {
      // Without a watch, changes are still noticed before the next save.
    }
  }

  // Identity to hand to track() for a file about to be read.
  const identityBeforeRead = identityOf;

  // Runs an own save of `path`: first asks when the document's file changed on disk since it
  // was last seen, then holds change reports back until the save is done and recorded. Answers
  // what `write` answered (whether the file was saved), or false when the user declined.
  async function saveTo(path, write) {
    if (path === watchedPath) {
      const now = await identityOf(path);
      if (now !== null && now !== known && !(await confirmOverwrite(fileDisplayName(path)))) {
        return false;
      }
    }
    writes += 1;
    try {
      if (!(await write())) return false;
      await track(path, await identityOf(path));
      return true;
    } finally {
      writes -= 1;
      if (writes === 0 && checkAgain) {
        const path = watchedPath;
        runExclusive(() => fileChanged(path));
      }
    }
  }

  // An own save of `path` failed. Answers whether it had begun to change the file (a save in
  // place that stopped part way): the file as it is now is then this program's doing, known as
  // such, so it is never taken for another program's change.
  async function failedWrite(path) {
    if (path !== watchedPath) return false;
    const now = await identityOf(path);
    if (path !== watchedPath || now === known) return false;
    known = now;
    return true;
  }

  // Loads the file's text into the editor. With `onlyIfClean`, an edit made while the file
  // was read stops the reload; answers 'dirty' then, so the caller asks instead.
  async function reload(path, identity, { onlyIfClean = false } = {}) {
    let text;
    try {
      text = await bridge.invoke('open_file', { path });
      if (onlyIfClean && settled()) return 'dirty';
      await editor.loadMarkdown(text);
    } catch (error) {
      // The editor keeps what it shows, now different from the file: dirty, so Save writes it.
      known = identity;
      state.setDirty(true);
      showToast(errorText(error));
      return false;
    }
    known = identity;
    state.setCurrentPath(path);
    return true;
  }

  // Whether the document holds an edit since it was last opened or saved, counting the
  // keystrokes the editor has not reported yet.
  function settled() {
    editor.settleChanges?.();
    return state.dirty;
  }

  async function checkOnce() {
    const path = watchedPath;
    let now = await identityOf(path);
    if (now === known) return;
    if (now === null) {
      await delay(missingGraceMs);
      if (path !== watchedPath) return;
      now = await identityOf(path);
      if (now === known) return;
    }
    if (path !== watchedPath) return;
    if (writes > 0) {
      checkAgain = true;
      return;
    }
    const name = fileDisplayName(path);
    if (now === null) {
      known = null;
      state.setDirty(true);
      showToast(missingText(name));
      return;
    }
    if (!settled()) {
      const reloaded = await reload(path, now, { onlyIfClean: true });
      if (reloaded !== 'dirty') {
        if (reloaded) showToast(reloadedText(name));
        return;
      }
      if (path !== watchedPath) return;
    }
    const choice = await askDiskChange(name);
    if (path !== watchedPath) return;
    if (choice === 'load') await reload(path, now);
    else known = now;
  }

  // Called for every "file-changed" event: checks the document's file, one check at a time;
  // reports during a check or an own save lead to one more check afterwards.
  async function fileChanged(path) {
    if (watchedPath === null || path !== watchedPath) return;
    if (checking || writes > 0) {
      checkAgain = true;
      return;
    }
    checking = true;
    try {
      do {
        checkAgain = false;
        await checkOnce();
      } while (checkAgain && writes === 0 && watchedPath !== null);
    } finally {
      checking = false;
    }
  }

  return { track, follow, moved, identityBeforeRead, saveTo, failedWrite, fileChanged };
}
