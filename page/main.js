// The page's entry: its own stylesheet first, then the editor's rules, component styles
// (which bring KaTeX's stylesheet and fonts) and light theme; then the start routine.
import './style.css';
import '@milkdown/crepe/theme/common/style.css';
import '@milkdown/crepe/theme/frame.css';
import './dark.css';
import { startPage } from './start-page.js';
import { initSidebar, sidebarRerootListener } from './sidebar.js';
import { initExportMenu } from './export/export-menu.js';
import { markDocumentShown } from './startup-timing.js';

startPage({ initSidebar, sidebarRerootListener, initExportMenu }).then(markDocumentShown);
