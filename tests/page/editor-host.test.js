import { describe, expect, it, vi } from 'vitest';
import { createEditorHost } from '../../page/editor-host.js';

// A stand-in with the editor's shape. Each constructed editor records its
// options and lets the test send change reports as the editor would.
function standInEditors() {
  const editors = [];
  const log = [];
  // Set a step's error to make every later call of that step fail with it.
  const failures = { create: null, destroy: null };
  const createEditor = (options) => {
    const id = editors.length;
    const reportListeners = [];
    const editor = {
      options,
      markdown: options.defaultValue,
      childrenAtConstruction: options.root.childNodes.length,
      on(fn) {
        fn({
          markdownUpdated(listener) {
            reportListeners.push(listener);
            return this;
          },
        });
        return editor;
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
      report(markdown, prevMarkdown) {
        editor.markdown = markdown;
        for (const listener of reportListeners) listener({}, markdown, prevMarkdown);
      },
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

  it('constructs each editor with exactly root and defaultValue', async () => {
    const { editors, element, host } = await startedHost();
    await host.loadMarkdown('# Title\n\n* item\n');

    expect(editors[1].options).toStrictEqual({ root: element, defaultValue: '# Title\n\n* item\n' });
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

describe('change detection', () => {
  // Each report is [markdown, prevMarkdown] as the editor's listener passes them.
  it.each([
    {
      rule: 'loading a document reports nothing',
      loaded: '* a\n',
      reports: [],
      changes: 0,
    },
    {
      rule: 'a report equal to the loaded text is not a change',
      loaded: '* a\n',
      reports: [['* a\n', '* a\n\n']],
      changes: 0,
    },
    {
      rule: 'a report equal to the editor\'s previous Markdown is not a change, even when it differs from the file',
      loaded: '- a\r\n- b\r\n',
      reports: [['* a\n* b\n', '* a\n* b\n']],
      changes: 0,
    },
    {
      rule: 'a report that differs from the last known text is a change',
      loaded: '* a\n',
      reports: [['* ab\n', '* a\n']],
      changes: 1,
    },
    {
      rule: 'after a change, later reports are compared with the last report',
      loaded: '* a\n',
      reports: [
        ['* ab\n', '* a\n'],
        ['* ab\n', '* abc\n'],
        ['* abc\n', '* ab\n'],
      ],
      changes: 2,
    },
    {
      rule: 'returning to the loaded text after a change still counts as a change',
      loaded: '* a\n',
      reports: [
        ['* ab\n', '* a\n'],
        ['* a\n', '* ab\n'],
      ],
      changes: 2,
    },
    {
      rule: 'an edit after a load-time report is still a change',
      loaded: '- a\n',
      reports: [
        ['* a\n', '* a\n'],
        ['* ab\n', '* a\n'],
      ],
      changes: 1,
    },
  ])('$rule', async ({ loaded, reports, changes }) => {
    const { editors, host, onChange } = await startedHost();
    await host.loadMarkdown(loaded);

    for (const [markdown, prevMarkdown] of reports) editors[1].report(markdown, prevMarkdown);

    expect(onChange).toHaveBeenCalledTimes(changes);
  });

  it('ignores reports from an editor that has been replaced', async () => {
    const { editors, host, onChange } = await startedHost();
    await host.loadMarkdown('new');

    editors[0].report('late text', '');

    expect(onChange).not.toHaveBeenCalled();
  });

  it('compares against the new document after a reload', async () => {
    const { editors, host, onChange } = await startedHost();
    await host.loadMarkdown('first');
    editors[1].report('first edited', 'first');
    await host.loadMarkdown('second');

    editors[2].report('first edited', 'second');
    editors[2].report('second', 'first edited');

    expect(onChange).toHaveBeenCalledTimes(3);
  });
});

describe('front matter', () => {
  it('is held aside: the editor gets only the body', async () => {
    const { editors, host } = await startedHost();
    await host.loadMarkdown(`${FRONT_MATTER}# Title\n`);

    expect(editors[1].options.defaultValue).toBe('# Title\n');
  });

  it('is put back in front of the editor\'s Markdown, byte for byte', async () => {
    const { editors, host } = await startedHost();
    const crlfFrontMatter = '---\r\ntitle: "A: b"\r\n---\r\n\r\n';
    await host.loadMarkdown(`${crlfFrontMatter}# Title\r\n`);
    editors[1].markdown = '# Title\n';

    expect(host.readMarkdown()).toBe(`${crlfFrontMatter}# Title\n`);
  });

  it.each([
    ['a report equal to the body is not a change', '# Title\n', 0],
    ['a report of the whole file text is a change', `${FRONT_MATTER}# Title\n`, 1],
  ])('%s', async (rule, reported, changes) => {
    const { editors, host, onChange } = await startedHost();
    await host.loadMarkdown(`${FRONT_MATTER}# Title\n`);

    editors[1].report(reported, '# Title\n\n');

    expect(onChange).toHaveBeenCalledTimes(changes);
  });

  it('is dropped when a document without front matter is loaded', async () => {
    const { host } = await startedHost();
    await host.loadMarkdown(`${FRONT_MATTER}# One\n`);
    await host.loadMarkdown('# Two\n');

    expect(host.readMarkdown()).toBe('# Two\n');
  });
});
