import { describe, expect, it, vi } from 'vitest';


import { createDocumentState } from '../../page/document-state.js';
import { createDiskWatch, missingText, reloadedText } from '../../page/disk-watch.js';
import { createFileWorkflow, movedPath } from '../../page/file-workflow.js';

const PATH = '/notes/doc.md';

// A disk of one folder: each write gives the file a new identity, as a real write does.
function setup({ dirty = false, diskChoice = 'keep', overwrite = true } = {}) {
  const files = new Map([[PATH, { text: 'original', id: 1 }]]);
  let nextId = 2;
  const disk = {
    write(path, text) {
      files.set(path, { text, id: nextId++ });
    },
    remove(path) {
      files.delete(path);
    },
    // A rename keeps the file, and so its identity.
    move(from, to) {
      files.set(to, files.get(from));
      files.delete(from);
    },
    text: (path) => files.get(path)?.text,
  };
  const state = createDocumentState();
  state.currentPath = PATH;
  state.dirty = dirty;
  // `pending`: keystrokes the editor has not reported yet (its pause has not passed).
  const editor = {
    text: 'original',
    pending: false,
    loadMarkdown: vi.fn(async (text) => (editor.text = text)),
    settleChanges: () => {
      if (!editor.pending) return false;
      editor.pending = false;
      state.setDirty(true);
      return true;
    },
  };
  const bridge = {
    invoke: vi.fn(async (name, { path }) => {
      if (name === 'file_identity') return files.has(path) ? `id${files.get(path).id}` : null;
      if (name === 'open_file') {
        if (!files.has(path)) throw `Cannot read ${path}: No such file or directory (os error 2)`;
        disk.onRead?.();
        return files.get(path).text;
      }
      throw new Error(`unexpected command ${name}`);
    }),
    watchFile: vi.fn(async () => null),
  };
  const askDiskChange = vi.fn(async () => diskChoice);
  const confirmOverwrite = vi.fn(async () => overwrite);
  const showToast = vi.fn();
  const watch = createDiskWatch({
    bridge,
    state,
    editor,
    askDiskChange,
    confirmOverwrite,
    showToast,
    missingGraceMs: 5,
  });
  // An own save as the file workflow makes it.
  const save = () =>
    watch.saveTo(PATH, async () => {
      disk.write(PATH, editor.text);
      state.setCurrentPath(PATH);
      return true;
    });
  return { disk, state, editor, bridge, askDiskChange, confirmOverwrite, showToast, watch, save };
}

async function opened(t) {
  await t.watch.track(PATH, await t.watch.identityBeforeRead(PATH));
  expect(t.bridge.watchFile).toHaveBeenCalledWith(PATH);
  return t;
}

