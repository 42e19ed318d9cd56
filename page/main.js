// The page's entry: its own stylesheet first, then the editor's rules, component styles
// (which bring KaTeX's stylesheet and fonts) and light theme; then the start routine.
import './style.css';
import '@milkdown/crepe/theme/common/style.css';
import '@milkdown/crepe/theme/frame.css';
import { startPage } from './start-page.js';
import { markDocumentShown } from './startup-timing.js';

startPage().then(markDocumentShown);
