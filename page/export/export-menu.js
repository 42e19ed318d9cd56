// The toolbar's Export menu: opens and closes the drop-down and sends each entry to its
// route. HTML and print stay in the page; Word, OpenDocument and RTF go to Pandoc on the
// native side through `export_pandoc`.

import { invoke, saveDialog } from '../native.js';
import { readMarkdown } from '../editor-host.js';
import { showToast } from '../toast.js';
import { documentState } from '../document-state.js';
import { errorText } from '../file-workflow.js';
import { exportHtml } from './html-export.js';
import { showPrintView } from './print-view.js';

// The one save-dialog filter of each Pandoc format; the key is also Pandoc's format name.
export const PANDOC_FORMAT_FILTERS = {
  docx: { name: 'Word', extensions: ['docx'] },
  odt: { name: 'OpenDocument', extensions: ['odt'] },
  rtf: { name: 'Rich Text', extensions: ['rtf'] },
};

// The save dialog's title for each Pandoc format.
export const PANDOC_DIALOG_TITLES = {
  docx: 'Export as Word',
  odt: 'Export as OpenDocument',
  rtf: 'Export as RTF',
};

const images = (count) => (count === 1 ? '1 image' : `${count} images`);

// The toast for a finished Pandoc export: the file written, or how many images named in the
// document were not found and how many were left out as no image files (another file, a
// folder, a web address).
export function exportedText({ path, missingResources = 0, leftOut = 0 }) {
  const parts = [];
  if (missingResources) parts.push(`${images(missingResources)} ${missingResources === 1 ? 'was' : 'were'} not found`);
  if (leftOut) parts.push(leftOut === 1 ? '1 image was left out (not an image file)' : `${leftOut} images were left out (not image files)`);
  if (parts.length === 0) return `Exported: ${path}`;
  return `Exported, but ${parts.join(' and ')}`;
}

// Resolves once the page has painted a frame: the frame's callback runs before the paint, a
// task it posts runs after it.
export function afterPaint(win = globalThis) {
  return new Promise((resolve) => win.requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// bridge: { invoke, saveDialog }
// afterPaint() resolves once a frame is painted: the print dialog opens over a window whose
// menu is already gone.
// documentPath() answers the document's file (null when untitled): Pandoc runs in its folder,
// so images named relative to the document are found.
export function createExportMenu({
  bridge,
  readMarkdown,
  showToast,
  exportHtml,
  showPrintView,
  documentPath = () => null,
  afterPaint: painted = afterPaint,
  root = document,
}) {
  async function exportWithPandoc(format) {
    // A failure of the dialog request itself is not caught here.
    const outPath = await bridge.saveDialog({
      title: PANDOC_DIALOG_TITLES[format],
      filters: [PANDOC_FORMAT_FILTERS[format]],
    });
    if (!outPath) return;
    // Read after the dialog, so edits made while it was open are exported too.
    const markdown = readMarkdown();
    let written;
    try {
      written = await bridge.invoke('export_pandoc', { markdown, format, outPath, documentPath: documentPath() ?? '' });
    } catch (error) {
      showToast(errorText(error));
      return;
    }
    showToast(exportedText(written));
  }

  function initExportMenu() {
    const menu = root.querySelector('.export-menu');
    const dropdown = root.getElementById('export-dropdown');

    root.getElementById('btn-export').addEventListener('click', () => {
      dropdown.toggleAttribute('hidden');
    });

    // Any click outside the menu closes it and still does its own work.
    root.addEventListener('click', (event) => {
      if (!menu.contains(event.target)) dropdown.setAttribute('hidden', '');
    });

    dropdown.addEventListener('click', async (event) => {
      const format = event.target instanceof Element ? event.target.getAttribute('data-format') : null;
      // A click on the drop-down itself, between entries, leaves it open.
      if (format === null) return;
      dropdown.setAttribute('hidden', '');
      if (format === 'html') await exportHtml();
      else if (format === 'pdf') {
        await painted();
        showPrintView();
      }
      else await exportWithPandoc(format);
    });
  }

  return { initExportMenu, exportWithPandoc };
}

export const { initExportMenu, exportWithPandoc } = createExportMenu({
  bridge: { invoke, saveDialog },
  readMarkdown,
  showToast,
  exportHtml,
  showPrintView,
  documentPath: () => documentState.currentPath,
});
