// Links from the document to other Markdown files (`[sites](supportedsites.md)`,
// `[colours](docs/options.md#colours)`): Ctrl+click opens the file in the window through the
// page's one open path (which asks about unsaved changes first), then scrolls to the heading
// the link names. A link to a file that is not there says so in the toast.

import { activeEditor } from './editor/active-editor.js';
import { fragmentId } from './editor/heading-anchors.js';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const MARKDOWN_FILE = /\.(?:md|markdown)$/i;

// The file path part and the heading of a link address `href`: { file, heading }, the file
// still percent-encoded as written; null for an address that is not a relative link to a
// Markdown file (a web address, "#heading", an absolute path or "//host/...").
export function documentLink(href) {
  if (typeof href !== 'string' || SCHEME.test(href) || href.startsWith('#') || href.startsWith('/')) return null;
  const hash = href.indexOf('#');
  const beforeHash = hash < 0 ? href : href.slice(0, hash);
  const file = beforeHash.replace(/\?.*$/, '');
  if (!MARKDOWN_FILE.test(file)) return null;
  return { file, heading: hash < 0 ? '' : fragmentId(href.slice(hash)) };
}

// The path of the file `file` (as documentLink gives it) names, read against the folder of
// the document at `documentPath`; null for an untitled document.
export function linkedPath(file, documentPath) {
  if (!documentPath || !documentPath.includes('/')) return null;
  const folder = documentPath.slice(0, documentPath.lastIndexOf('/'));
  const base = `file://${folder.split('/').map(encodeURIComponent).join('/')}/`;
  try {
    return decodeURIComponent(new URL(file, base).pathname);
  } catch {
    return null;
  }
}

// `state` is the document state ({ currentPath }), `openPath` the page's open path,
// `invoke` the native bridge's (for the file's identity, null when it is missing),
// `showToast` the toast's; `reveal(id)` scrolls the shown document to a heading.
export function createLinkedDocuments({ state, openPath, invoke, showToast, reveal = revealInActiveEditor }) {
  // Follows `href` when it links to a Markdown file; answers whether it does.
  function followDocumentLink(href) {
    const link = documentLink(href);
    if (!link) return false;
    const path = linkedPath(link.file, state.currentPath);
    (async () => {
      if (!path) {
        showToast(`"${link.file}" is beside the document's file: save the document first to open it`);
        return;
      }
      if (path !== state.currentPath) {
        const identity = await invoke('file_identity', { path }).catch(() => null);
        if (!identity) {
          showToast(`The linked file ${path} does not exist`);
          return;
        }
        await openPath(path);
        // The question about unsaved changes was answered with Cancel, or the read failed
        // (the toast said why).
        if (state.currentPath !== path) return;
      }
      if (link.heading) reveal(link.heading);
    })();
    return true;
  }

  return { followDocumentLink };
}

// Scrolls the editor the page shows now to the heading with id `id`, once its headings have
// their ids (the first frame after the document is shown).
function revealInActiveEditor(id) {
  requestAnimationFrame(() => {
    const editor = activeEditor();
    if (editor?.lazy?.revealHeading) editor.lazy.revealHeading(editor.view, id);
  });
}