describe('changes made on disk by another program', () => {
  it('reload a clean document with a toast', async () => {
    const t = await opened(setup());
    t.disk.write(PATH, 'theirs');
    await t.watch.fileChanged(PATH);
    expect(t.editor.text).toBe('theirs');
    expect(t.state.dirty).toBe(false);
    expect(t.showToast).toHaveBeenCalledWith(reloadedText('doc.md'));
    expect(t.askDiskChange).not.toHaveBeenCalled();
  });

  it('ask for a dirty document: keep mine leaves it, load theirs replaces it', async () => {
    const keep = await opened(setup({ dirty: true, diskChoice: 'keep' }));
    keep.disk.write(PATH, 'theirs');
    await keep.watch.fileChanged(PATH);
    expect(keep.askDiskChange).toHaveBeenCalledWith('doc.md');
    expect(keep.editor.loadMarkdown).not.toHaveBeenCalled();
    expect(keep.state.dirty).toBe(true);
    // The change was seen and kept over: saving does not ask again.
    keep.editor.text = 'mine';
    expect(await keep.save()).toBe(true);
    expect(keep.confirmOverwrite).not.toHaveBeenCalled();
    expect(keep.disk.text(PATH)).toBe('mine');

    const load = await opened(setup({ dirty: true, diskChoice: 'load' }));
    load.disk.write(PATH, 'theirs');
    await load.watch.fileChanged(PATH);
    expect(load.editor.text).toBe('theirs');
    expect(load.state.dirty).toBe(false);
  });

  it('ask when keystrokes are still waiting for the editor\'s pause, before or during the read', async () => {
    for (const typedWhile of ['before the report', 'while the file is read']) {
      const t = await opened(setup({ diskChoice: 'keep' }));
      t.editor.text = 'original typed';
      if (typedWhile === 'before the report') t.editor.pending = true;
      else t.disk.onRead = () => (t.editor.pending = true);
      t.disk.write(PATH, 'theirs');
      await t.watch.fileChanged(PATH);
      expect(t.askDiskChange, typedWhile).toHaveBeenCalledWith('doc.md');
      expect(t.editor.text, typedWhile).toBe('original typed');
      expect(t.state.dirty, typedWhile).toBe(true);
      expect(t.showToast, typedWhile).not.toHaveBeenCalled();
    }
  });

  it('ignore the reports of its own saves and of unchanged files', async () => {
    const t = await opened(setup());
    t.editor.text = 'mine';
    // The report arrives while the save is still running, and again after it.
    const saving = t.save();
    const during = t.watch.fileChanged(PATH);
    await Promise.all([saving, during]);
    await t.watch.fileChanged(PATH);
    await t.watch.fileChanged('/elsewhere.md');
    expect(t.editor.loadMarkdown).not.toHaveBeenCalled();
    expect(t.askDiskChange).not.toHaveBeenCalled();
    expect(t.showToast).not.toHaveBeenCalled();
  });

  it('ask before a save overwrites a change it has not seen', async () => {
    const declined = await opened(setup({ dirty: true, overwrite: false }));
    declined.disk.write(PATH, 'theirs'); // no report arrived (yet)
    declined.editor.text = 'mine';
    expect(await declined.save()).toBe(false);
    expect(declined.confirmOverwrite).toHaveBeenCalledWith('doc.md');
    expect(declined.disk.text(PATH)).toBe('theirs');

    const accepted = await opened(setup({ dirty: true, overwrite: true }));
    accepted.disk.write(PATH, 'theirs');
    accepted.editor.text = 'mine';
    expect(await accepted.save()).toBe(true);
    expect(accepted.disk.text(PATH)).toBe('mine');
    // Saved and recorded: the next save does not ask.
    expect(await accepted.save()).toBe(true);
    expect(accepted.confirmOverwrite).toHaveBeenCalledTimes(1);
  });

  it('keep a deleted file\'s document dirty with its path, and save writes it back', async () => {
    const t = await opened(setup());
    t.disk.remove(PATH);
    await t.watch.fileChanged(PATH);
    expect(t.state.dirty).toBe(true);
    expect(t.state.currentPath).toBe(PATH);
    expect(t.editor.text).toBe('original');
    expect(t.showToast).toHaveBeenCalledWith(missingText('doc.md'));
    expect(await t.save()).toBe(true);
    expect(t.confirmOverwrite).not.toHaveBeenCalled();
    expect(t.disk.text(PATH)).toBe('original');
  });

  it('treat a file replaced by remove-then-write as changed, not deleted', async () => {
    const t = await opened(setup());
    t.disk.remove(PATH);
    const check = t.watch.fileChanged(PATH);
    t.disk.write(PATH, 'rewritten');
    await check;
    expect(t.editor.text).toBe('rewritten');
    expect(t.state.dirty).toBe(false);
    expect(t.showToast).toHaveBeenCalledWith(reloadedText('doc.md'));
  });

  it('follow a restored copy\'s file as it was then: a save over a later change asks', async () => {
    const t = setup({ dirty: true, overwrite: false });
    const then = await t.watch.identityBeforeRead(PATH);
    t.disk.write(PATH, 'changed while the program was not running');
    await t.watch.follow(PATH, then);
    expect(t.bridge.watchFile).toHaveBeenCalledWith(PATH);
    expect(t.askDiskChange).not.toHaveBeenCalled();
    t.editor.text = 'restored';
    expect(await t.save()).toBe(false);
    expect(t.confirmOverwrite).toHaveBeenCalledWith('doc.md');
    expect(t.disk.text(PATH)).toBe('changed while the program was not running');
  });

  it('notice a change made between reading the file and starting the watch', async () => {
    const t = setup();
    const seen = await t.watch.identityBeforeRead(PATH);
    t.disk.write(PATH, 'raced');
    await t.watch.track(PATH, seen);
    await vi.waitFor(() => expect(t.editor.text).toBe('raced'));
  });
});

