// The page's start-up: asks for the file named on the command line and reads it, builds
// the first editor with its text (one editor, not an empty one and then another), then
// wires every part of the page in a fixed order, and last records the file as the open
// document (title, sidebar, watch). Each step finishes before the next begins. Start-up
// notifies no state listener before that, so with no startup file the window keeps its
// configured title and the sidebar stays empty until the first change.
//
// createStartPage takes its collaborators as arguments; the page wires it once, in main.js.

import { createTitleListener } from './document-state.js';
import { createCloseGuard, createShortcutHandler, errorText } from './file-workflow.js';
import { RESTORED_AFTER_CRASH } from './recovery.js';
import { readStartupFile } from './startup-file.js';

// bridge: { invoke, listen, setWindowTitle, destroyWindow }
// state: the DocumentState record ({ dirty, setDirty, addStateListener })
// workflow: { confirmDiscard, openPath, openFromDialog, saveDocument, saveDocumentAs,
//   recordOpened }
// recovery (optional): { noteChange, forget, offer, writeNow } keeps and offers recovery copies
// settleChanges: reports at once an edit still waiting for the editor's pause
export function createStartPage({ bridge, state, initEditor, workflow, showToast, root = document, recovery = null, settleChanges = () => false }) {
  // The sidebar and the export menu are optional: each is wired at its own step when it
  // is given and skipped otherwise.
  //
  // `startupFile` (optional) is the startup file's read already under way (see
  // startup-file-early.js); without it the routine reads the file itself.
  return async function startPage({ initSidebar, sidebarRerootListener, initExportMenu, startupFile } = {}) {
    // A copy of unsaved changes is asked for while the startup file is read: the page's own
    // copy (its web process ended) is the first document, not the file.
    const firstCopy = recovery?.take ? recovery.take() : null;
    let startup = await (startupFile ?? readStartupFile(bridge.invoke));
    const copy = firstCopy ? await firstCopy : null;
    const ownCopy = copy?.own ? copy : null;
    if (ownCopy) startup = { path: ownCopy.path ?? null, read: true, text: ownCopy.content, seen: ownCopy.identity ?? null };
    const editorElement = root.getElementById('editor');
    // An edit marks the document changed; one that brings it back to the text it was opened
    // or saved with (undo) marks it clean again, and its recovery copy is not needed.
    // The document session, when there is one, decides whether the change leaves the
    // document different from what it was opened or saved with.
    const onChange =
      workflow.session?.changed ??
      ((clean = false) => {
        if (clean) {
          state.setDirty(false);
          recovery?.forget?.();
          return;
        }
        state.setDirty(true);
        recovery?.noteChange();
      });
    const onEdit = () => recovery?.noteEdit?.();
    try {
      await initEditor(editorElement, onChange, startup?.read ? startup.text : '', startup?.read ? startup.path : null, onEdit);
    } catch (error) {
      if (!startup?.read) {
        // Without a first editor the page cannot work; say why and wire nothing else.
        showToast(errorText(error));
        return;
      }
      // The file's text could not be shown, as an open of it would have failed: the page
      // starts empty and says why once it is wired.
      startup = { path: startup.path, read: false, error };
      try {
        await initEditor(editorElement, onChange, '', null, onEdit);
      } catch (emptyError) {
        showToast(errorText(emptyError));
        return;
      }
    }

    // The first document is what the file held (or nothing); a restored copy is not on disk.
    workflow.session?.saved(ownCopy ? null : startup?.read ? startup.text : '');
    if (initSidebar) initSidebar(workflow.openPath, workflow.pathMoved);

    state.addStateListener(createTitleListener(bridge.setWindowTitle));

    if (sidebarRerootListener) state.addStateListener(sidebarRerootListener);

    // Button results are not used; each workflow reports its own failures.
    root.getElementById('btn-open').addEventListener('click', () => {
      workflow.openFromDialog();
    });
    root.getElementById('btn-save').addEventListener('click', () => {
      workflow.saveDocument();
    });
    root.getElementById('btn-save-as').addEventListener('click', () => {
      workflow.saveDocumentAs();
    });

    if (initExportMenu) initExportMenu();

    // Capturing on the document sees the keys wherever the focus is, even inside widgets
    // of the editor that stop the event on its way up.
    root.addEventListener('keydown', createShortcutHandler(workflow), true);

    bridge.listen(
      'close-requested',
      createCloseGuard({
        state,
        confirmDiscard: workflow.confirmDiscard,
        destroyWindow: bridge.destroyWindow,
        settleChanges,
        run: workflow.run,
      }),
    );


    // Another program changed the open file on disk.
    if (workflow.fileChangedOnDisk) {
      bridge.listen('file-changed', (payload) => {
        workflow.fileChangedOnDisk(payload);
      });
    }

    // Windows asks before the session ends (sign-out, shutdown): the unsaved document's
    // recovery copy is written now; preventing the default tells the shell to wait for it.
    if (recovery?.writeNow) {
      bridge.listen('session-ending', (_payload, event) => {
        if (!state.dirty) return undefined;
        event.preventDefault();
        return recovery.writeNow();
      });
    }

    // The startup file becomes the open document now that the title and sidebar listen; a
    // failed read is shown as a failed open is, and leaves the document untitled.
    if (ownCopy) {
      // Restored as it was: still unsaved, its file followed as it was when the copy was made.
      state.setCurrentPath(ownCopy.path ?? null);
      state.setDirty(true);
      if (ownCopy.path && workflow.followRestored) await workflow.followRestored(ownCopy.path, ownCopy.identity ?? null);
      showToast(RESTORED_AFTER_CRASH);
    } else if (startup?.read) await workflow.recordOpened(startup.path, startup.seen);
    else if (startup) showToast(errorText(startup.error));

    // A second launch hands its file over; the open is started, not awaited. The page listens
    // only now that the startup file is the open document: files handed over meanwhile were
    // kept by the native side, and their opens come after it, in order.
    bridge.listen('open-path', (payload) => {
      workflow.openPath(payload);
    });

    // Unsaved changes left by an instance that ended, or by this page's ended web process:
    // the offer waits for the user, so it is started, not awaited.
    if (recovery && !ownCopy) {
      const first = firstCopy ? Promise.resolve(copy) : undefined;
      const offer = () =>
        recovery.offer({ confirmDiscard: workflow.confirmDiscard, followFile: workflow.followRestored, show: workflow.session?.show, first });
      if (workflow.run) workflow.run(offer);
      else offer();
    }
  };
}
