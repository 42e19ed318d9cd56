import { describe, expect, it, vi } from 'vitest';
import { createSidebar, isMarkdownName, nameWithoutExtension, withMarkdownExtension } from '../../page/sidebar.js';

function deferred() {
  let resolve;
  const promise = new Promise((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

// A sidebar over a stand-in bridge. `folders` maps a folder path to its listing (an array of
// DirEntry) or to an error text; `fail` maps a command to the error it rejects with.
function setup({ folders = {}, fail = {}, prompt = null, confirm = true, picked = '/dest', dirOf } = {}) {
  const root = document.implementation.createHTMLDocument('');
  root.body.innerHTML = '<aside id="sidebar"></aside><div id="toast" hidden></div>';
  const calls = [];
  const bridge = {
    invoke: vi.fn(async (command, args) => {
      calls.push([command, args]);
      if (fail[command]) throw fail[command];
      if (command === 'list_dir') {
        const listing = folders[args.path];
        if (typeof listing === 'string') throw listing;
        return listing ?? [];
      }
      return null;
    }),
    dirname: vi.fn(async (path) => (dirOf ? dirOf(path) : path.slice(0, path.lastIndexOf('/')))),
    openDialog: vi.fn(async () => picked),
    openWithDefault: vi.fn(async () => {
      if (fail.openWithDefault) throw fail.openWithDefault;
    }),
  };
  const dialogs = {
    promptText: vi.fn(async () => prompt),
    confirmDelete: vi.fn(async () => confirm),
    showContextMenu: vi.fn(),
    showToast: vi.fn(),
  };
  const sidebar = createSidebar({ bridge, dialogs, root });
  const openAction = vi.fn(async () => {});
  sidebar.initSidebar(openAction);
  const element = root.getElementById('sidebar');
  const labels = () => [...element.querySelectorAll('span')].map((span) => span.textContent);
  const label = (text) => [...element.querySelectorAll('span')].find((span) => span.textContent.endsWith(text));
  const listings = () => calls.filter(([command]) => command === 'list_dir').map(([, args]) => args.path);
  return { sidebar, bridge, dialogs, openAction, element, labels, label, listings, calls, root };
}

const dir = (name, parent = '/notes') => ({ name, path: `${parent}/${name}`, is_dir: true });
const file = (name, parent = '/notes') => ({ name, path: `${parent}/${name}`, is_dir: false });

const NOTES = {
  '/notes': [dir('docs'), file('a.md'), file('b.txt')],
  '/notes/docs': [file('inner.md', '/notes/docs')],
};

describe('Markdown test', () => {
  it('looks at the ending of the name in any case', () => {
    for (const name of ['README.MD', 'Notes.Markdown', 'x.md']) expect(isMarkdownName(name)).toBe(true);
    for (const name of ['notes.md.bak', 'a.mdx', 'Makefile', 'md']) expect(isMarkdownName(name)).toBe(false);
  });
});

describe('rendering', () => {
  it('shows the listing in its order with closed folder markers and file names alone', async () => {
    const { sidebar, element, labels } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    expect(labels()).toEqual(['\u25B8 docs', 'a.md', 'b.txt']);
    const list = element.firstElementChild;
    expect(list.tagName).toBe('UL');
    expect(list.className).toBe('tree');
    expect([...list.querySelectorAll('span')].map((s) => s.className)).toEqual(['tree-dir', 'tree-file', 'tree-file']);
  });

  it('shows a failed listing in the toast and an empty list', async () => {
    const { sidebar, element, dialogs } = setup({ folders: { '/gone': 'Cannot list /gone: No such file or directory (os error 2)' } });
    await sidebar.renderTree('/gone');
    expect(dialogs.showToast).toHaveBeenCalledWith('Cannot list /gone: No such file or directory (os error 2)');
    expect(element.querySelector('ul.tree').children).toHaveLength(0);
  });

  it('shows names with markup characters literally', async () => {
    const { sidebar, labels } = setup({ folders: { '/n': [file('<b>&"x".md', '/n')] } });
    await sidebar.renderTree('/n');
    expect(labels()).toEqual(['<b>&"x".md']);
  });

  it('puts a large folder in by batches, every entry working once it is in', async () => {
    const many = Array.from({ length: 1200 }, (_, i) => file(`n${String(i).padStart(4, '0')}.md`, '/big'));
    const { sidebar, element, openAction, label } = setup({ folders: { '/big': many } });
    await sidebar.renderTree('/big');
    const list = element.querySelector('ul.tree');
    expect(list.children.length).toBeGreaterThan(0);
    expect(list.children.length).toBeLessThan(1200);
    await vi.waitFor(() => expect(list.children).toHaveLength(1200));
    expect(list.lastElementChild.textContent).toBe('n1199.md');
    label('n1199.md').click();
    await flush();
    expect(openAction).toHaveBeenCalledWith('/big/n1199.md');
  });

  it('leaves only the latest of two overlapping renders in the sidebar', async () => {
    const first = deferred();
    const { sidebar, bridge, element } = setup();
    bridge.invoke.mockImplementationOnce(async () => {
      await first.promise;
      return [file('old.md', '/old')];
    });
    const slow = sidebar.renderTree('/old');
    await sidebar.renderTree('/notes');
    first.resolve();
    await slow;
    expect(element.querySelectorAll('ul.tree')).toHaveLength(1);
    expect(element.textContent).not.toContain('old.md');
  });
});

describe('re-root listener', () => {
  it('does nothing without a path and lists the folder of the first path', async () => {
    const { sidebar, listings, labels } = setup({ folders: NOTES });
    await sidebar.rerootListener({ currentPath: null, dirty: true });
    expect(listings()).toEqual([]);
    await sidebar.rerootListener({ currentPath: '/notes/a.md', dirty: false });
    expect(listings()).toEqual(['/notes']);
    expect(labels()).toContain('a.md');
  });

  it('keeps the tree and its open folders while the folder stays the same', async () => {
    const { sidebar, listings, label, labels } = setup({ folders: NOTES });
    await sidebar.rerootListener({ currentPath: '/notes/a.md', dirty: false });
    label('docs').click();
    await flush();
    await sidebar.rerootListener({ currentPath: '/notes/a.md', dirty: true });
    await sidebar.rerootListener({ currentPath: '/notes/other.md', dirty: false });
    expect(listings()).toEqual(['/notes', '/notes/docs']);
    expect(labels()).toContain('\u25BE docs');
  });

  it('renders once for two overlapping notifications of the same folder', async () => {
    const answer = deferred();
    const { sidebar, bridge, listings, element } = setup({ folders: NOTES });
    bridge.dirname.mockImplementation(() => answer.promise);
    const first = sidebar.rerootListener({ currentPath: '/notes/a.md', dirty: false });
    const second = sidebar.rerootListener({ currentPath: '/notes/a.md', dirty: true });
    answer.resolve('/notes');
    await Promise.all([first, second]);
    expect(listings()).toEqual(['/notes']);
    expect(element.querySelectorAll(':scope > ul.tree')).toHaveLength(1);
  });

  it('re-roots when the document moves to another folder and ignores a failed directory request', async () => {
    const { sidebar, bridge, listings } = setup({ folders: NOTES });
    await sidebar.rerootListener({ currentPath: '/notes/a.md' });
    await sidebar.rerootListener({ currentPath: '/elsewhere/b.md' });
    bridge.dirname.mockRejectedValueOnce('Path has no parent directory: /');
    await sidebar.rerootListener({ currentPath: '/' });
    expect(listings()).toEqual(['/notes', '/elsewhere']);
  });
});

describe('folders', () => {
  it('lists a folder once over three clicks: opened, closed, opened again', async () => {
    const { sidebar, label, listings, element } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    const docs = label('docs');

    docs.click();
    await flush();
    expect(docs.textContent).toBe('\u25BE docs');
    const nested = docs.nextElementSibling;
    expect(nested.className).toBe('tree');
    expect(nested.parentElement).toBe(docs.parentElement);
    expect(nested.textContent).toBe('inner.md');

    docs.click();
    await flush();
    expect(docs.textContent).toBe('\u25B8 docs');
    expect(nested.hidden).toBe(true);

    docs.click();
    await flush();
    expect(docs.textContent).toBe('\u25BE docs');
    expect(nested.hidden).toBe(false);
    expect(listings()).toEqual(['/notes', '/notes/docs']);
    expect(element.querySelectorAll('ul.tree')).toHaveLength(2);
  });

  it('ignores clicks while the first listing is under way', async () => {
    const listing = deferred();
    const { sidebar, bridge, label, listings } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    bridge.invoke.mockImplementationOnce(async (command, args) => {
      await listing.promise;
      return NOTES[args.path];
    });
    const docs = label('docs');
    docs.click();
    docs.click();
    docs.click();
    listing.resolve();
    await flush();
    expect(docs.textContent).toBe('\u25BE docs');
    expect(docs.nextElementSibling.hidden).toBe(false);
    expect(listings()).toEqual(['/notes']);
    expect(bridge.invoke).toHaveBeenCalledTimes(2);
  });

  it('shows a folder whose listing failed as open and empty', async () => {
    const { sidebar, label, dialogs } = setup({ folders: { ...NOTES, '/notes/docs': 'Cannot list /notes/docs: Permission denied (os error 13)' } });
    await sidebar.renderTree('/notes');
    label('docs').click();
    await flush();
    expect(dialogs.showToast).toHaveBeenCalledWith('Cannot list /notes/docs: Permission denied (os error 13)');
    expect(label('docs').textContent).toBe('\u25BE docs');
    expect(label('docs').nextElementSibling.children).toHaveLength(0);
  });
});

describe('files', () => {
  it('opens Markdown files in the editor and hands other files to the default application', async () => {
    const { sidebar, label, openAction, bridge } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    label('a.md').click();
    label('b.txt').click();
    await flush();
    expect(openAction).toHaveBeenCalledWith('/notes/a.md');
    expect(bridge.openWithDefault).toHaveBeenCalledWith('/notes/b.txt');
    expect(openAction).toHaveBeenCalledTimes(1);
  });

  it('shows a failure of the default application in the toast', async () => {
    const { sidebar, label, dialogs } = setup({ folders: NOTES, fail: { openWithDefault: 'no application for b.txt' } });
    await sidebar.renderTree('/notes');
    label('b.txt').click();
    await flush();
    expect(dialogs.showToast).toHaveBeenCalledWith('no application for b.txt');
  });

  it('opens a nested Markdown file through the nested list only', async () => {
    const { sidebar, label, openAction } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    label('docs').click();
    await flush();
    label('inner.md').click();
    await flush();
    expect(openAction.mock.calls).toEqual([['/notes/docs/inner.md']]);
  });
});

describe('context menu', () => {
  it('offers Rename, Move and a dangerous Delete at the pointer and keeps the web view menu away', async () => {
    const { sidebar, label, dialogs } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 70 });
    label('a.md').dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    const [x, y, items] = dialogs.showContextMenu.mock.calls[0];
    expect([x, y]).toEqual([40, 70]);
    expect(items.map((item) => [item.label, Boolean(item.danger)])).toEqual([
      ['Rename\u2026', false],
      ['Move to\u2026', false],
      ['Delete', true],
    ]);
  });
});

describe('rename, move and delete', () => {
  const entry = file('a.md');

  it.each([
    ['trip.md', false, 'trip'],
    ['archive.tar.gz', false, 'archive.tar'],
    ['.bashrc', false, '.bashrc'],
    ['README', false, 'README'],
    ['notes.d', true, 'notes.d'],
  ])('the rename field first selects %s up to its extension', (name, isDir, selected) => {
    expect(nameWithoutExtension({ name, path: `/n/${name}`, is_dir: isDir })).toBe(selected);
  });

  it('sends nothing for a cancelled or blank prompt or the same name', async () => {
    for (const prompt of [null, 'a.md']) {
      const { sidebar, calls, dialogs } = setup({ prompt });
      await sidebar.renameEntry(entry);
      expect(dialogs.promptText).toHaveBeenCalledWith('Rename "a.md" to:', 'a.md', { selectEnd: 1 });
      expect(calls).toEqual([]);
    }
  });

  it('renames to a name that differs only in case and lists its folder again in place, open folders staying open', async () => {
    const { sidebar, calls, label } = setup({ folders: NOTES, prompt: 'A.md' });
    await sidebar.renderTree('/notes');
    label('docs').click();
    await flush();
    calls.length = 0;
    await sidebar.renameEntry(entry);
    expect(calls).toEqual([
      ['rename_path', { from: '/notes/a.md', newName: 'A.md' }],
      ['list_dir', { path: '/notes' }],
    ]);
    expect(label('docs').textContent).toBe('\u25BE docs');
  });

  it('moves to the picked folder, and a cancelled picker sends nothing', async () => {
    const { sidebar, calls, bridge } = setup({ folders: NOTES, picked: '/archive' });
    await sidebar.renderTree('/notes');
    calls.length = 0;
    await sidebar.moveEntry(entry);
    expect(bridge.openDialog).toHaveBeenCalledWith({ title: 'Move To', directory: true });
    expect(calls).toEqual([
      ['move_to_dir', { from: '/notes/a.md', destDir: '/archive' }],
      ['list_dir', { path: '/notes' }],
    ]);
    calls.length = 0;
    bridge.openDialog.mockResolvedValueOnce(null);
    await sidebar.moveEntry(entry);
    expect(calls).toEqual([]);
  });

  it('tells where a renamed or moved entry went before rebuilding the tree, and nothing for a delete', async () => {
    for (const [action, picked, expected] of [
      ['renameEntry', '/dest', ['/notes/a.md', '/notes/c.md']],
      ['moveEntry', '/archive/', ['/notes/a.md', '/archive/a.md']],
      ['moveEntry', '/', ['/notes/a.md', '/a.md']],
      ['deleteEntry', '/dest', null],
    ]) {
      const t = setup({ folders: NOTES, prompt: 'c.md', picked });
      const moved = vi.fn(() => t.calls.push(['moved']));
      t.sidebar.initSidebar(t.openAction, moved);
      await t.sidebar.renderTree('/notes');
      t.calls.length = 0;
      await t.sidebar[action](entry);
      if (expected === null) {
        expect(moved, action).not.toHaveBeenCalled();
      } else {
        expect(moved.mock.calls, `${action} to ${picked}`).toEqual([expected]);
        expect(t.calls.map(([command]) => command).slice(1)).toEqual(['moved', 'list_dir']);
      }
    }
  });

  it('deletes after the question, and not after Cancel', async () => {
    const { sidebar, calls, dialogs } = setup({ folders: NOTES });
    await sidebar.renderTree('/notes');
    calls.length = 0;
    await sidebar.deleteEntry(entry);
    expect(dialogs.confirmDelete).toHaveBeenCalledWith('a.md');
    expect(calls).toEqual([['delete_path', { path: '/notes/a.md' }], ['list_dir', { path: '/notes' }]]);
    calls.length = 0;
    dialogs.confirmDelete.mockResolvedValueOnce(false);
    await sidebar.deleteEntry(entry);
    expect(calls).toEqual([]);
  });

  it('shows each failure in the toast and does not rebuild the tree', async () => {
    const failures = {
      rename_path: '/notes/b.md already exists',
      move_to_dir: '/dest/a.md already exists',
      delete_path: 'Cannot delete /notes/a.md: Unable to find or create trash directory',
    };
    const { sidebar, calls, dialogs, element } = setup({ folders: NOTES, fail: failures, prompt: 'b.md' });
    await sidebar.renderTree('/notes');
    const tree = element.firstElementChild;
    calls.length = 0;
    await sidebar.renameEntry(entry);
    await sidebar.moveEntry(entry);
    await sidebar.deleteEntry(entry);
    expect(calls.map(([command]) => command)).toEqual(['rename_path', 'move_to_dir', 'delete_path']);
    expect(dialogs.showToast.mock.calls.map(([text]) => text)).toEqual(Object.values(failures));
    expect(element.firstElementChild).toBe(tree);
  });

  it('does nothing on refresh before the tree has a root', async () => {
    const { sidebar, calls } = setup();
    await sidebar.refreshTree();
    expect(calls).toEqual([]);
  });
});

describe('watched folders', () => {
  function watchedSetup(folders) {
    const handlers = {};
    const watches = [];
    const context = setup({ folders });
    const sidebar = createSidebar({
      bridge: {
        ...context.bridge,
        listen: (event, handler) => {
          handlers[event] = handler;
        },
        watchFolders: vi.fn(async (paths) => watches.push(paths)),
      },
      dialogs: context.dialogs,
      root: context.element.ownerDocument,
      changePauseMs: 0,
    });
    sidebar.initSidebar(vi.fn());
    const changed = async (folder) => {
      handlers['folder-changed'](folder);
      await new Promise((resolve) => setTimeout(resolve, 5));
      await flush();
    };
    return { ...context, sidebar, watches, changed };
  }

  it('watches the root and every folder opened, and puts a changed listing into the tree in place', async () => {
    const folders = {
      '/notes': [dir('docs'), file('a.md'), file('c.md')],
      '/notes/docs': [file('inner.md', '/notes/docs')],
    };
    const { sidebar, watches, changed, labels, label, element } = watchedSetup(folders);
    await sidebar.renderTree('/notes');
    label('docs').click();
    await flush();
    const docsList = element.querySelector('li ul');
    expect(watches.at(-1)).toEqual(['/notes', '/notes/docs']);

    // Another program adds b.md and a folder, and removes c.md.
    folders['/notes'] = [dir('docs'), dir('new'), file('a.md'), file('b.md')];
    await changed('/notes');
    expect(labels()).toEqual(['\u25BE docs', 'inner.md', '\u25B8 new', 'a.md', 'b.md']);
    expect(element.querySelector('li ul')).toBe(docsList);

    folders['/notes/docs'] = [file('inner.md', '/notes/docs'), file('more.md', '/notes/docs')];
    await changed('/notes/docs');
    expect(labels()).toEqual(['\u25BE docs', 'inner.md', 'more.md', '\u25B8 new', 'a.md', 'b.md']);

    // The open folder goes away: its watch ends with it.
    folders['/notes'] = [file('a.md')];
    await changed('/notes');
    expect(labels()).toEqual(['a.md']);
    expect(watches.at(-1)).toEqual(['/notes']);
  });
});

describe('a tree that works like a file manager', () => {
  // A sidebar whose create commands answer the new path and put the entry into the listing.
  function workspaceSetup(options = {}) {
    const folders = structuredClone(NOTES);
    const t = setup({ folders, ...options });
    const listing = t.bridge.invoke.getMockImplementation();
    t.bridge.invoke.mockImplementation(async (command, args) => {
      if (command === 'create_file' || command === 'create_dir') {
        t.calls.push([command, args]);
        if (options.fail?.[command]) throw options.fail[command];
        const path = `${args.dir}/${args.name}`;
        folders[args.dir] = [...(folders[args.dir] ?? []), command === 'create_dir' ? dir(args.name, args.dir) : file(args.name, args.dir)];
        return path;
      }
      return listing(command, args);
    });
    return { ...t, folders };
  }

  it('adds ".md" to a typed name without an extension of its own', () => {
    for (const [typed, name] of [
      ['plan', 'plan.md'],
      ['plan.md', 'plan.md'],
      ['notes.markdown', 'notes.markdown'],
      ['list.txt', 'list.txt'],
      ['.env', '.env.md'],
      ['v1.2 notes', 'v1.2 notes'],
    ]) {
      expect(withMarkdownExtension(typed), typed).toBe(name);
    }
  });

  it('offers New File and New Folder on a folder and on the empty area, and not on a file', async () => {
    const { sidebar, element, dialogs, label } = workspaceSetup();
    await sidebar.renderTree('/notes');
    const menuOf = (target) => {
      target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      return dialogs.showContextMenu.mock.calls.at(-1)[2].map((item) => item.label);
    };
    expect(menuOf(label('docs'))).toEqual(['New File\u2026', 'New Folder\u2026', 'Rename\u2026', 'Move to\u2026', 'Delete']);
    expect(menuOf(label('a.md'))).toEqual(['Rename\u2026', 'Move to\u2026', 'Delete']);
    expect(menuOf(element)).toEqual(['New File\u2026', 'New Folder\u2026']);
  });

  it('creates a file where it was asked for, shows it in place and opens a Markdown file at once', async () => {
    const { sidebar, calls, label, labels, openAction, dialogs } = workspaceSetup({ prompt: 'plan' });
    await sidebar.renderTree('/notes');
    label('docs').click();
    await flush();
    calls.length = 0;
    await sidebar.newFile('/notes/docs');
    expect(dialogs.promptText).toHaveBeenCalledWith('New file in "docs":', 'Untitled.md');
    expect(calls).toEqual([
      ['create_file', { dir: '/notes/docs', name: 'plan.md' }],
      ['list_dir', { path: '/notes/docs' }],
    ]);
    expect(labels()).toEqual(['\u25BE docs', 'inner.md', 'plan.md', 'a.md', 'b.txt']);
    expect(openAction).toHaveBeenCalledWith('/notes/docs/plan.md');

    await sidebar.newFolder('/notes');
    expect(calls.at(-2)).toEqual(['create_dir', { dir: '/notes', name: 'plan' }]);
    expect(labels()).toContain('\u25B8 plan');
    expect(openAction).toHaveBeenCalledTimes(1);
  });

  it('opens a closed folder that a new entry went into, and one closed after it was listed', async () => {
    const t = workspaceSetup({ prompt: 'fresh.md' });
    await t.sidebar.renderTree('/notes');
    await t.sidebar.newFile('/notes/docs');
    expect(t.labels()).toEqual(['\u25BE docs', 'inner.md', 'fresh.md', 'a.md', 'b.txt']);
    t.label('docs').click();
    expect(t.labels()).toContain('\u25B8 docs');
    await t.sidebar.newFolder('/notes/docs');
    expect(t.labels()).toContain('\u25BE docs');
    expect(t.element.querySelector('ul.tree ul.tree').hidden).toBe(false);
  });

  it('shows a refused name in the toast and opens nothing; a cancelled prompt sends nothing', async () => {
    const refused = workspaceSetup({ prompt: 'a.md', fail: { create_file: '/notes/a.md already exists' } });
    await refused.sidebar.renderTree('/notes');
    await refused.sidebar.newFile('/notes');
    expect(refused.dialogs.showToast).toHaveBeenCalledWith('/notes/a.md already exists');
    expect(refused.openAction).not.toHaveBeenCalled();

    const cancelled = workspaceSetup({ prompt: null });
    await cancelled.sidebar.renderTree('/notes');
    cancelled.calls.length = 0;
    await cancelled.sidebar.newFile('/notes');
    await cancelled.sidebar.newFolder('/notes');
    expect(cancelled.calls).toEqual([]);
  });

  it('moves an entry dragged onto a folder; the open document follows and the tree keeps its root', async () => {
    const t = workspaceSetup();
    const moved = vi.fn(async () => {});
    t.sidebar.initSidebar(t.openAction, moved);
    await t.sidebar.rerootListener({ currentPath: '/notes/a.md' });
    const under = { element: null };
    t.root.elementFromPoint = () => under.element;
    const drag = (label, over, { distance = 30 } = {}) => {
      under.element = over;
      label.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, clientX: 10, clientY: 10 }));
      t.root.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 10 + distance, clientY: 10 + distance }));
      t.root.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: 10 + distance, clientY: 10 + distance }));
    };
    const moves = () => t.calls.filter(([command]) => command === 'move_to_dir').map(([, args]) => args);

    // Moves that would do nothing or could not be: onto its own folder (the empty area is the
    // root), a folder onto itself, a press that hardly moves (a click).
    drag(t.label('a.md'), t.element);
    drag(t.label('docs'), t.label('docs'));
    drag(t.label('b.txt'), t.label('docs'), { distance: 1 });
    await flush();
    expect(moves()).toEqual([]);

    t.folders['/notes'] = [dir('docs'), file('b.txt')];
    t.folders['/notes/docs'] = [file('a.md', '/notes/docs'), file('inner.md', '/notes/docs')];
    drag(t.label('a.md'), t.label('docs'));
    await vi.waitFor(() => expect(t.labels()).toEqual(['\u25BE docs', 'a.md', 'inner.md', 'b.txt']));
    expect(moves()).toEqual([{ from: '/notes/a.md', destDir: '/notes/docs' }]);
    expect(moved).toHaveBeenCalledWith('/notes/a.md', '/notes/docs/a.md');
    // The document follows into the folder: the tree keeps its root and marks it there.
    await t.sidebar.rerootListener({ currentPath: '/notes/docs/a.md' });
    expect(t.sidebar.rootFolder()).toBe('/notes');
    expect(t.element.querySelector('.tree-open').dataset.path).toBe('/notes/docs/a.md');
  });

  it('keeps its root for a document opened inside it, marks no file while the document is untitled, and re-roots outside', async () => {
    const t = workspaceSetup();
    await t.sidebar.rerootListener({ currentPath: '/notes/a.md' });
    t.label('docs').click();
    await flush();
    await t.sidebar.rerootListener({ currentPath: '/notes/docs/inner.md' });
    expect(t.sidebar.rootFolder()).toBe('/notes');
    expect(t.element.querySelectorAll('.tree-open')).toHaveLength(1);
    await t.sidebar.rerootListener({ currentPath: null });
    expect(t.element.querySelectorAll('.tree-open')).toHaveLength(0);
    expect(t.labels()).toContain('inner.md');
    await t.sidebar.rerootListener({ currentPath: '/elsewhere/x.md' });
    expect(t.sidebar.rootFolder()).toBe('/elsewhere');
  });
});
