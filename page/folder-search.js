// Searching the folder (Ctrl+Shift+F): a view of the sidebar beside Files and Outline with a
// field, match case and whole word (as in the find bar), and the matches of every Markdown
// file under the sidebar's folder, grouped by file, each with its line. The native side
// searches on worker threads and streams each file's matches as "folder-search-results"
// events while the search runs; a new search (or an emptied field) cancels the one before.
// A click on a match opens its file there.
//
// createFolderSearch takes its collaborators as arguments so that tests can hand in
// stand-ins; main.js wires it to the real page modules.

import { errorText } from './error-text.js';

// Typing pauses this long before a search starts.
export const TYPING_PAUSE_MS = 150;

const count = (n, one, many) => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;

export function summaryText(totals) {
  let text = totals.matches === 0 ? 'No results' : `${count(totals.matches, 'match', 'matches')} in ${count(totals.matchedFiles, 'file', 'files')}`;
  if (totals.limited) text += ' (the first ones only)';
  if (totals.listingTruncated) text += '; only part of the folder was searched';
  return text;
}

function toggle(doc, className, text, title) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = className;
  button.textContent = text;
  button.title = title;
  button.setAttribute('aria-pressed', 'false');
  // The field keeps the focus, so the user types on after flipping an option.
  button.addEventListener('mousedown', (event) => event.preventDefault());
  button.addEventListener('click', () => button.setAttribute('aria-pressed', String(button.getAttribute('aria-pressed') !== 'true')));
  return button;
}

