// The sidebar: the open document's folder as a tree that opens folder by folder. Markdown
// files open in the editor, other files in the system's default application, and a right
// click offers Rename, Move and Delete. The tree follows the document: when its path moves
// to another folder, the tree is rebuilt there. The folders it lists (the root and every
// folder opened) are watched: an entry another program creates, deletes or renames there is
// put into or taken out of the tree in place, and open folders stay open.
//
// createSidebar takes its collaborators as arguments so that tests can hand in stand-ins;
// the exports at the bottom are the sidebar wired to the real page modules.

import { dirname, invoke, listen, openDialog, openWithDefault, watchFolders } from './native.js';
import { confirmDelete, promptText } from './dialogs.js';
import { showContextMenu } from './context-menu.js';
import { showToast } from './toast.js';
import { imagesMayHaveMoved } from './image-address.js';

const CLOSED = '\u25B8 '; // "▸ "
const OPEN = '\u25BE '; // "▾ "
// Entries added to the page at once; a larger folder gets the rest in later frames.
const BATCH = 500;
// Changes reported for a folder within this time are listed again once.
export const FOLDER_CHANGE_PAUSE_MS = 100;

// A Markdown name ends in ".md" or ".markdown", in any mix of cases; only the name counts.
export function isMarkdownName(name) {
  return /\.(md|markdown)$/i.test(name);
}

function errorText(error) {
  return typeof error === 'string' ? error : String(error);
}

