import { describe, expect, it, vi } from 'vitest';
import { fuzzyMatch, fuzzyScore, rankMatches } from '../../page/fuzzy-match.js';
import { createQuickOpen, limitText, noFolderText } from '../../page/quick-open.js';

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

describe('fuzzy matching', () => {
  it('matches the query as a subsequence without case, or not at all', () => {
    const cases = [
      ['rdm', 'docs/README.md', true],
      ['README', 'docs/readme.md', true],
      ['mdr', 'docs/README.md', false],
      ['', 'anything.md', true],
      ['notes/todo', 'notes/2024/todo.md', true],
      ['xyz', 'abc.md', false],
    ];
    for (const [query, text, matches] of cases) expect(Boolean(fuzzyMatch(query, text)), `${query} in ${text}`).toBe(matches);
  });

  it('marks the characters that matched, preferring word starts and runs', () => {
    expect(fuzzyMatch('gi', 'docs/guide/install.md').positions).toEqual([5, 11]);
    expect(fuzzyMatch('inst', 'docs/guide/install.md').positions).toEqual([11, 12, 13, 14]);
  });

  it('scores with its two rows of the table exactly as the whole table does', () => {
    const paths = ['docs/README.md', 'a/t/a/r/g/e/t.md', 'CamelCaseNotes/MyFile.markdown', 'x\\y\\win.md', 'aaaa/aaa.md', 'Straße.md'];
    for (const path of paths) {
      for (const query of ['', 'a', 'md', 'aaa', 'cn', 'mf', 'tgt', 'win', 'zz', 'ße']) {
        expect(fuzzyScore(query, path), `${query} in ${path}`).toBe(fuzzyMatch(query, path)?.score ?? null);
      }
    }
  });

  it('ranks the file name over folders, whole runs over scattered letters, then shorter paths', () => {
    const files = ['target-old/notes.md', 'a/t/a/r/g/e/t.md', 'deep/down/target.md', 'target.md', 'src/targets/list.md'];
    expect(rankMatches(files, 'target').map(({ item }) => item)).toEqual([
      'target.md',
      'deep/down/target.md',
      'target-old/notes.md',
      'src/targets/list.md',
      'a/t/a/r/g/e/t.md',
    ]);
    expect(rankMatches(files, 'target', { limit: 2 })).toHaveLength(2);
    expect(rankMatches(files, '').map(({ item }) => item)).toEqual(files.slice().sort((a, b) => a.length - b.length));
  });
});

function setup({ folder = '/notes', listing = null, fail = null } = {}) {
  const root = document.implementation.createHTMLDocument('');
  root.body.innerHTML = '<div id="editor-area"><div id="editor"><div class="ProseMirror" tabindex="0"></div></div></div>';
  const files = listing ?? {
    files: [
      { path: '/notes/a.md', relative: 'a.md' },
      { path: '/notes/docs/guide/install.md', relative: 'docs/guide/install.md' },
      { path: '/notes/docs/readme.md', relative: 'docs/readme.md' },
    ],
    truncated: false,
    limit: 20000,
  };
  const bridge = {
    invoke: vi.fn(async () => {
      if (fail) throw fail;
      return files;
    }),
  };
  const openPath = vi.fn(async () => {});
  const palette = createQuickOpen({ bridge, folder: () => folder, openPath, root });
  root.addEventListener('keydown', palette.handleKey, true);
  const key = (key, init = {}) => new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  const field = () => root.querySelector('.quick-open-field');
  const rows = () => [...root.querySelectorAll('.quick-open-row')].map((row) => row.textContent);
  const type = (text) => {
    field().value = text;
    field().dispatchEvent(new Event('input'));
  };
  return { root, bridge, openPath, palette, key, field, rows, type };
}

describe('the quick open palette', () => {
  it('opens on Ctrl+P, lists the folder, filters as the user types and opens the choice with Enter', async () => {
    const { root, bridge, openPath, palette, key, field, rows, type } = setup();
    const event = key('p', { ctrlKey: true });
    root.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await flush();
    expect(bridge.invoke).toHaveBeenCalledWith('list_markdown_files', { root: '/notes' });
    expect(rows()).toEqual(['a.md', 'docs/readme.md', 'docs/guide/install.md']);
    type('gin');
    expect(rows()).toEqual(['docs/guide/install.md']);
    type('d');
    field().dispatchEvent(key('ArrowDown'));
    expect(root.querySelector('.quick-open-selected').textContent).toBe('docs/guide/install.md');
    field().dispatchEvent(key('Enter'));
    await flush();
    expect(openPath).toHaveBeenCalledWith('/notes/docs/guide/install.md');
    expect(palette.isOpen()).toBe(false);
  });

  it('says when the folder has more files than the listing holds, when nothing matches and when there is no folder', async () => {
    const many = setup({ listing: { files: [{ path: '/n/a.md', relative: 'a.md' }], truncated: true, limit: 20000 } });
    await many.palette.open();
    expect(many.root.querySelector('.quick-open-note').textContent).toBe(limitText(20000));
    expect(limitText(20000)).toContain('20,000');
    many.type('zzz');
    expect(many.root.querySelector('.quick-open-status').textContent).toBe('No file matches.');

    const none = setup({ folder: null });
    await none.palette.open();
    expect(none.bridge.invoke).not.toHaveBeenCalled();
    expect(none.root.querySelector('.quick-open-status').textContent).toBe(noFolderText);

    const failing = setup({ fail: 'Cannot list /notes: Permission denied' });
    await failing.palette.open();
    expect(failing.root.querySelector('.quick-open-status').textContent).toBe('Cannot list /notes: Permission denied');
  });

  it('closes on Escape without opening anything, and other keys with Ctrl pass by', async () => {
    const { root, openPath, palette, key, field } = setup();
    const other = key('o', { ctrlKey: true });
    root.dispatchEvent(other);
    expect(other.defaultPrevented).toBe(false);
    expect(palette.isOpen()).toBe(false);
    await palette.open();
    field().dispatchEvent(key('Escape'));
    expect(palette.isOpen()).toBe(false);
    expect(root.querySelector('.quick-open')).toBe(null);
    expect(openPath).not.toHaveBeenCalled();
  });
});
