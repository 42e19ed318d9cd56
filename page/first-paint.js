// The page's entry, the small first part of its script: it starts reading the startup file,
// loads the page's stylesheets (its own rules, the editor's rules, component styles with
// KaTeX's stylesheet and fonts, the light theme and the dark appearance), starts loading the
// rest of the page (main.js: the editor and every workflow) and, when the file's text comes
// before the editor is built, paints the document's first screen as static HTML
// (first-screen.js) once the page's fonts it uses are there (page-fonts.js), which the
// editor replaces once it is in place, and has the file's first chunk parsed meanwhile off
// the page's thread (parse-ahead.js).
import { startupFile } from './startup-file-early.js';
import './style.css';
import '@milkdown/crepe/theme/common/style.css';
import '@milkdown/crepe/theme/frame.css';
import './dark.css';
import { FIRST_SCREEN_CHARS, firstScreenShown, paintFirstScreen } from './first-screen.js';
import { parseFirstChunkAhead } from './editor/parse-ahead.js';
import { markStage, markTextPainted } from './startup-timing.js';
import { pageFontsFor } from './page-fonts.js';

markStage('entry-end');

// The rest of the page is run once the first screen is on screen: its script is large, and
// running it holds the page's thread, so that the first screen would only be rendered after
// it. Without a startup file, or with one whose top the first screen cannot show, it is run
// at once.
startupFile
  .then((startup) => (startup?.read ? pageFontsFor(startup.text.slice(0, FIRST_SCREEN_CHARS)).then(() => startup) : null))
  .then((startup) => {
    if (!startup?.read) return null;
    if (!paintFirstScreen(startup.text)) {
      parseFirstChunkAhead(startup.text);
      return null;
    }
    markStage('first-screen');
    markTextPainted();
    // The text goes to the worker after the first screen's frame: handing it over copies it
    // on this thread (tens of milliseconds for a file of many megabytes).
    return firstScreenShown().then(() => parseFirstChunkAhead(startup.text));
  })
  .finally(() => import('./main.js'));
