// The page's start-up: asks for the file named on the command line and reads it, builds
// the first editor with its text (one editor, not an empty one and then another), then
// wires every part of the page in a fixed order, and last records the file as the open
// document (title, sidebar, watch). Each step finishes before the next begins. Start-up
// notifies no state listener before that, so with no startup file the window keeps its
// configured title and the sidebar stays empty until the first change.
//
// createStartPage takes its collaborators as arguments so that tests can hand in
// stand-ins; `startPage` is the routine wired to the real page modules.

import { destroyWindow, invoke, listen, setWindowTitle } from './native.js';
import { createTitleListener, documentState } from './document-state.js';
import { initEditor } from './editor-host.js';
import { showToast } from './toast.js';
import {
  createCloseGuard,
  createShortcutHandler,
  errorText,
  fileWorkflow,
} from './file-workflow.js';
import { recovery as recoveryCopies } from './recovery.js';
import { readStartupFile } from './startup-file.js';

// bridge: { invoke, listen, setWindowTitle, destroyWindow }
// state: the DocumentState record ({ dirty, setDirty, addStateListener })
// workflow: { confirmDiscard, openPath, openFromDialog, saveDocument, saveDocumentAs,
//   recordOpened }
// recovery (optional): { noteChange, forget, offer, writeNow } keeps and offers recovery copies
export function createStartPage({ bridge, state, initEditor, workflow, showToast, root = document, recovery = null }) {
  // The sidebar and the export menu are optional: each is wired at its own step when it
  // is given and skipped otherwise.
  //
  // `startupFile` (optional) is the startup file's read already under way (see
  // startup-file-early.js); without it the routine reads the file itself.
  return async function startPage({ initSidebar, sidebarRerootListener, initExportMenu, startupFile } = {}) {
    let startup = await (startupFile ?? readStartupFile(bridge.invoke));
    const editorElement = root.getElementById('editor');
    // An edit marks the document changed; one that brings it back to the text it was opened
    // or saved with (undo) marks it clean again, and its recovery copy is not needed.
    const onChange = (clean = false) => {
      if (clean) {
        state.setDirty(false);
        recovery?.forget?.();
        return;
      }
      state.setDirty(true);
      recovery?.noteChange();
    };
    try {
      await initEditor(editorElement, onChange, startup?.read ? startup.text : '', startup?.read ? startup.path : null);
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
        await initEditor(editorElement, onChange, '');
      } catch (emptyError) {
        showToast(errorText(emptyError));
        return;
      }
    }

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
      }),
    );

    // A second launch hands its file over; the open is started, not awaited.
    bridge.listen('open-path', (payload) => {
      workflow.openPath(payload);
    });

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
    if (startup?.read) await workflow.recordOpened(startup.path, startup.seen);
    else if (startup) showToast(errorText(startup.error));

    // Unsaved changes left by an instance that ended, or by this page's ended web process:
    // the offer waits for the user, so it is started, not awaited.
    if (recovery) recovery.offer({ confirmDiscard: workflow.confirmDiscard, followFile: workflow.followRestored });
  };
}

export const startPage = createStartPage({
  bridge: { invoke, listen, setWindowTitle, destroyWindow },
  state: documentState,
  initEditor,
  workflow: fileWorkflow,
  showToast,
  recovery: recoveryCopies,
});
