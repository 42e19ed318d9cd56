import { describe, expect, it, vi } from 'vitest';
import { createFolderSearch, createFolderSearchKey, summaryText } from '../../page/folder-search.js';
import { createOpenAtMatch } from '../../page/open-at-match.js';
import { chunkOfLine } from '../../page/editor/reveal-source-match.js';

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

const match = (line, text, from, to) => ({ line, column: from, length: to - from, text, from, to });
const fileOf = (relative, order, matches) => ({ path: `/n/${relative}`, relative, order, matches });

// A folder search over a stand-in bridge whose searches answer when the test says.
function setup({ folder = '/n' } = {}) {
  const root = document.implementation.createHTMLDocument('');
  const listeners = {};
  const pending = [];
  const bridge = {
    invoke: vi.fn((command, args) => {
      if (command !== 'search_folder') return Promise.resolve(null);
      return new Promise((resolve, reject) => pending.push({ args, resolve, reject }));
    }),
    listen: (event, handler) => {
      listeners[event] = handler;
    },
  };
  const openAt = vi.fn(async () => true);
  const view = createFolderSearch({ bridge, folder: () => folder, openAt, root, pauseMs: 0 });
  root.body.append(view.element);
  const field = view.element.querySelector('.folder-search-field');
  const emit = (payload) => listeners['folder-search-results'](payload);
  const groups = () =>
    [...view.element.querySelectorAll('.folder-search-file')].map((group) => [
      group.querySelector('.folder-search-name').firstChild.textContent,
      [...group.querySelectorAll('.folder-search-match')].map((row) => row.textContent),
    ]);
  const status = () => view.element.querySelector('.folder-search-status').textContent;
  const type = async (text) => {
    field.value = text;
    await view.search();
  };
  return { root, bridge, view, field, emit, groups, status, pending, openAt, type };
}

