// The page's script after its first part (first-paint.js, which has started the startup
// file's read and loaded the stylesheets): the page's parts, then the start routine.
// The export menu with its HTML renderer is not needed for the first screen: it is loaded
// when the page is first idle, or at once when the user reaches for it first.
import { startupFile } from './startup-file-early.js';
import { startPage } from './start-page.js';
import { initSidebar, sidebarRerootListener } from './sidebar.js';
import { initSidebarDivider } from './sidebar-divider.js';
import { lazyInit } from './lazy-part.js';
import { markStage } from './startup-timing.js';
import { showToast } from './toast.js';
import { initEditorTools } from './editor-tools.js';
import { followDocumentLinksWith } from './editor/link-actions.js';
import { createLinkedDocuments } from './linked-documents.js';
import { openPath } from './file-workflow.js';
import { documentState } from './document-state.js';
import { invoke } from './native.js';

const initExportMenu = lazyInit(
  () => import('./export/export-menu.js').then((module) => module.initExportMenu),
  {
    trigger: () => document.querySelector('.export-menu'),
    onError: (error) => showToast(String(error)),
  },
);

// Ctrl+click on a link to another Markdown file opens it as the sidebar does.
followDocumentLinksWith(createLinkedDocuments({ state: documentState, openPath, invoke, showToast }).followDocumentLink);
initSidebarDivider();
initEditorTools();
markStage('script-end');
startPage({ initSidebar, sidebarRerootListener, initExportMenu, startupFile }).then(() => markStage('page-wired'));
