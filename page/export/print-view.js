// The print view: the rendered document in the page's `print-view` element for the length
// of one print through the web view's print dialog (the user's route to PDF). The print
// rules of the page stylesheet show only this element on paper.

import { listen } from '../native.js';
import { readMarkdown } from '../editor-host.js';
import { exportStylesheet } from './export-renderer.js';
import { renderDocument } from './rendered-body.js';

// The native side's notice that the print operation has ended, printed or cancelled.
// WebKitGTK does not deliver "afterprint" after a cancelled dialog, so this one empties the
// view then.
export const PRINT_ENDED_EVENT = 'print-ended';

// win: the window whose print() opens the dialog and which delivers "afterprint".
// listen: subscribes to a native event and answers a function that unsubscribes.
export function createPrintView({ root = document, win = window, readMarkdown, listen }) {
  function clear() {
    root.getElementById('print-view').replaceChildren();
  }

  return function showPrintView() {
    // The renderer escapes raw HTML, so the document cannot add elements of its own.
    root.getElementById('print-view').innerHTML =
      `<style>${exportStylesheet}</style>` + renderDocument(readMarkdown());
    win.addEventListener('afterprint', clear, { once: true });
    const stop = listen(PRINT_ENDED_EVENT, () => {
      stop();
      clear();
    });
    win.print();
  };
}

export const showPrintView = createPrintView({ readMarkdown, listen });