// bridge: { invoke, dirname, openDialog, openWithDefault }, and optionally { listen,
//   watchFolders } for the folders' watch
// dialogs: { promptText, confirmDelete, showContextMenu, showToast }
export function createSidebar({ bridge, dialogs, root = document, changePauseMs = FOLDER_CHANGE_PAUSE_MS }) {
  let sidebar = null;
  let openAction = () => {};
  let movedAction = () => {};
  let treeRoot = null;
  // The open document's path: its entry in the tree is marked.
  let openPath = null;
  let lastRendered = null;
  // Each render empties the sidebar at once; only the latest one puts its list in, so
  // overlapping renders never leave two trees behind.
  let renderCount = 0;
  // The listed folders: path → { list, update }, `update(entries)` putting a new listing
  // into the list in place.
  const listed = new Map();
  let watched = '';
  const pendingChanges = new Map(); // folder → timer

  // `moved(from, to)` is told of every path the sidebar renamed or moved, before the tree
  // is rebuilt, so the open document can follow its file.
  function initSidebar(action, moved = () => {}) {
    sidebar = root.getElementById('sidebar');
    openAction = action;
    movedAction = moved;
    bridge.listen?.('folder-changed', folderChanged);
  }

  // The folders in the tree now: the root's list and every folder opened (a closed one
  // too, so that it is up to date when shown again).
  function shownFolders() {
    const folders = [];
    for (const [folder, { list }] of listed) {
      if (list.isConnected && sidebar.contains(list)) folders.push(folder);
    }
    return folders;
  }

  // Hands the native side the folders to watch when they changed.
  function syncWatches() {
    if (!bridge.watchFolders) return;
    const folders = shownFolders();
    const key = JSON.stringify(folders);
    if (key === watched) return;
    watched = key;
    Promise.resolve()
      .then(() => bridge.watchFolders(folders))
      .catch(() => {});
  }

  function folderChanged(folder) {
    if (!listed.has(folder)) return;
    clearTimeout(pendingChanges.get(folder));
    pendingChanges.set(
      folder,
      setTimeout(() => {
        pendingChanges.delete(folder);
        relistFolder(folder);
      }, changePauseMs),
    );
  }

  // Lists a shown folder again and puts the listing into its list in place.
  async function relistFolder(folder) {
    const record = listed.get(folder);
    if (!record || !record.list.isConnected) return;
    let entries;
    try {
      entries = await bridge.invoke('list_dir', { path: folder });
    } catch {
      return; // the folder itself went away: its parent's listing takes it out
    }
    if (listed.get(folder) !== record) return;
    record.update(entries ?? []);
    syncWatches();
  }

  function openWithDefaultApp(path) {
    return bridge.openWithDefault(path);
  }

  async function renderTree(folder) {
    treeRoot = folder;
    const render = ++renderCount;
    // Only the tree is replaced: the sidebar may hold other parts beside it (outline.js).
    removeTrees();
    listed.clear();
    const list = await buildTreeList(folder);
    if (render === renderCount) {
      removeTrees();
      sidebar.append(list);
      syncWatches();
    }
  }

  function removeTrees() {
    for (const child of [...sidebar.children]) if (child.classList.contains('tree')) child.remove();
  }

  async function refreshTree() {
    if (treeRoot !== null) await renderTree(treeRoot);
  }

  // The second DocumentState listener: roots the tree at the document's folder whenever
  // that folder changes. The folder is recorded before rendering, so that of two
  // notifications in quick succession only the first renders.
  async function rerootListener(state) {
    if (state.currentPath == null) return;
    openPath = state.currentPath;
    markOpenDocument();
    let folder;
    try {
      folder = await bridge.dirname(state.currentPath);
    } catch {
      return;
    }
    if (folder === lastRendered) return;
    lastRendered = folder;
    await renderTree(folder);
  }

  // Builds the list of one folder. Every entry is put into a document fragment first and
  // the list gets it in one step; one listener per list serves all its labels, so a folder
  // of thousands of entries costs one layout, not one per entry.
  async function buildTreeList(folder) {
    let entries = [];
    try {
      entries = await bridge.invoke('list_dir', { path: folder });
    } catch (error) {
      dialogs.showToast(errorText(error));
    }
    const doc = sidebar?.ownerDocument ?? root;
    const list = doc.createElement('ul');
    list.className = 'tree';
    const entryOf = new Map();
    let all = entries ?? [];
    const makeItem = (entry) => {
      const item = doc.createElement('li');
      const label = doc.createElement('span');
      label.className = entry.is_dir ? 'tree-dir' : 'tree-file';
      label.textContent = entry.is_dir ? CLOSED + entry.name : entry.name;
      label.dataset.path = entry.path;
      if (entry.path === openPath) markLabel(label, true);
      item.appendChild(label);
      entryOf.set(label, { entry, loaded: false, loading: false, children: null });
      return item;
    };
    const addEntries = (from, to) => {
      const fragment = doc.createDocumentFragment();
      for (let i = from; i < to; i += 1) fragment.appendChild(makeItem(all[i]));
      list.appendChild(fragment);
    };
    // A very large folder goes in one batch per frame after the first, so the window keeps
    // answering while thousands of entries are styled and laid out.
    addEntries(0, Math.min(all.length, BATCH));
    const view = doc.defaultView;
    const nextFrame = view?.requestAnimationFrame?.bind(view) ?? ((run) => setTimeout(run, 0));
    let complete = all.length <= BATCH;
    const addRest = (from) => {
      if (from >= all.length) return;
      nextFrame(() => {
        addEntries(from, Math.min(all.length, from + BATCH));
        complete = from + BATCH >= all.length;
        addRest(from + BATCH);
      });
    };
    addRest(BATCH);

    // A new listing of the folder: entries still there keep their items (an open folder
    // stays open), new ones are put in their place in the listing's order, and gone ones
    // are taken out with whatever they showed.
    const update = (fresh) => {
      if (!complete) {
        setTimeout(() => update(fresh), 50);
        return;
      }
      const keyOf = (entry) => `${entry.is_dir ? 'd' : 'f'}/${entry.name}`;
      const items = new Map();
      for (const item of list.children) {
        const record = entryOf.get(item.firstElementChild);
        if (record) items.set(keyOf(record.entry), item);
      }
      let next = list.firstElementChild;
      for (const entry of fresh) {
        const key = keyOf(entry);
        let item = items.get(key);
        if (item) items.delete(key);
        else item = makeItem(entry);
        if (item === next) next = next.nextElementSibling;
        else list.insertBefore(item, next);
      }
      for (const item of items.values()) {
        const label = item.firstElementChild;
        const record = entryOf.get(label);
        entryOf.delete(label);
        if (record?.entry.is_dir) forgetListed(record.entry.path);
        item.remove();
      }
      all = fresh;
    };
    listed.set(folder, { list, update });

    // Labels of nested lists are not in this list's map, so each list answers only for
    // its own entries.
    const recordFor = (event) => {
      const label = event.target?.closest?.('span');
      return label ? [label, entryOf.get(label)] : [null, undefined];
    };
    list.addEventListener('click', (event) => {
      const [label, record] = recordFor(event);
      if (!record) return;
      if (record.entry.is_dir) {
        toggleFolder(label, record);
      } else {
        openFile(record.entry);
      }
    });
    list.addEventListener('contextmenu', (event) => {
      const [, record] = recordFor(event);
      if (!record) return;
      event.preventDefault();
      const { entry } = record;
      dialogs.showContextMenu(event.clientX, event.clientY, [
        { label: 'Rename\u2026', onClick: () => renameEntry(entry) },
        { label: 'Move to\u2026', onClick: () => moveEntry(entry) },
        { label: 'Delete', danger: true, onClick: () => deleteEntry(entry) },
      ]);
    });
    return list;
  }

  // A folder taken out of the tree, with the folders listed inside it.
  function forgetListed(folder) {
    for (const path of [...listed.keys()]) {
      if (path === folder || path.startsWith(folder.endsWith('/') ? folder : `${folder}/`)) listed.delete(path);
    }
  }

  function markLabel(label, open) {
    label.classList.toggle('tree-open', open);
    if (open) label.setAttribute('aria-current', 'page');
    else label.removeAttribute('aria-current');
  }

  function markOpenDocument() {
    if (!sidebar) return;
    for (const label of sidebar.querySelectorAll('.tree-open')) markLabel(label, false);
    for (const label of sidebar.querySelectorAll('.tree-file')) if (label.dataset.path === openPath) markLabel(label, true);
  }

  // The first click lists the folder; later clicks only hide or show what it listed then
  // (kept up to date by the folder's watch).
  async function toggleFolder(label, record) {
    const { name, path } = record.entry;
    if (!record.loaded) {
      record.loaded = true;
      record.loading = true;
      record.children = await buildTreeList(path);
      label.after(record.children);
      label.textContent = OPEN + name;
      record.loading = false;
      syncWatches();
      return;
    }
    if (record.loading) return;
    const children = record.children;
    children.hidden = !children.hidden;
    label.textContent = (children.hidden ? CLOSED : OPEN) + name;
  }

  function openFile(entry) {
    if (isMarkdownName(entry.name)) {
      Promise.resolve()
        .then(() => openAction(entry.path))
        .catch(() => {});
      return;
    }
    Promise.resolve()
      .then(() => openWithDefaultApp(entry.path))
      .catch((error) => dialogs.showToast(errorText(error)));
  }

  // Sends one of the path commands; on success the whole tree is rebuilt, on failure its
  // text is shown and the tree stays as it is. `movedTo` is the new path of a rename or move.
  async function runAndRefresh(command, args, movedTo = null) {
    try {
      await bridge.invoke(command, args);
    } catch (error) {
      dialogs.showToast(errorText(error));
      return;
    }
    // An image the document shows may be the file that moved or went.
    imagesMayHaveMoved();
    if (movedTo !== null) {
      try {
        await movedAction(args.from, movedTo);
      } catch {
        // The document keeps its old path; the tree is still rebuilt.
      }
    }
    await refreshTree();
  }

  async function renameEntry(entry) {
    const answer = await dialogs.promptText(`Rename "${entry.name}" to:`, entry.name);
    if (answer === null || answer === entry.name) return;
    const folder = entry.path.slice(0, entry.path.lastIndexOf('/') + 1);
    await runAndRefresh('rename_path', { from: entry.path, newName: answer }, folder + answer);
  }

  async function moveEntry(entry) {
    let destDir;
    try {
      destDir = await bridge.openDialog({ title: 'Move To', directory: true });
    } catch (error) {
      dialogs.showToast(errorText(error));
      return;
    }
    if (typeof destDir !== 'string' || destDir === '') return;
    await runAndRefresh('move_to_dir', { from: entry.path, destDir }, `${destDir.replace(/\/+$/, '')}/${entry.name}`);
  }

  async function deleteEntry(entry) {
    if (!(await dialogs.confirmDelete(entry.name))) return;
    await runAndRefresh('delete_path', { path: entry.path });
  }

  return {
    initSidebar,
    renderTree,
    refreshTree,
    buildTreeList,
    rerootListener,
    renameEntry,
    moveEntry,
    deleteEntry,
    openWithDefaultApp,
  };
}

export const sidebar = createSidebar({
  bridge: { invoke, dirname, openDialog, openWithDefault, listen, watchFolders },
  dialogs: { promptText, confirmDelete, showContextMenu, showToast },
});

export const {
  initSidebar,
  renderTree,
  refreshTree,
  buildTreeList,
  renameEntry,
  moveEntry,
  deleteEntry,
  openWithDefaultApp,
} = sidebar;
export const sidebarRerootListener = sidebar.rerootListener;
