// The outline: the headings of a lazily parsed document in order, those of unparsed chunks
// read from their heading lines (duplicates kept apart, fenced code left out), a click that
// parses the chunk of its heading and scrolls to it; and the sidebar's switch, which shows
// the file tree again as it was, with the open document marked.

import { describe, expect, it, vi } from 'vitest';
import { activeEditor } from '../../page/editor/active-editor.js';
import { createOutline, revealOutlineHeading, sourceHeadings } from '../../page/editor/outline-headings.js';
import { createSidebarViews } from '../../page/outline.js';
import { createSidebar } from '../../page/sidebar.js';
import { openEditor, settled, useRealEditors } from './real-editor.js';

const open = (text) => openEditor(text, { chunkSize: 300 });

useRealEditors();

const filler = (n) => `Filler paragraph ${n} with enough words in it to fill a chunk of the document.\n\n`;
const DOCUMENT = [
  '# Guide\n\n',
  filler(1),
  '## Setup\n\n',
  filler(2),
  filler(3),
  '## Usage\n\n',
  filler(4),
  '```sh\n# not a heading\n```\n\n',
  filler(5),
  '## Setup\n\n',
  filler(6),
  'A *setext* title\n---\n\n',
  filler(7),
  filler(8),
  '### Deep **bold** end ##\n\n',
  filler(9),
].join('');
const EXPECTED = [
  [1, 'Guide'],
  [2, 'Setup'],
  [2, 'Usage'],
  [2, 'Setup'],
  [2, 'A setext title'],
  [3, 'Deep bold end'],
];

describe('outline', () => {
  it('lists the headings in order, unparsed ones from their lines, the same once every chunk is parsed', async () => {
    const { view, lazy } = await open(DOCUMENT);
    const outline = createOutline(lazy.chunks);
    const unparsed = outline.headings(view.state.doc);
    expect(unparsed.some((entry) => entry.chunk !== undefined)).toBe(true);
    expect(unparsed.map((entry) => [entry.level, entry.text])).toEqual(EXPECTED);
    lazy.expandAll(view);
    const parsed = outline.headings(view.state.doc);
    expect(parsed.map((entry) => [entry.level, entry.text])).toEqual(EXPECTED);
    expect(parsed.every((entry) => view.state.doc.nodeAt(entry.pos).type.name === 'heading')).toBe(true);

    // An edit in a paragraph keeps the list and moves the positions after it along.
    const before = parsed.map((entry) => entry.pos);
    view.dispatch(view.state.tr.insertText('more words ', before[0] + view.state.doc.nodeAt(before[0]).nodeSize + 1));
    const again = outline.headings(view.state.doc);
    expect(again).toBe(parsed);
    expect(again.changed).toBe(false);
    expect(again.map((entry) => entry.pos)).toEqual(before.map((pos, i) => (i === 0 ? pos : pos + 'more words '.length)));
    expect(again.every((entry) => view.state.doc.nodeAt(entry.pos).type.name === 'heading')).toBe(true);
  });

  it('the second of two equal headings in an unparsed chunk is the one revealed', async () => {
    const { view, lazy } = await open(DOCUMENT);
    const entries = createOutline(lazy.chunks).headings(view.state.doc);
    const second = entries[3];
    expect(second).toMatchObject({ text: 'Setup', chunk: expect.any(Number) });
    const scrolled = [];
    window.HTMLElement.prototype.scrollIntoView = function scrollIntoView() {
      scrolled.push(this.textContent);
    };
    const pos = revealOutlineHeading(view, lazy, second);
    const node = view.state.doc.nodeAt(pos);
    expect(node.textContent).toBe('Setup');
    // The heading after the second "Setup" in the document is the setext one.
    const after = createOutline(lazy.chunks).headings(view.state.doc);
    const index = after.findIndex((entry) => entry.pos === pos);
    expect(index).toBe(3);
    expect(scrolled).toEqual(['Setup']);
  });

  it.each([
    ['# One\n\nText\n\nTwo\n===\n', [[1, 'One'], [1, 'Two']]],
    ['Para line\nover two\n---\n', []],
    ['~~~\n## fenced\n~~~\n#NoSpace\n####### seven\n', []],
    ['## `code` and [link](x.md) #\n', [[2, 'code and link']]],
  ])('heading lines of %j', (source, expected) => {
    expect(sourceHeadings(source).map((h) => [h.level, h.text])).toEqual(expected);
  });
});

describe('sidebar views', () => {
  it('the outline follows edits; switching back shows the tree as it was, with the open document marked', async () => {
    const root = document.implementation.createHTMLDocument('');
    root.body.innerHTML = '<aside id="sidebar"></aside>';
    const element = root.getElementById('sidebar');
    const views = createSidebarViews(element);
    const folders = {
      '/notes': [{ name: 'a.md', path: '/notes/a.md', is_dir: false }, { name: 'b.md', path: '/notes/b.md', is_dir: false }],
    };
    const sidebar = createSidebar({
      bridge: { invoke: async (command, args) => folders[args.path] ?? [], dirname: async (path) => path.slice(0, path.lastIndexOf('/')) },
      dialogs: { showToast: () => {} },
      root,
    });
    sidebar.initSidebar(() => {});
    await settled(() => sidebar.rerootListener({ currentPath: '/notes/b.md' }));
    const tree = element.querySelector('#sidebar > .tree');
    expect([...element.querySelectorAll('.tree-open')].map((label) => label.textContent)).toEqual(['b.md']);

    const { view } = await open('# First\n\nText\n\n## Second\n');
    expect(activeEditor().view).toBe(view);
    element.querySelector('.sidebar-tab-outline').click();
    const items = () => [...element.querySelectorAll('.outline-item')].map((item) => item.textContent);
    expect(items()).toEqual(['First', 'Second']);
    expect(element.classList.contains('showing-outline')).toBe(true);
    view.dispatch(view.state.tr.insertText(' heading', view.state.doc.child(0).nodeSize - 1));
    await vi.advanceTimersByTimeAsync(300);
    expect(items()).toEqual(['First heading', 'Second']);

    element.querySelector('.sidebar-tab-files').click();
    expect(views.view).toBe('files');
    expect(element.querySelector('.outline').hidden).toBe(true);
    expect(element.querySelector('#sidebar > .tree')).toBe(tree);
    expect([...element.querySelectorAll('.tree-open')].map((label) => label.textContent)).toEqual(['b.md']);
    await settled(() => sidebar.rerootListener({ currentPath: '/notes/a.md' }));
    expect([...element.querySelectorAll('.tree-open')].map((label) => label.textContent)).toEqual(['a.md']);
  });
});
