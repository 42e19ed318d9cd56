// The page's start-up: builds the first editor, then wires every part of the page in a
// fixed order, and last opens the file named on the command line. Each step finishes
// before the next begins. Start-up notifies no state listener, so with no startup file the
// window keeps its configured title and the sidebar stays empty until the first change.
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

// bridge: { invoke, listen, setWindowTitle, destroyWindow }
// state: the DocumentState record ({ dirty, setDirty, addStateListener })
// workflow: { confirmDiscard, openPath, openFromDialog, saveDocument, saveDocumentAs }
// recovery (optional): { noteChange, offer } keeps and offers recovery copies
export function createStartPage({ bridge, state, initEditor, workflow, showToast, root = document, recovery = null }) {
  // The sidebar and the export menu are optional: each is wired at its own step when it
  // is given and skipped otherwise.
  return async function startPage({ initSidebar, sidebarRerootListener, initExportMenu } = {}) {
    try {
      await initEditor(root.getElementById('editor'), () => {
        state.setDirty(true);
        recovery?.noteChange();
      });
    } catch (error) {
      // Without a first editor the page cannot work; say why and wire nothing else.
      showToast(errorText(error));
      return;
    }

    if (initSidebar) initSidebar(workflow.openPath);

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

    let startupFile;
    try {
      startupFile = await bridge.invoke('get_startup_file');
    } catch {
      // Without an answer there is nothing to open; everything else is wired already.
      startupFile = null;
    }
    if (typeof startupFile === 'string' && startupFile !== '') {
      await workflow.openPath(startupFile);
    }

    // Unsaved changes left by an instance that ended, or by this page's ended web process:
    // the offer waits for the user, so it is started, not awaited.
    if (recovery) recovery.offer({ confirmDiscard: workflow.confirmDiscard });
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
