// The page's script after its first part (first-paint.js, which has started the startup
// file's read and loaded the stylesheets): the page's parts, then the start routine.
// The export menu with its HTML renderer is not needed for the first screen: it is loaded
// when the page is first idle, or at once when the user reaches for it first.
import { startupFile } from './startup-file-early.js';
import { startPage } from './start-page.js';
import { initSidebar, rootFolder, sidebarRerootListener } from './sidebar.js';
import { initSidebarDivider } from './sidebar-divider.js';
import { lazyInit } from './lazy-part.js';
import { markStage } from './startup-timing.js';
import { showToast } from './toast.js';
import { initEditorTools } from './editor-tools.js';
import { createQuickOpen } from './quick-open.js';
import { createFolderSearch, createFolderSearchKey } from './folder-search.js';
import { createOpenAtMatch } from './open-at-match.js';
import { revealSourceMatch } from './editor/reveal-source-match.js';
import { activeEditor } from './editor/active-editor.js';
import { documentState } from './document-state.js';
import { invoke, listen } from './native.js';
import { openPath } from './file-workflow.js';

const initExportMenu = lazyInit(
  () => import('./export/export-menu.js').then((module) => module.initExportMenu),
  {
    trigger: () => document.querySelector('.export-menu'),
    onError: (error) => showToast(String(error)),
  },
);

initSidebarDivider();
const folderSearch = createFolderSearch({
  bridge: { invoke, listen },
  folder: rootFolder,
  openAt: createOpenAtMatch({ openPath, state: documentState, editor: activeEditor, reveal: revealSourceMatch }),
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
markStage('script-end');
startPage({ initSidebar, sidebarRerootListener, initExportMenu, startupFile }).then(() => markStage('page-wired'));
