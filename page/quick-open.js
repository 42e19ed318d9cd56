// Quick open (Ctrl+P): a small palette over the editor listing the Markdown files under the
// sidebar's folder, at any depth, filtered as the user types (the query's characters in
// order, best first). Enter or a click opens the chosen file through the ordinary open
// path, which asks about unsaved changes first; Escape closes the palette. The files are
// gathered natively off the page's thread (`list_markdown_files`), afresh each time the
// palette opens.
//
// createQuickOpen takes its collaborators as arguments so that tests can hand in stand-ins;
// `initQuickOpen` wires it to the real page modules.

import { errorText } from './error-text.js';
import { rankMatches } from './fuzzy-match.js';

// The rows shown at once; the best ones come first, so more would only be scrolled past.
export const SHOWN_ROWS = 60;

export const noFolderText = 'No folder is open: open a file to list the files of its folder.';
export const limitText = (limit) =>
  `Only the first ${limit.toLocaleString('en-US')} Markdown files of this folder are listed.`;

// bridge: { invoke }; folder(): the sidebar's folder or null; openPath(path): the workflow's
// open; root: the document.
export function createQuickOpen({ bridge, folder, openPath, root = document }) {
  let palette = null; // { overlay, field, list, note, files, rows, selected }
  let opened = 0;

  function close({ focusEditor = true } = {}) {
    if (!palette) return;
    palette.overlay.remove();
    palette = null;
    if (focusEditor) root.querySelector('#editor .ProseMirror')?.focus();
  }

  function markedName(text, positions) {
    const fragment = root.createDocumentFragment();
    const marked = new Set(positions);
    let plain = '';
    const flush = () => {
      if (plain) fragment.append(plain);
      plain = '';
    };
    for (let i = 0; i < text.length; i += 1) {
      if (!marked.has(i)) {
        plain += text[i];
        continue;
      }
      flush();
      const mark = root.createElement('b');
      mark.textContent = text[i];
      fragment.append(mark);
    }
    flush();
    return fragment;
  }

  function select(index) {
    if (!palette || palette.rows.length === 0) return;
    const count = palette.rows.length;
    palette.selected = ((index % count) + count) % count;
    for (const [i, row] of [...palette.list.children].entries()) {
      const on = i === palette.selected;
      row.classList.toggle('quick-open-selected', on);
      row.setAttribute('aria-selected', String(on));
      if (on) row.scrollIntoView?.({ block: 'nearest' });
    }
  }

  function render() {
    if (!palette?.files) return;
    const ranked = rankMatches(palette.files, palette.field.value.trim(), { key: (file) => file.relative, limit: SHOWN_ROWS });
    palette.rows = ranked.map(({ item }) => item);
    const fragment = root.createDocumentFragment();
    for (const { item, positions } of ranked) {
      const row = root.createElement('li');
      row.className = 'quick-open-row';
      row.setAttribute('role', 'option');
      row.dataset.path = item.path;
      row.append(markedName(item.relative, positions));
      fragment.append(row);
    }
    palette.list.replaceChildren(fragment);
    if (ranked.length === 0) palette.status.textContent = palette.files.length ? 'No file matches.' : 'No Markdown files in this folder.';
    else palette.status.textContent = '';
    select(0);
  }

  function choose(path) {
    close({ focusEditor: false });
    Promise.resolve()
      .then(() => openPath(path))
      .catch(() => {});
  }

  function build() {
    const overlay = root.createElement('div');
    overlay.className = 'quick-open';
    overlay.setAttribute('role', 'dialog');
    overlay.setAttribute('aria-label', 'Open a file of the folder');
    const field = root.createElement('input');
    field.type = 'text';
    field.className = 'quick-open-field';
    field.placeholder = 'File name';
    field.spellcheck = false;
    field.setAttribute('aria-label', 'File name');
    const list = root.createElement('ul');
    list.className = 'quick-open-list';
    list.setAttribute('role', 'listbox');
    const status = root.createElement('div');
    status.className = 'quick-open-status';
    const note = root.createElement('div');
    note.className = 'quick-open-note';
    note.hidden = true;
    overlay.append(field, status, list, note);

    field.addEventListener('input', render);
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        close();
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        select(palette.selected + (event.key === 'ArrowDown' ? 1 : -1));
      } else if (event.key === 'Enter') {
        event.preventDefault();
        const chosen = palette?.rows[palette.selected];
        if (chosen) choose(chosen.path);
      }
    });
    list.addEventListener('mousedown', (event) => event.preventDefault());
    list.addEventListener('click', (event) => {
      const row = event.target?.closest?.('.quick-open-row');
      if (row) choose(row.dataset.path);
    });
    field.addEventListener('blur', () => close({ focusEditor: false }));
    return { overlay, field, list, status, note, files: null, rows: [], selected: 0 };
  }

  // Opens the palette, or gives it the focus again when it is open.
  async function open() {
    if (palette) {
      palette.field.focus();
      palette.field.select();
      return;
    }
    const mine = ++opened;
    palette = build();
    (root.getElementById('editor-area') ?? root.body).append(palette.overlay);
    palette.field.focus();
    const shown = palette;
    const where = folder();
    if (!where) {
      shown.status.textContent = noFolderText;
      return;
    }
    shown.status.textContent = 'Listing files\u2026';
    let listing;
    try {
      listing = await bridge.invoke('list_markdown_files', { root: where });
    } catch (error) {
      if (palette === shown) shown.status.textContent = errorText(error);
      return;
    }
    if (palette !== shown || mine !== opened) return;
    shown.files = listing.files;
    if (listing.truncated) {
      shown.note.textContent = limitText(listing.limit);
      shown.note.hidden = false;
    }
    render();
  }

  // Ctrl+P (or Cmd+P) anywhere in the page, caught before the editor sees it.
  function handleKey(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
    if (typeof event.key !== 'string' || event.key.toLowerCase() !== 'p') return;
    event.preventDefault();
    event.stopPropagation();
    open();
  }

  return { open, close, handleKey, isOpen: () => palette !== null };
}