// bridge: { invoke, listen }; folder(): the sidebar's folder or null;
// openAt(path, { line, column, length, text, query, matchCase, wholeWord }): opens a match.
export function createFolderSearch({ bridge, folder, openAt, root = document, pauseMs = TYPING_PAUSE_MS }) {
  const doc = root;
  const element = doc.createElement('section');
  element.className = 'folder-search';
  element.setAttribute('aria-label', 'Search the folder');
  element.hidden = true;
  const field = doc.createElement('input');
  field.type = 'text';
  field.className = 'folder-search-field';
  field.placeholder = 'Search the folder';
  field.spellcheck = false;
  field.setAttribute('aria-label', 'Search the folder');
  const matchCase = toggle(doc, 'folder-search-case', 'Aa', 'Match case');
  const wholeWord = toggle(doc, 'folder-search-word', 'W', 'Whole word');
  const row = doc.createElement('div');
  row.className = 'folder-search-row';
  row.append(field, matchCase, wholeWord);
  const status = doc.createElement('div');
  status.className = 'folder-search-status';
  status.setAttribute('aria-live', 'polite');
  const results = doc.createElement('ul');
  results.className = 'folder-search-results';
  element.append(row, status, results);

  let searchNumber = 0;
  let current = null; // { id, query, matchCase, wholeWord, groups: [{ order, item }] }
  let timer = null;

  const options = () => ({
    matchCase: matchCase.getAttribute('aria-pressed') === 'true',
    wholeWord: wholeWord.getAttribute('aria-pressed') === 'true',
  });

  function matchRow(file, match) {
    const item = doc.createElement('li');
    item.className = 'folder-search-match';
    item.dataset.path = file.path;
    item.dataset.line = String(match.line);
    const line = doc.createElement('span');
    line.className = 'folder-search-line';
    line.textContent = String(match.line);
    const text = doc.createElement('span');
    text.className = 'folder-search-text';
    const marked = doc.createElement('mark');
    marked.textContent = match.text.slice(match.from, match.to);
    text.append(match.text.slice(0, match.from).trimStart(), marked, match.text.slice(match.to));
    item.append(line, text);
    return item;
  }

  // One file's group: its path below the folder, its count and its matches.
  function fileGroup(search, file) {
    const group = doc.createElement('li');
    group.className = 'folder-search-file';
    const title = doc.createElement('div');
    title.className = 'folder-search-name';
    title.textContent = file.relative;
    title.title = file.path;
    const badge = doc.createElement('span');
    badge.className = 'folder-search-count';
    badge.textContent = String(file.matches.length);
    title.append(badge);
    const list = doc.createElement('ul');
    const records = new Map();
    for (const match of file.matches) {
      const item = matchRow(file, match);
      records.set(item, match);
      list.append(item);
    }
    list.addEventListener('click', (event) => {
      const item = event.target?.closest?.('.folder-search-match');
      const match = item && records.get(item);
      if (!match) return;
      for (const chosen of results.querySelectorAll('.folder-search-chosen')) chosen.classList.remove('folder-search-chosen');
      item.classList.add('folder-search-chosen');
      Promise.resolve()
        .then(() => openAt(file.path, { line: match.line, column: match.column, length: match.length, text: match.text, query: search.query, matchCase: search.matchCase, wholeWord: search.wholeWord }))
        .catch(() => {});
    });
    group.append(title, list);
    return group;
  }

  // A batch of files arrived: each group goes in its place in the listing's order.
  function received(payload) {
    const search = current;
    if (!search || payload?.id !== search.id) return;
    for (const file of payload.files ?? []) {
      const group = fileGroup(search, file);
      let index = search.groups.findIndex((other) => other.order > file.order);
      if (index === -1) index = search.groups.length;
      results.insertBefore(group, search.groups[index]?.item ?? null);
      search.groups.splice(index, 0, { order: file.order, item: group });
      search.matches += file.matches.length;
    }
    if (!search.done) status.textContent = `Searching\u2026 ${count(search.matches, 'match', 'matches')} so far`;
  }

  function cancel() {
    clearTimeout(timer);
    timer = null;
    current = null;
    searchNumber += 1;
    Promise.resolve()
      .then(() => bridge.invoke('cancel_folder_search', { id: String(searchNumber) }))
      .catch(() => {});
  }

  async function search() {
    clearTimeout(timer);
    timer = null;
    const query = field.value;
    results.replaceChildren();
    if (!query) {
      cancel();
      status.textContent = '';
      return;
    }
    const where = folder();
    if (!where) {
      current = null;
      status.textContent = 'No folder is open: open a file to search its folder.';
      return;
    }
    searchNumber += 1;
    const mine = { id: String(searchNumber), query, ...options(), groups: [], matches: 0, done: false };
    current = mine;
    status.textContent = 'Searching\u2026';
    const flags = [mine.matchCase ? 'case' : '', mine.wholeWord ? 'word' : ''].filter(Boolean).join(' ');
    let totals;
    try {
      totals = await bridge.invoke('search_folder', { id: mine.id, root: where, query, options: flags });
    } catch (error) {
      if (current === mine) status.textContent = errorText(error);
      return;
    }
    if (current !== mine || totals.cancelled) return;
    mine.done = true;
    status.textContent = summaryText(totals);
  }

  function later() {
    clearTimeout(timer);
    timer = setTimeout(search, pauseMs);
  }

  field.addEventListener('input', later);
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      search();
    }
  });
  for (const button of [matchCase, wholeWord]) button.addEventListener('click', () => field.value && search());
  bridge.listen('folder-search-results', received);

  // Gives the field the focus, with `text` in it when given (the editor's selection).
  function focus(text = '') {
    if (text && !text.includes('\n')) {
      field.value = text;
      search();
    }
    field.focus();
    field.select();
  }

  return { name: 'search', label: 'Search', element, focus, search, isSearching: () => current !== null };
}

// Ctrl+Shift+F (or Cmd+Shift+F) anywhere in the page: `show()` brings the search view up.
export function createFolderSearchKey(show) {
  return function handleKey(event) {
    if (!(event.ctrlKey || event.metaKey) || !event.shiftKey || event.altKey) return;
    if (typeof event.key !== 'string' || event.key.toLowerCase() !== 'f') return;
    event.preventDefault();
    event.stopPropagation();
    show();
  };
}