describe('the folder search view', () => {
  it('sends the query with its options and shows streamed files in the listing order, grouped, as they arrive', async () => {
    const t = setup();
    t.view.element.querySelector('.folder-search-case').click();
    t.type('Lantern');
    expect(t.pending[0].args).toEqual({ id: '1', root: '/n', query: 'Lantern', options: 'case' });
    t.emit({ id: '1', files: [fileOf('z.md', 2, [match(4, 'a Lantern', 2, 9)])] });
    expect(t.status()).toBe('Searching\u2026 1 match so far');
    t.emit({ id: '1', files: [fileOf('a.md', 0, [match(1, 'Lantern one', 0, 7), match(9, 'two Lantern', 4, 11)])] });
    t.emit({ id: 'other', files: [fileOf('x.md', 1, [match(1, 'Lantern', 0, 7)])] });
    expect(t.groups()).toEqual([
      ['a.md', ['1Lantern one', '9two Lantern']],
      ['z.md', ['4a Lantern']],
    ]);
    expect(t.view.element.querySelector('mark').textContent).toBe('Lantern');
    t.pending[0].resolve({ files: 3, matchedFiles: 2, matches: 3, limited: false, listingTruncated: false, cancelled: false });
    await flush();
    expect(t.status()).toBe('3 matches in 2 files');
  });

  it('drops an older search when a newer one starts, and cancels when the field is emptied', async () => {
    const t = setup();
    t.type('old');
    t.type('new');
    expect(t.pending.map(({ args }) => args.id)).toEqual(['1', '2']);
    t.emit({ id: '1', files: [fileOf('a.md', 0, [match(1, 'old', 0, 3)])] });
    expect(t.groups()).toEqual([]);
    t.pending[0].resolve({ files: 1, matchedFiles: 1, matches: 1, cancelled: true });
    await flush();
    expect(t.status()).toBe('Searching\u2026');
    await t.type('');
    expect(t.bridge.invoke).toHaveBeenLastCalledWith('cancel_folder_search', { id: '3' });
    t.emit({ id: '2', files: [fileOf('a.md', 0, [match(1, 'new', 0, 3)])] });
    expect(t.groups()).toEqual([]);
    expect(t.status()).toBe('');
  });

  it('opens a clicked match with the search it came from', async () => {
    const t = setup();
    t.view.element.querySelector('.folder-search-word').click();
    t.type('cat');
    t.emit({ id: '1', files: [fileOf('deep/c.md', 0, [match(7, 'a cat here', 2, 5)])] });
    t.view.element.querySelector('.folder-search-match').click();
    await flush();
    expect(t.openAt).toHaveBeenCalledWith('/n/deep/c.md', { line: 7, column: 2, length: 3, text: 'a cat here', query: 'cat', matchCase: false, wholeWord: true });
  });

  it('says what went wrong, and that nothing can be searched without a folder', async () => {
    const t = setup();
    t.type('x');
    t.pending[0].reject('Cannot list /n: Permission denied (os error 13)');
    await flush();
    expect(t.status()).toBe('Cannot list /n: Permission denied (os error 13)');
    const none = setup({ folder: null });
    await none.type('x');
    expect(none.bridge.invoke).not.toHaveBeenCalled();
    expect(none.status()).toBe('No folder is open: open a file to search its folder.');
  });

  it('sums up a search, its limits included', () => {
    const cases = [
      [{ matches: 0, matchedFiles: 0 }, 'No results'],
      [{ matches: 1, matchedFiles: 1 }, '1 match in 1 file'],
      [{ matches: 12000, matchedFiles: 30, limited: true }, '12,000 matches in 30 files (the first ones only)'],
      [{ matches: 2, matchedFiles: 2, listingTruncated: true }, '2 matches in 2 files; only part of the folder was searched'],
    ];
    for (const [totals, text] of cases) expect(summaryText(totals)).toBe(text);
  });

  it('comes up on Ctrl+Shift+F only', () => {
    const show = vi.fn();
    const handle = createFolderSearchKey(show);
    for (const [init, shown] of [
      [{ key: 'F', ctrlKey: true, shiftKey: true }, true],
      [{ key: 'f', ctrlKey: true }, false],
      [{ key: 'F', ctrlKey: true, shiftKey: true, altKey: true }, false],
    ]) {
      show.mockClear();
      handle(new KeyboardEvent('keydown', { cancelable: true, ...init }));
      expect(show.mock.calls.length > 0, JSON.stringify(init)).toBe(shown);
    }
  });
});

describe('opening at a match', () => {
  it('opens the file unless it is open already, and shows the match only when the open went through', async () => {
    const state = { currentPath: '/n/a.md' };
    const reveal = vi.fn();
    const openPath = vi.fn(async (path) => {
      if (path !== '/n/refused.md') state.currentPath = path;
    });
    const openAt = createOpenAtMatch({ openPath, state, editor: () => ({ view: 'view', lazy: 'lazy' }), reveal });
    expect(await openAt('/n/a.md', { line: 2 })).toBe(true);
    expect(openPath).not.toHaveBeenCalled();
    expect(await openAt('/n/b.md', { line: 3 })).toBe(true);
    expect(openPath).toHaveBeenCalledWith('/n/b.md');
    expect(reveal.mock.calls).toEqual([
      ['view', 'lazy', { line: 2 }],
      ['view', 'lazy', { line: 3 }],
    ]);
    expect(await openAt('/n/refused.md', { line: 1 })).toBe(false);
    expect(reveal).toHaveBeenCalledTimes(2);
  });

  it('finds the chunk and the offset of a line over chunks cut at line starts, any line ends', () => {
    const chunks = ['a\r\nb\n\n', 'c\rd\n', 'e'].map((source, index) => ({ index, source }));
    const cases = [
      [1, 0, 0],
      [2, 0, 3],
      [3, 0, 5],
      [4, 1, 0],
      [5, 1, 2],
      [6, 2, 0],
      [99, 2, 1],
    ];
    for (const [line, chunk, offset] of cases) {
      const found = chunkOfLine(chunks, line);
      expect([found.chunk.index, found.offset], `line ${line}`).toEqual([chunk, offset]);
    }
  });
});
