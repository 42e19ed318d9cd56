import { describe, expect, it, vi } from 'vitest';


import { createDocumentState } from '../../page/document-state.js';
import { createFileWorkflow } from '../../page/file-workflow.js';
import { createDocumentSession } from '../../page/document-session.js';
import { createDiskWatch } from '../../page/disk-watch.js';

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// A workflow over an editor that takes a while to build each document and counts the editors
// alive at once; the unsaved-changes question answers `choice` after a moment.
function setup({ choice = 'discard' } = {}) {
  const state = createDocumentState();
  const files = { '/d/a.md': '# a', '/d/b.md': '# b', '/d/c.md': '# c' };
  const log = [];
  let alive = 0;
  let mostAlive = 0;
  const editor = {
    text: '',
    async loadMarkdown(text, path) {
      alive += 1;
      mostAlive = Math.max(mostAlive, alive);
      await tick();
      await tick();
      editor.text = text;
      alive -= 1;
      log.push(['shown', path ?? null]);
    },
    readMarkdown: () => editor.text,
    settleChanges: () => false,
    documentRevision: () => editor.text,
    changedSince: (revision) => revision !== editor.text,
    placeCaret: (where) => log.push(['caret', where]),
    caretState: () => ({ focused: true, position: 3 }),
  };
  const bridge = {
    invoke: vi.fn(async (name, args) => {
      await tick();
      if (name === 'open_file') {
        if (!(args.path in files)) throw `Cannot read ${args.path}: No such file or directory (os error 2)`;
        return files[args.path];
      }
      if (name === 'save_file') {
        files[args.path] = args.content;
        return null;
      }
      if (name === 'file_identity') return `${args.path}:${files[args.path]?.length}`;
      return null;
    }),
    openDialog: async () => null,
    saveDialog: async () => '/d/saved.md',
    watchFile: async () => null,
  };
  const askUnsavedChanges = vi.fn(async () => {
    await tick();
    return choice;
  });
  const recovery = { forget: vi.fn(), noteChange: vi.fn() };
  const session = createDocumentSession({ state, editor, recovery });
  const diskWatch = createDiskWatch({
    bridge,
    state,
    editor: { loadMarkdown: (text) => session.show(text, state.currentPath, { caret: 'keep' }), settleChanges: () => false },
    askDiskChange: async () => 'load',
    confirmOverwrite: async () => true,
    showToast: () => {},
    runExclusive: session.run,
  });
  const workflow = createFileWorkflow({ bridge, state, editor, askUnsavedChanges, showToast: vi.fn(), diskWatch, recovery, session });
  return { state, editor, files, log, workflow, session, recovery, askUnsavedChanges, mostAlive: () => mostAlive };
}

// Each operation as the page starts it, not awaited.
const OPERATIONS = {
  openA: (w) => w.openPath('/d/a.md'),
  openB: (w) => w.openPath('/d/b.md'),
  new: (w) => w.newDocument(),
  save: (w) => w.saveDocument(),
  // The sidebar has renamed the file when it tells the workflow.
  moved: (w, files) => {
    if ('/d/a.md' in files) {
      files['/d/moved.md'] = files['/d/a.md'];
      delete files['/d/a.md'];
    }
    return w.pathMoved('/d/a.md', '/d/moved.md');
  },
  reload: (w, files) => {
    files['/d/a.md'] = '# a changed';
    return w.fileChangedOnDisk('/d/a.md');
  },
};
const NAMES = Object.keys(OPERATIONS);
const ORDERS = NAMES.flatMap((first) => NAMES.map((second) => [first, second]));

describe('the document session runs one operation at a time', () => {
  it.each(ORDERS)('%s then %s, started together on a dirty document: one editor, the record follows what is shown', async (first, second) => {
    const { state, editor, files, log, workflow, mostAlive } = setup();
    await workflow.openPath('/d/a.md');
    state.setDirty(true);
    log.length = 0;
    await Promise.all([OPERATIONS[first](workflow, files), OPERATIONS[second](workflow, files)]);
    await tick();
    expect(mostAlive()).toBe(1);
    // Every document shown got the caret: at its start, or kept where it was for a reload.
    log.forEach((entry, index) => {
      if (entry[0] === 'shown') expect(log[index + 1]?.[0]).toBe('caret');
    });
    // A clean document is what its file holds (an untitled one: nothing).
    if (!state.dirty) expect(editor.text).toBe(state.currentPath === null ? '' : files[state.currentPath]);
  });

  it('of twenty opens asked for at once, the last is the one shown, and the unsaved question is asked once', async () => {
    const { state, editor, workflow, askUnsavedChanges, log } = setup();
    state.setDirty(true);
    const paths = Array.from({ length: 20 }, (_, i) => ['/d/a.md', '/d/b.md', '/d/c.md'][i % 3]);
    await Promise.all(paths.map((path) => workflow.openPath(path)));
    expect(state.currentPath).toBe(paths.at(-1));
    expect(editor.text).toBe('# b');
    expect(askUnsavedChanges).toHaveBeenCalledTimes(1);
    expect(log.filter(([kind]) => kind === 'shown')).toHaveLength(1);
  });

  it('an open asked for while the question is up waits for its answer, then goes on', async () => {
    const { state, workflow, askUnsavedChanges } = setup({ choice: 'cancel' });
    await workflow.openPath('/d/a.md');
    state.setDirty(true);
    const first = workflow.openPath('/d/b.md');
    await tick();
    const second = workflow.openPath('/d/c.md');
    await Promise.all([first, second]);
    // Cancel kept the document both times, each asked in its turn.
    expect(askUnsavedChanges).toHaveBeenCalledTimes(2);
    expect(state.currentPath).toBe('/d/a.md');
  });
});

describe('the document is dirty only when what would be written differs from what was opened or saved', () => {
  it.each([
    ['a change that writes the same text (a view adjusting itself)', (editor) => editor.text, false],
    ['a real edit', (editor) => `${editor.text} more`, true],
  ])('%s', async (_name, textAfter, dirty) => {
    const { state, editor, workflow, session, recovery } = setup();
    await workflow.openPath('/d/a.md');
    editor.text = textAfter(editor);
    session.changed(false);
    expect(state.dirty).toBe(dirty);
    expect(recovery.noteChange).toHaveBeenCalledTimes(dirty ? 1 : 0);
  });

  it('an edit undone by hand makes the document clean again, and so does a save of it', async () => {
    const { state, editor, workflow, session } = setup();
    await workflow.openPath('/d/a.md');
    editor.text = '# ab';
    session.changed(false);
    expect(state.dirty).toBe(true);
    editor.text = '# a';
    session.changed(false);
    expect(state.dirty).toBe(false);
    editor.text = '# saved';
    session.changed(false);
    await workflow.saveDocument();
    session.changed(false);
    expect(state.dirty).toBe(false);
  });

  it('a restored copy stays dirty whatever is typed, for nothing on disk is its text', async () => {
    const { state, editor, session } = setup();
    await session.show('# copy', '/d/a.md', { onDisk: null });
    state.setDirty(true);
    editor.text = '# copy';
    session.changed(false);
    expect(state.dirty).toBe(true);
  });

  it('loading the file over unsaved edits drops their recovery copy', async () => {
    const { state, workflow, files, recovery } = setup();
    await workflow.openPath('/d/a.md');
    state.setDirty(true);
    files['/d/a.md'] = '# theirs';
    await workflow.fileChangedOnDisk('/d/a.md');
    expect(state.dirty).toBe(false);
    expect(recovery.forget).toHaveBeenCalled();
  });
});