// The file workflow over the setup's disk and watch.
function workflowOver(t) {
  return createFileWorkflow({
    bridge: {
      invoke: async (name, args) => {
        if (name === 'save_file') {
          t.disk.write(args.path, args.content);
          return null;
        }
        return t.bridge.invoke(name, args);
      },
    },
    state: t.state,
    editor: {
      loadMarkdown: t.editor.loadMarkdown,
      readMarkdown: () => t.editor.text,
      settleChanges: () => false,
      documentRevision: () => t.editor.text,
      changedSince: (revision) => revision !== t.editor.text,
    },
    askUnsavedChanges: async () => 'cancel',
    showToast: t.showToast,
    diskWatch: t.watch,
  });
}

describe('the file workflow with the watch', () => {
  it('watch what it opens and ask before saving over an unseen change', async () => {
    const t = setup();
    t.state.currentPath = null;
    const workflow = workflowOver(t);
    await workflow.openPath(PATH);
    expect(t.bridge.watchFile).toHaveBeenCalledWith(PATH);
    expect(t.state.currentPath).toBe(PATH);

    t.disk.write(PATH, 'theirs');
    t.confirmOverwrite.mockResolvedValueOnce(false);
    t.editor.text = 'mine';
    expect(await workflow.saveDocument()).toBe(false);
    expect(t.disk.text(PATH)).toBe('theirs');
    expect(await workflow.saveDocument()).toBe(true);
    expect(t.disk.text(PATH)).toBe('mine');
    expect(t.confirmOverwrite).toHaveBeenCalledTimes(2);

    // A report of its own save changes nothing.
    await workflow.fileChangedOnDisk(PATH);
    expect(t.editor.text).toBe('mine');
    expect(t.showToast).not.toHaveBeenCalled();
  });

  it('follow the document renamed or moved by the sidebar: path, watch, unsaved state', async () => {
    for (const dirty of [false, true]) {
      const t = setup();
      t.state.currentPath = null;
      const workflow = workflowOver(t);
      await workflow.openPath(PATH);
      t.state.setDirty(dirty);
      const renamed = '/notes/renamed.md';
      t.disk.move(PATH, renamed);
      const staleReport = t.watch.fileChanged(PATH); // the old name going, reported at once
      await workflow.pathMoved(PATH, renamed);
      await staleReport;
      await t.watch.fileChanged(renamed);
      expect(t.state.currentPath).toBe(renamed);
      expect(t.state.dirty).toBe(dirty);
      expect(t.bridge.watchFile).toHaveBeenLastCalledWith(renamed);
      expect(t.showToast).not.toHaveBeenCalled();
      expect(t.askDiskChange).not.toHaveBeenCalled();

      t.editor.text = 'saved under the new name';
      expect(await workflow.saveDocument()).toBe(true);
      expect(t.confirmOverwrite).not.toHaveBeenCalled();
      expect(t.disk.text(renamed)).toBe('saved under the new name');
      expect(t.disk.text(PATH)).toBeUndefined();

      // A folder holding it moves, and then a path that does not hold it.
      t.disk.move(renamed, '/archive/notes/renamed.md');
      await workflow.pathMoved('/notes', '/archive/notes');
      expect(t.state.currentPath).toBe('/archive/notes/renamed.md');
      await workflow.pathMoved('/archive/note', '/elsewhere');
      expect(t.state.currentPath).toBe('/archive/notes/renamed.md');
    }
  });

  it('map a path through a rename or move', () => {
    for (const [path, from, to, expected] of [
      ['/a/doc.md', '/a/doc.md', '/a/new.md', '/a/new.md'],
      ['/a/sub/doc.md', '/a/sub', '/b/sub', '/b/sub/doc.md'],
      ['/a/sub/deep/doc.md', '/a/sub', '/a/renamed', '/a/renamed/deep/doc.md'],
      ['/a/subway/doc.md', '/a/sub', '/b/sub', null],
      ['/a/doc.md', '/a/doc', '/a/x', null],
      [null, '/a/doc.md', '/a/new.md', null],
    ]) {
      expect(movedPath(path, from, to), `${path} after ${from} -> ${to}`).toBe(expected);
    }
  });
});
