// The sidebar: the open document's folder as a tree that opens folder by folder. Markdown
// files open in the editor, other files in the system's default application. A right click
// offers Rename, Move and Delete, and on a folder or the tree's empty area New File and New
// Folder; an entry dragged onto a folder (or the empty area, the tree's root) moves there.
// The tree follows the document: when it opens from a folder outside the tree, the tree is
// rebuilt there; a document opened or moved within the tree keeps the tree as it is. After
// a change made here, the folders it touched are listed again in place, so open folders
// stay open. The folders it lists (the root and every folder opened) are watched: an entry
// another program creates, deletes or renames there is put into or taken out of the tree
// in place.
//
// createSidebar takes its collaborators as arguments so that tests can hand in stand-ins;
// the exports at the bottom are the sidebar wired to the real page modules.

import { errorText } from './error-text.js';
import { dirname, invoke, listen, openDialog, openWithDefault, watchFolders } from './native.js';
import { confirmDelete, promptText } from './dialogs.js';
import { showContextMenu } from './context-menu.js';
import { showToast } from './toast.js';
import { folderOf, joinPath, pathBelow } from './paths.js';
import { imagesMayHaveMoved } from './image-address.js';

const CLOSED = '\u25B8 '; // "▸ "
const OPEN = '\u25BE '; // "▾ "
// Entries added to the page at once; a larger folder gets the rest in later frames.
const BATCH = 500;
// Changes reported for a folder within this time are listed again once.
export const FOLDER_CHANGE_PAUSE_MS = 100;

// A Markdown name ends in ".md" or ".markdown", in any mix of cases; only the name counts.
// The part of an entry's name a rename selects first, as file managers do: a file's name
// without its extension ("trip" of "trip.md"); a folder's or a dot-name's whole name.
export function nameWithoutExtension(entry) {
  const dot = entry.name.lastIndexOf('.');
  return entry.is_dir || dot <= 0 ? entry.name : entry.name.slice(0, dot);
}

export function isMarkdownName(name) {
  return /\.(md|markdown)$/i.test(name);
}

// Whether `path` is `folder` itself or lies below it.
export function isSameOrInside(folder, path) {
  if (path === folder) return true;
  return path.startsWith(folder.endsWith('/') ? folder : `${folder}/`);
}

// Where the open document is after `from` went to `to` (itself, or a folder holding it),
// or null when the change did not touch it.
function followedPath(path, from, to) {
  if (path == null || !isSameOrInside(from, path)) return null;
  return path === from ? to : `${to.replace(/\/+$/, '')}${path.slice(from.replace(/\/+$/, '').length)}`;
}

