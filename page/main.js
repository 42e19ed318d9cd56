// The page's script after its first part (first-paint.js, which has started the startup
// file's read and loaded the stylesheets): the page's parts wired together, once, here, and
// then the start routine. Every other module exports factories or plain functions; the
// native bridge (native.js) and the editor host (editor-host.js) are the page's two shared
// instances.
// The export menu with its HTML renderer is not needed for the first screen: it is loaded
// when the page is first idle, or at once when the user reaches for it first.
import { destroyWindow, invoke, listen, openDialog, saveDialog, setWindowTitle, watchFile } from './native.js';
import { documentState } from './document-state.js';
import * as editorHost from './editor-host.js';
import { askDiskChange, askRestoreRecovery, askUnsavedChanges, confirmOverwriteChanged } from './dialogs.js';
import { createDiskWatch } from './disk-watch.js';
import { createDocumentSession } from './document-session.js';
import { createFileWorkflow } from './file-workflow.js';
import { createRecovery } from './recovery.js';
import { startupFile } from './startup-file-early.js';
import { createStartPage } from './start-page.js';
import { initSidebar, rootFolder, sidebarRerootListener } from './sidebar.js';
import { initSidebarDivider } from './sidebar-divider.js';
import { lazyInit } from './lazy-part.js';
import { markStage } from './startup-timing.js';
import { showToast } from './toast.js';
import { errorText } from './error-text.js';
import { initEditorTools } from './editor-tools.js';
import { createSourceSwitch } from './source-view/source-switch.js';
import { createQuickOpen } from './quick-open.js';
import { createFolderSearch, createFolderSearchKey } from './folder-search.js';
import { createOpenAtMatch } from './open-at-match.js';
import { revealSourceMatch } from './editor/reveal-source-match.js';
import { activeEditor } from './editor/active-editor.js';
import { followDocumentLinksWith } from './editor/link-actions.js';
import { createLinkedDocuments } from './linked-documents.js';

const initExportMenu = lazyInit(
  () => import('./export/export-menu.js').then((module) => module.initExportMenu),
  {
    trigger: () => document.querySelector('.export-menu'),
    onError: (error) => showToast(errorText(error)),
  },
);

const state = documentState;
const editor = editorHost;

const recovery = createRecovery({ bridge: { invoke }, state, editor, askRestore: askRestoreRecovery, showToast });
// The one owner of the open document: every operation that replaces it or changes its record
// runs in its queue.
const session = createDocumentSession({ state, editor, recovery });
const diskWatch = createDiskWatch({
  bridge: { invoke, watchFile },
  state,
  // A reload shows the file's text as the document, the caret kept where it was.
  editor: { loadMarkdown: (text) => session.show(text, state.currentPath, { caret: 'keep' }), settleChanges: editor.settleChanges },
  askDiskChange,
  confirmOverwrite: confirmOverwriteChanged,
  showToast,
  runExclusive: session.run,
});
const workflow = createFileWorkflow({
  bridge: { invoke, openDialog, saveDialog },
  state,
  editor,
  askUnsavedChanges,
  showToast,
  diskWatch,
  recovery,
  session,
});
const startPage = createStartPage({
  bridge: { invoke, listen, setWindowTitle, destroyWindow },
  state,
  initEditor: editor.initEditor,
  workflow,
  showToast,
  recovery,
  settleChanges: editor.settleChanges,
});

initSidebarDivider();
const { openPath } = workflow;
// Ctrl+click on a link to another Markdown file opens it as the sidebar does.
followDocumentLinksWith(createLinkedDocuments({ state, openPath, invoke, showToast }).followDocumentLink);
const folderSearch = createFolderSearch({
  bridge: { invoke, listen },
  folder: rootFolder,
  openAt: createOpenAtMatch({ openPath, state, editor: activeEditor, reveal: revealSourceMatch }),
});
const sidebarViews = initEditorTools(document, { sidebarViews: [folderSearch] });
document.addEventListener(
  'keydown',
  createFolderSearchKey(() => {
    sidebarViews?.show('search');
    folderSearch.focus(String(document.getSelection() ?? ''));
  }),
  true,
);
const quickOpen = createQuickOpen({ bridge: { invoke }, folder: rootFolder, openPath });
document.addEventListener('keydown', quickOpen.handleKey, true);
createSourceSwitch({ host: editor, session, recovery, showToast });
markStage('script-end');
startPage({ initSidebar, sidebarRerootListener, initExportMenu, startupFile }).then(() => markStage('page-wired'));
