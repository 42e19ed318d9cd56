import { describe, expect, it, vi } from 'vitest';
import { createEditorHost } from '../../page/editor-host.js';

// A stand-in with the editor's shape. Each constructed editor records its
// options and lets the test report a change or hold one back for `settleChanges`
// as the editor would.
function standInEditors() {
  const editors = [];
  const log = [];
  // Set a step's error to make every later call of that step fail with it.
  const failures = { create: null, destroy: null };
  const createEditor = (options) => {
    const id = editors.length;
    const changeListeners = [];
    const editor = {
      options,
      markdown: options.defaultValue,
      revisionNumber: 0,
      pendingChange: false,
      childrenAtConstruction: options.root.childNodes.length,
      onDocumentChange(listener) {
        changeListeners.push(listener);
      },
      async create() {
        log.push(`create ${id}`);
        if (failures.create) throw failures.create;
      },
      async destroy() {
        log.push(`destroy ${id} started`);
        await Promise.resolve();
        log.push(`destroy ${id} done`);
        if (failures.destroy) throw failures.destroy;
      },
      getMarkdown: () => editor.markdown,
      report() {
        for (const listener of changeListeners) listener();
      },
      settleChanges() {
        if (!editor.pendingChange) return false;
        editor.pendingChange = false;
        editor.report();
        return true;
      },
      revision: () => editor.revisionNumber,
      changedSince: (revision) => revision !== editor.revisionNumber,
    };
    log.push(`construct ${id}`);
    editors.push(editor);
    return editor;
  };
  return { editors, log, failures, createEditor };
}

async function startedHost() {
  const standIn = standInEditors();
  const host = createEditorHost({ createEditor: standIn.createEditor });
  const element = document.createElement('div');
  const onChange = vi.fn();
  await host.initEditor(element, onChange);
  return { ...standIn, host, element, onChange };
}

const FRONT_MATTER = '---\ntitle: Notes\ntags: [a, b]\n---\n\n';

describe('editor lifecycle', () => {
  it('reads the empty text before any editor exists', () => {
    const host = createEditorHost({ createEditor: standInEditors().createEditor });
    expect(host.readMarkdown()).toBe('');
  });

  it('initEditor builds one editor on the host element showing the empty text', async () => {
    const { editors, element, host } = await startedHost();

    expect(editors).toHaveLength(1);
    expect(editors[0].options.root).toBe(element);
    expect(host.readMarkdown()).toBe('');
  });

  it('constructs each editor with exactly root, defaultValue and the document\'s path', async () => {
    const { editors, element, host } = await startedHost();
    await host.loadMarkdown('# Title\n\n* item\n', '/notes/plan.md');

    expect(editors[1].options).toStrictEqual({ root: element, defaultValue: '# Title\n\n* item\n', documentPath: '/notes/plan.md' });
  });

  it('another document starts at the top of the host element; the same file read again keeps its place', async () => {
    const { element, host } = await startedHost();
    await host.loadMarkdown('first', '/notes/a.md');
    element.scrollTop = 500;
    await host.loadMarkdown('first again', '/notes/a.md');
    const kept = element.scrollTop;
    await host.loadMarkdown('second', '/notes/b.md');

    expect([kept, element.scrollTop]).toEqual([500, 0]);
  });

  it('a load that names no path keeps the document\'s', async () => {
    let current = '/notes/plan.md';
    const standIn = standInEditors();
    const host = createEditorHost({ createEditor: standIn.createEditor, currentDocumentPath: () => current });
    await host.initEditor(document.createElement('div'), vi.fn());
    await host.loadMarkdown('reloaded');
    current = null;
    await host.loadMarkdown('untitled');

    expect(standIn.editors.map((editor) => editor.options.documentPath)).toEqual([null, '/notes/plan.md', null]);
  });

  it('destroys the old editor and waits for it before emptying the host and building the next', async () => {
    const { editors, element, host, log } = await startedHost();
    element.append(document.createElement('p'), 'left over');

    await host.loadMarkdown('text');

    expect(log).toEqual([
      'construct 0',
      'create 0',
      'destroy 0 started',
      'destroy 0 done',
      'construct 1',
      'create 1',
    ]);
    expect(editors[1].childrenAtConstruction).toBe(0);
  });

  it('builds a new editor on every load, also for the same text', async () => {
    const { editors, host } = await startedHost();
    await host.loadMarkdown('same');
    await host.loadMarkdown('same');

    expect(editors).toHaveLength(3);
    expect(editors[2].options.defaultValue).toBe('same');
  });

  it('reads the current editor\'s Markdown', async () => {
    const { editors, host } = await startedHost();
    await host.loadMarkdown('* a\n');
    editors[1].markdown = '- a\n';

    expect(host.readMarkdown()).toBe('- a\n');
  });

  it.each(['create', 'destroy'])('a failing %s reaches the caller of loadMarkdown', async (step) => {
    const { failures, host } = await startedHost();
    const error = new Error(`${step} failed`);
    failures[step] = error;

    await expect(host.loadMarkdown('x')).rejects.toBe(error);
  });
});

describe('change reports', () => {
  it('the current editor\'s reports reach the change callback; a replaced editor\'s do not', async () => {
    const { editors, host, onChange } = await startedHost();
    await host.loadMarkdown('new');

    editors[1].report();
    editors[0].report();

    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('settleChanges reports a held-back change at once, and only once', async () => {
    const { editors, host, onChange } = await startedHost();
    editors[0].pendingChange = true;

    expect(host.settleChanges()).toBe(true);
    expect(host.settleChanges()).toBe(false);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('a revision tells later edits and a replaced editor apart', async () => {
    const { editors, host } = await startedHost();
    const token = host.documentRevision();
    expect(host.changedSince(token)).toBe(false);

    editors[0].revisionNumber += 1;
    expect(host.changedSince(token)).toBe(true);

    const later = host.documentRevision();
    await host.loadMarkdown('other');
    expect(host.changedSince(later)).toBe(true);
  });

  it('without an editor nothing is settled or changed', () => {
    const host = createEditorHost({ createEditor: standInEditors().createEditor });
    expect(host.settleChanges()).toBe(false);
    expect(host.changedSince(host.documentRevision())).toBe(false);
  });
});