// The folder part of a path ("/" for an entry of the root folder).
function parentOf(path) {
  const cut = path.replace(/\/+$/, '').lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

// A typed name with no extension of its own becomes a Markdown name; a leading dot does
// not start an extension.
export function withMarkdownExtension(name) {
  return /[^.]\.[^./]+$/.test(name) ? name : `${name}.md`;
}

// How far the pointer must move with the button held before a press becomes a drag.
const DRAG_THRESHOLD_PX = 5;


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
  // Every label's record ({ entry, loaded, loading, children }), for the tree's own moves.
  const recordOf = new WeakMap();
  // Paths the open document reaches by a move made here: the tree keeps its root for them.
  const keepRootFor = new Set();

  // `moved(from, to)` is told of every path the sidebar renamed or moved, before the tree
  // is rebuilt, so the open document can follow its file.
  function initSidebar(action, moved = () => {}) {
    sidebar = root.getElementById('sidebar');
    openAction = action;
    movedAction = moved;
    bridge.listen?.('folder-changed', folderChanged);
    installDragging();
    sidebar?.addEventListener('contextmenu', (event) => {
      // Only while the tree shows (not the outline or the folder search).
      if (event.defaultPrevented || treeRoot === null || /\bshowing-/.test(sidebar.className)) return;
      if (event.target?.closest?.('.tree span, .sidebar-switch, .outline, .folder-search')) return;
      event.preventDefault();
      dialogs.showContextMenu(event.clientX, event.clientY, creationItems(treeRoot));
    });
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
    // An untitled document: no file of the tree is the open one, and the tree stays.
    openPath = state.currentPath ?? null;
    markOpenDocument();
    if (state.currentPath == null) return;
    if (keepRootFor.delete(state.currentPath)) return;
    let folder;
    try {
      folder = await bridge.dirname(state.currentPath);
    } catch {
      return;
    }
    if (folder === lastRendered) return;
    // A document of a folder the tree holds keeps the tree, with its open folders.
    if (treeRoot !== null && isSameOrInside(treeRoot, folder)) return;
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
      const record = { entry, loaded: false, loading: false, children: null };
      entryOf.set(label, record);
      recordOf.set(label, record);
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
      if (!record || dragEnded) return;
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
        ...(entry.is_dir ? creationItems(entry.path) : []),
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
      if (pathBelow(path, folder) !== null) listed.delete(path);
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

  // Sends one of the path commands; on success the folders it touched (`touched`) are
  // listed again in place, on failure its text is shown and the tree stays as it is.
  // `movedTo` is the new path of a rename or move: the open document follows it, and the
  // tree keeps its root.
  async function runAndRefresh(command, args, movedTo = null, touched = []) {
    try {
      await bridge.invoke(command, args);
    } catch (error) {
      dialogs.showToast(errorText(error));
      return;
    }
    // An image the document shows may be the file that moved or went.
    imagesMayHaveMoved();
    if (movedTo !== null) {
      const followed = followedPath(openPath, args.from, movedTo);
      if (followed !== null) keepRootFor.add(followed);
      try {
        await movedAction(args.from, movedTo);
      } catch {
        // The document keeps its old path; the tree is still brought up to date.
      }
      if (followed !== null) keepRootFor.delete(followed);
    }
    await relistTouched(touched);
  }

  // Lists the touched folders the tree holds again, and opens the tree down to each one
  // inside it, so that what was put there is seen.
  async function relistTouched(folders) {
    for (const folder of new Set(folders)) {
      if (listed.has(folder)) await relistFolder(folder);
      await revealFolder(folder);
    }
  }

  // Opens the folders from the root down to `folder`, when it lies inside the tree.
  async function revealFolder(folder) {
    if (treeRoot === null || folder === treeRoot || !isSameOrInside(treeRoot, folder)) return;
    const root = treeRoot.replace(/\/+$/, '');
    const parts = folder.slice(root.length + 1).split('/').filter(Boolean);
    let path = root;
    for (const part of parts) {
      path = `${path}/${part}`;
      const label = [...sidebar.querySelectorAll('.tree-dir')].find((candidate) => candidate.dataset.path === path);
      const record = label && recordOf.get(label);
      if (!record) return;
      if (!record.loaded) await toggleFolder(label, record);
      else if (record.children?.hidden) await toggleFolder(label, record);
    }
  }

  async function renameEntry(entry) {
    const answer = await dialogs.promptText(`Rename "${entry.name}" to:`, entry.name, {
      selectEnd: nameWithoutExtension(entry).length,
    });
    if (answer === null || answer === entry.name) return;
    const folder = folderOf(entry.path);
    const renamed = folder === null ? answer : joinPath(folder, answer);
    await runAndRefresh('rename_path', { from: entry.path, newName: answer }, renamed, [parentOf(entry.path)]);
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
    await moveEntryTo(entry, destDir);
  }

  // Moves an entry into a folder (the picker's or the one it was dragged onto).
  async function moveEntryTo(entry, destDir) {
    const dest = destDir.length > 1 ? destDir.replace(/\/+$/, '') : destDir;
    const movedTo = joinPath(destDir, entry.name);
    await runAndRefresh('move_to_dir', { from: entry.path, destDir }, movedTo, [parentOf(entry.path), dest]);
  }

  async function deleteEntry(entry) {
    if (!(await dialogs.confirmDelete(entry.name))) return;
    await runAndRefresh('delete_path', { path: entry.path }, null, [parentOf(entry.path)]);
  }

  function creationItems(folder) {
    return [
      { label: 'New File\u2026', onClick: () => newFile(folder) },
      { label: 'New Folder\u2026', onClick: () => newFolder(folder) },
    ];
  }

  function folderName(folder) {
    return folder.replace(/\/+$/, '').split('/').pop() || folder;
  }

  // Asks for a name and creates an empty file in `folder` (a name without an extension
  // gets ".md"); a new Markdown file opens at once, through the ordinary open.
  async function newFile(folder) {
    const answer = await dialogs.promptText(`New file in "${folderName(folder)}":`, 'Untitled.md');
    if (answer === null || answer.trim() === '') return;
    let path;
    try {
      path = await bridge.invoke('create_file', { dir: folder, name: withMarkdownExtension(answer) });
    } catch (error) {
      dialogs.showToast(errorText(error));
      return;
    }
    await relistTouched([parentOf(path)]);
    if (isMarkdownName(path)) await openAction(path);
  }

  async function newFolder(folder) {
    const answer = await dialogs.promptText(`New folder in "${folderName(folder)}":`, 'New Folder');
    if (answer === null || answer.trim() === '') return;
    let path;
    try {
      path = await bridge.invoke('create_dir', { dir: folder, name: answer });
    } catch (error) {
      dialogs.showToast(errorText(error));
      return;
    }
    await relistTouched([parentOf(path)]);
  }

  // Dragging an entry with the pointer: a press on a label that moves a few pixels becomes
  // a drag; the folder under the pointer is marked, and letting go over it moves the entry
  // there (the tree's empty area stands for its root). Escape, or letting go anywhere else,
  // moves nothing. A folder never takes itself, its own folders or the entry's own folder.
  let drag = null; // { label, entry, x, y, active, target }
  let dragEnded = false;

  function dropTargetAt(x, y) {
    const element = sidebar.ownerDocument.elementFromPoint?.(x, y);
    if (!element || !sidebar.contains(element)) return null;
    const label = element.closest?.('.tree-dir');
    if (label) return { label, path: label.dataset.path };
    if (element.closest?.('.tree span, .sidebar-switch, .outline, .folder-search')) return null;
    return treeRoot === null ? null : { label: null, path: treeRoot };
  }

  function acceptsDrop(target, entry) {
    if (!target) return false;
    if (entry.is_dir && isSameOrInside(entry.path, target.path)) return false;
    return parentOf(entry.path) !== (target.path.length > 1 ? target.path.replace(/\/+$/, '') : target.path);
  }

  function markTarget(target) {
    for (const marked of sidebar.querySelectorAll('.tree-drop-target')) marked.classList.remove('tree-drop-target');
    sidebar.classList.toggle('tree-drop-root', Boolean(target && target.label === null));
    target?.label?.classList.add('tree-drop-target');
  }

  function endDrag() {
    if (!drag) return;
    drag.label.classList.remove('tree-dragged');
    sidebar.classList.remove('tree-dragging');
    markTarget(null);
    if (drag.active) {
      // The click that follows the release must not open or toggle anything.
      dragEnded = true;
      setTimeout(() => {
        dragEnded = false;
      }, 0);
    }
    drag = null;
  }

  function installDragging() {
    if (!sidebar) return;
    const doc = sidebar.ownerDocument;
    sidebar.addEventListener('mousedown', (event) => {
      if (event.button !== 0) return;
      const label = event.target?.closest?.('.tree span');
      const record = label && recordOf.get(label);
      if (!record) return;
      event.preventDefault(); // no text selection while dragging
      drag = { label, entry: record.entry, x: event.clientX, y: event.clientY, active: false, target: null };
    });
    doc.addEventListener('mousemove', (event) => {
      if (!drag) return;
      if (!drag.active) {
        if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_THRESHOLD_PX) return;
        drag.active = true;
        drag.label.classList.add('tree-dragged');
        sidebar.classList.add('tree-dragging');
      }
      const target = dropTargetAt(event.clientX, event.clientY);
      drag.target = acceptsDrop(target, drag.entry) ? target : null;
      markTarget(drag.target);
    });
    doc.addEventListener('mouseup', () => {
      if (!drag) return;
      const { active, target, entry } = drag;
      endDrag();
      if (active && target) moveEntryTo(entry, target.path);
    });
    doc.addEventListener('keydown', (event) => {
      if (drag?.active && event.key === 'Escape') endDrag();
    });
  }

  // The folder the tree shows (its root), or null before the first one.
  function rootFolder() {
    return treeRoot;
  }

  return {
    initSidebar,
    rootFolder,
    renderTree,
    refreshTree,
    buildTreeList,
    rerootListener,
    renameEntry,
    moveEntry,
    moveEntryTo,
    deleteEntry,
    newFile,
    newFolder,
    openWithDefaultApp,
  };
}

export const sidebar = createSidebar({
  bridge: { invoke, dirname, openDialog, openWithDefault, listen, watchFolders },
  dialogs: { promptText, confirmDelete, showContextMenu, showToast },
});

export const {
  initSidebar,
  rootFolder,
  renderTree,
  refreshTree,
  buildTreeList,
  renameEntry,
  moveEntry,
  deleteEntry,
  openWithDefaultApp,
} = sidebar;
export const sidebarRerootListener = sidebar.rerootListener;
