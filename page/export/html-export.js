// The HTML export: the document as one standalone HTML file, written with `save_file`.
// It changes nothing about the document itself: path, dirty flag and title stay.

import { invoke, saveDialog } from '../native.js';
import { documentState } from '../document-state.js';
import { readMarkdown } from '../editor-host.js';
import { showToast } from '../toast.js';
import { errorText } from '../file-workflow.js';
import { exportStylesheet } from './export-renderer.js';
import { renderDocument } from './rendered-body.js';

export const HTML_FILTERS = [{ name: 'HTML', extensions: ['html'] }];

// The file name of the document's path (split at "/" and at "\"), or "Untitled" for a
// document without one.
export function exportTitle(state = documentState) {
  if (state.currentPath == null) return 'Untitled';
  const parts = state.currentPath.split(/[/\\]/);
  return parts[parts.length - 1];
}

// Escapes the title for the title element; the apostrophe stays as it is.
export function escapeTitle(title) {
  return title
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;');
}

// The exported file: a fixed frame around the rendered Markdown, with no line feed after
// the last line.
export function buildHtmlDocument(markdown, title) {
  return (
    '<!doctype html>\n' +
    '<html>\n' +
    '<head>\n' +
    '<meta charset="utf-8">\n' +
    `<title>${escapeTitle(title)}</title>\n` +
    `<style>${exportStylesheet}</style>\n` +
    '</head>\n' +
    '<body>\n' +
    `${renderDocument(markdown)}\n` +
    '</body>\n' +
    '</html>'
  );
}

// bridge: { invoke, saveDialog }
// state: the DocumentState record ({ currentPath })
export function createHtmlExport({ bridge, state, readMarkdown, showToast }) {
  return async function exportHtml() {
    // A failure of the dialog request itself is not caught here.
    const path = await bridge.saveDialog({ title: 'Export as HTML', filters: HTML_FILTERS });
    if (!path) return;
    const content = buildHtmlDocument(readMarkdown(), exportTitle(state));
    try {
      await bridge.invoke('save_file', { path, content });
    } catch (error) {
      showToast(errorText(error));
      return;
    }
    showToast(`Exported: ${path}`);
  };
}

export const exportHtml = createHtmlExport({
  bridge: { invoke, saveDialog },
  state: documentState,
  readMarkdown,
  showToast,
});
