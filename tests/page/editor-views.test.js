// The cheap node views and incremental plugins against the editor's own: the
// real editor (Milkdown Crepe on happy-dom) is built twice from the same
// Markdown, once with the editor's own views and plugins (the page's
// `veltrinFastViews` switch off) and once with the cheap ones, and both are
// put through the same edits. The DOM, heading ids and list labels must come
// out the same.

import { editorViewCtx } from '@milkdown/kit/core';
import { NodeSelection } from '@milkdown/kit/prose/state';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCrepeEditor } from '../../page/editor-host.js';

// KaTeX refuses to typeset in a document without standards mode, which it
// checks when it loads; happy-dom does not report a mode at all.
vi.hoisted(() => Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true }));

// Each test builds two real editors, which takes a few seconds on a busy machine.
vi.setConfig({ testTimeout: 30000 });

const liveEditors = [];

async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

// A started editor of `markdown`; `fast` chooses the cheap views.
async function editorOf(markdown, { fast }) {
  globalThis.veltrinFastViews = fast;
  const root = document.createElement('div');
  document.body.append(root);
  const crepe = createCrepeEditor({ root, defaultValue: markdown });
  delete globalThis.veltrinFastViews;
  liveEditors.push(crepe);
  await settled(() => crepe.create());
  const view = crepe.editor.action((ctx) => ctx.get(editorViewCtx));
  return { crepe, root, view };
}

// Both editors of `markdown`: the editor's own views first, then the cheap ones.
function bothEditors(markdown) {
  return Promise.all([editorOf(markdown, { fast: false }), editorOf(markdown, { fast: true })]);
}

// The editor's DOM, without the marker the framework puts on its app roots.
function editorHtml(root) {
  const copy = root.querySelector('.ProseMirror').cloneNode(true);
  for (const element of copy.querySelectorAll('[data-v-app]')) element.removeAttribute('data-v-app');
  // Image captions get a random id per editor.
  return copy.innerHTML.replace(/milkdown-image-caption-\w+/g, 'milkdown-image-caption');
}

function nodesOfType(doc, name) {
  const found = [];
  doc.descendants((node, pos) => {
    if (node.type.name === name) found.push({ pos, node });
  });
  return found;
}

const headingIds = (view) => nodesOfType(view.state.doc, 'heading').map(({ node }) => node.attrs.id);
// The editor's own plugin numbers the n-th repeat "-#n"; GitHub (and the cheap plugin) numbers
// it "-(n-1)". (The documents here hold no heading whose text ends in a number.)
const ownHeadingIds = (view) => headingIds(view).map((id) => id.replace(/-#(\d+)$/, (_, n) => `-${n - 1}`));
const listLabels = (view) =>
  nodesOfType(view.state.doc, 'list_item').map(({ node }) => `${node.attrs.listType}:${node.attrs.label}`);

function textPosition(view, text) {
  let found = null;
  view.state.doc.descendants((node, pos) => {
    if (found === null && node.isText && node.text.includes(text)) found = pos + node.text.indexOf(text);
  });
  if (found === null) throw new Error(`"${text}" is not in the document`);
  return found;
}

const pointerDown = (element) => {
  const event = new Event('pointerdown', { bubbles: true, cancelable: true });
  element.dispatchEvent(event);
  return event;
};

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'],
  });
});

afterEach(async () => {
  await settled(() => Promise.all(liveEditors.splice(0).map((editor) => editor.destroy())));
  document.body.replaceChildren();
  vi.useRealTimers();
});

const LISTS = `# Lists

- bullet one
- bullet **two**
  - nested bullet

3. third
4. fourth

- [ ] open task
- [x] done task

> - quoted item
`;

describe('list items as plain DOM', () => {
  it('are built with the same DOM, classes and icons as the editor\'s own view', async () => {
    const [own, fast] = await bothEditors(LISTS);

    expect(fast.root.querySelectorAll('.milkdown-list-item-block')).toHaveLength(8);
    expect(fast.root.querySelector('.ProseMirror [data-v-app]')).toBeNull();
    expect(editorHtml(fast.root)).toBe(editorHtml(own.root));
  });

  it('show a selected item and a read-only editor the same way', async () => {
    const [own, fast] = await bothEditors(LISTS);
    for (const { view } of [own, fast]) {
      const [, second] = nodesOfType(view.state.doc, 'list_item');
      view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, second.pos)));
    }
    await settled(() => {});
    expect(fast.root.querySelector('.milkdown-list-item-block.selected > li.list-item.ProseMirror-selectednode')).not.toBeNull();
    expect(editorHtml(fast.root)).toBe(editorHtml(own.root));

    for (const { view } of [own, fast]) {
      view.setProps({ editable: () => false });
      // Labels follow the editor's state when their item is next updated.
      view.dispatch(view.state.tr.insertText('!', textPosition(view, 'done task')));
    }
    await settled(() => {});
    expect(fast.root.querySelector('.label.readonly.checked')).not.toBeNull();
    expect(editorHtml(fast.root)).toBe(editorHtml(own.root));
  });

  it('toggle a task\'s check box on a pointer press, and leave presses on bullets and numbers alone', async () => {
    const { crepe, root, view } = await editorOf(LISTS, { fast: true });
    const checkBox = () => root.querySelectorAll('.label-wrapper')[5];

    const press = await settled(() => pointerDown(checkBox()));

    expect(press.defaultPrevented).toBe(true);
    expect(checkBox().querySelector('.label').className).toBe('milkdown-icon label checked');
    expect(crepe.getMarkdown()).toMatch(/^[-*] \[x\] open task$/m);
    await settled(() => pointerDown(checkBox()));
    expect(crepe.getMarkdown()).toMatch(/^[-*] \[ \] open task$/m);

    const bulletPress = pointerDown(root.querySelectorAll('.label-wrapper')[0]);
    const numberPress = pointerDown(root.querySelectorAll('.label-wrapper')[3]);
    expect([bulletPress.defaultPrevented, numberPress.defaultPrevented]).toEqual([false, false]);

    view.setProps({ editable: () => false });
    await settled(() => pointerDown(checkBox()));
    expect(crepe.getMarkdown()).toMatch(/^[-*] \[ \] open task$/m);
  });

  it('replace the editor\'s own view and whole-document plugins', async () => {
    const { view } = await editorOf(LISTS, { fast: true });
    const keys = view.state.plugins.map((plugin) => plugin.key);

    expect(keys.some((key) => key.startsWith('MILKDOWN_HEADING_ID'))).toBe(false);
    expect(keys.some((key) => key.startsWith('MILKDOWN_KEEP_LIST_ORDER'))).toBe(false);
    expect(keys.some((key) => key.startsWith('VELTRIN_HEADING_IDS'))).toBe(true);
    expect(keys.some((key) => key.startsWith('VELTRIN_LIST_ORDER'))).toBe(true);
  });
});

// Applies each edit to both editors and compares what `read` gives after it.
async function expectSameAfterEdits(markdown, edits, read, readOwn = read) {
  const [own, fast] = await bothEditors(markdown);
  expect(read(fast.view)).toEqual(readOwn(own.view));
  for (const [name, edit] of edits) {
    for (const { view } of [own, fast]) {
      const tr = edit(view.state, view);
      if (tr) view.dispatch(tr);
    }
    await settled(() => {});
    expect(read(fast.view), `after "${name}"`).toEqual(readOwn(own.view));
  }
  return { own, fast };
}

const HEADINGS = `# Intro

## Setup

Text under setup.

## Setup

> ## Quoted heading

- ## Heading in a list

## Usage

Last paragraph.
`;

const headingAt = (state, index) => nodesOfType(state.doc, 'heading')[index];

describe('heading ids kept incrementally', () => {
  it('equal the editor\'s own ids (numbered as GitHub numbers them) across edits', async () => {
    const edits = [
      ['typing in the first heading', (state, view) => state.tr.insertText(' more', textPosition(view, 'Intro') + 5)],
      ['a third "Setup"', (state) => state.tr.insert(state.doc.content.size, state.schema.nodes.heading.create({ level: 2 }, state.schema.text('Setup')))],
      ['deleting the first "Setup"', (state) => {
        const { pos, node } = headingAt(state, 1);
        return state.tr.delete(pos, pos + node.nodeSize);
      }],
      ['renaming "Usage" to "Setup"', (state) => {
        const { pos, node } = headingAt(state, 4);
        return state.tr.insertText('Setup', pos + 1, pos + node.nodeSize - 1);
      }],
      ['emptying a heading', (state) => {
        const { pos, node } = headingAt(state, 0);
        return state.tr.delete(pos + 1, pos + node.nodeSize - 1);
      }],
      ['a paragraph turned into a heading', (state, view) => {
        const pos = textPosition(view, 'Text under setup');
        return state.tr.setBlockType(pos, pos, state.schema.nodes.heading, { level: 3 });
      }],
      ['text typed into it', (state, view) => state.tr.insertText('Setup ', textPosition(view, 'Text under setup'))],
      ['an edit kept out of the history', (state, view) => state.tr.insertText('X', textPosition(view, 'Quoted')).setMeta('addToHistory', false)],
      ['a heading turned back into a paragraph', (state) => {
        const { pos } = headingAt(state, 2);
        return state.tr.setBlockType(pos + 1, pos + 1, state.schema.nodes.paragraph);
      }],
      ['an id set by hand', (state) => state.tr.setNodeAttribute(headingAt(state, 1).pos, 'id', 'manual')],
      ['everything replaced', (state) => state.tr.replaceWith(0, state.doc.content.size, [
        state.schema.nodes.heading.create({ level: 1 }, state.schema.text('Again')),
        state.schema.nodes.heading.create({ level: 2 }, state.schema.text('Again')),
      ])],
    ];

    const { fast } = await expectSameAfterEdits(HEADINGS, edits, headingIds, ownHeadingIds);

    expect(headingIds(fast.view)).toEqual(['again', 'again-1']);
  });

  it('count repeated ids per text, also for texts that name object properties', async () => {
    const { view } = await editorOf('# Constructor\n\n# Constructor\n\n# \\_\\_proto\\_\\_\n', { fast: true });

    expect(headingIds(view)).toEqual(['constructor', 'constructor-1', '__proto__']);
  });
});

const ORDERED = `1. one
2. two
3. three

7) seven
8) eight
   1. nested one
   2. nested two

- bullet
`;

const itemAt = (state, index) => nodesOfType(state.doc, 'list_item')[index];

describe('ordered-list labels kept incrementally', () => {
  it('equal the editor\'s own labels after inserting, removing and moving items', async () => {
    const newItem = (state, text) =>
      state.schema.nodes.list_item.create({ listType: 'ordered', label: '?' }, state.schema.nodes.paragraph.create(null, state.schema.text(text)));
    const edits = [
      ['an item inserted first', (state) => state.tr.insert(1, newItem(state, 'zero'))],
      ['an item inserted in the middle of the second list', (state) => state.tr.insert(itemAt(state, 5).pos, newItem(state, 'seven and a half'))],
      ['the first item removed', (state) => {
        const { pos, node } = itemAt(state, 0);
        return state.tr.delete(pos, pos + node.nodeSize);
      }],
      ['a nested item removed', (state) => {
        const { pos, node } = itemAt(state, 7);
        return state.tr.delete(pos, pos + node.nodeSize);
      }],
      ['a list\'s start changed', (state) => {
        const [, second] = nodesOfType(state.doc, 'ordered_list');
        return state.tr.setNodeAttribute(second.pos, 'order', 20);
      }],
      ['an insertion in a paste-like transaction (not brought in step by it)', (state) =>
        state.tr.insert(1, newItem(state, 'pasted')).setMeta('uiEvent', 'paste')],
      ['typing elsewhere (brings it in step)', (state, view) => state.tr.insertText('!', textPosition(view, 'bullet'))],
      ['a bullet list whose first item is ordered', (state) => {
        const { pos } = itemAt(state, nodesOfType(state.doc, 'list_item').length - 1);
        return state.tr.setNodeMarkup(pos, undefined, { ...state.doc.nodeAt(pos).attrs, listType: 'ordered', label: '5.' });
      }],
      ['the two ordered lists joined', (state) => {
        const [first, second] = nodesOfType(state.doc, 'ordered_list');
        expect(second.pos).toBe(first.pos + first.node.nodeSize);
        return state.tr.join(second.pos);
      }],
    ];

    const { fast } = await expectSameAfterEdits(ORDERED, edits, listLabels);

    expect(listLabels(fast.view).slice(0, 4)).toEqual(['ordered:1.', 'ordered:2.', 'ordered:3.', 'ordered:4.']);
  });
});

describe('inline formulas typeset near the viewport', () => {
  // An IntersectionObserver whose entries the test reports by hand.
  class HandObserver {
    static all = [];

    constructor(callback, options) {
      this.callback = callback;
      this.options = options;
      this.targets = new Set();
      HandObserver.all.push(this);
    }

    observe(target) {
      this.targets.add(target);
    }

    unobserve(target) {
      this.targets.delete(target);
    }

    disconnect() {
      this.targets.clear();
    }

    comeIntoView(targets) {
      this.callback(targets.map((target) => ({ target, isIntersecting: true })), this);
    }

    // The observer that watches formulas (the lazy document has one of its own for chunks).
    static ofFormulas() {
      return HandObserver.all.find((observer) =>
        [...observer.targets].some((target) => target.dataset?.type === 'math_inline'),
      );
    }
  }

  beforeEach(() => {
    HandObserver.all = [];
    vi.stubGlobal('IntersectionObserver', HandObserver);
    // Every formula lies far below the viewport until the observer says otherwise.
    const boxOf = HTMLElement.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function box() {
      return this.dataset.type === 'math_inline' ? { top: 5000, bottom: 5020, left: 0, right: 40 } : boxOf.call(this);
    });
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('typeset at once, before the first paint, the formulas already near the viewport', async () => {
    HTMLElement.prototype.getBoundingClientRect.mockImplementation(function box() {
      const top = this.dataset.value === 'far' ? 5000 : 100;
      return { top, bottom: top + 20, left: 0, right: 40 };
    });
    const { root } = await editorOf('A $near$ and a $far$ formula.\n', { fast: true });

    const shown = [...root.querySelectorAll('span[data-type="math_inline"]')].map((span) => [span.dataset.value, !!span.querySelector('.katex')]);
    expect(shown).toEqual([['near', true], ['far', false]]);
    expect([...HandObserver.all[0].targets].map((span) => span.dataset.value)).toEqual(['far']);
  });

  it('show the TeX source until near the viewport, then the same typeset formula as the editor\'s own view', async () => {
    const markdown = 'Energy $E = mc^2$ and $\\frac{a}{b}$ here.\n';
    const [own, fast] = await bothEditors(markdown);
    const formulas = (root) => [...root.querySelectorAll('span[data-type="math_inline"]')];

    expect(formulas(fast.root).map((span) => [span.dataset.value, span.textContent, span.querySelector('.katex')])).toEqual([
      ['E = mc^2', 'E = mc^2', null],
      ['\\frac{a}{b}', '\\frac{a}{b}', null],
    ]);
    const observer = HandObserver.ofFormulas();
    observer.comeIntoView(formulas(fast.root));

    expect(formulas(fast.root).map((span) => span.outerHTML)).toEqual(formulas(own.root).map((span) => span.outerHTML));
    expect(observer.targets.size).toBe(0);
  });

  it('follow an edit of the formula, typeset or not', async () => {
    const { root, view } = await editorOf('A $x$ and $y$.\n', { fast: true });
    const observer = HandObserver.ofFormulas();
    const spans = () => [...root.querySelectorAll('span[data-type="math_inline"]')];
    observer.comeIntoView([spans()[0]]);

    for (const { pos, node } of nodesOfType(view.state.doc, 'math_inline')) {
      view.dispatch(view.state.tr.setNodeAttribute(pos, 'value', `${node.attrs.value}^2`));
    }
    await settled(() => {});

    expect(spans().map((span) => [span.dataset.value, !!span.querySelector('.katex'), span.textContent])).toEqual([
      ['x^2', true, expect.stringContaining('x^2')],
      ['y^2', false, 'y^2'],
    ]);
  });
});

describe('real READMEs', () => {
  // Every inline formula counts as near the viewport at once, so both editors
  // show every formula typeset; code blocks stay placeholders in both.
  class FormulasInView {
    constructor(callback) {
      this.callback = callback;
    }

    observe(target) {
      if (target.dataset.type === 'math_inline') this.callback([{ target, isIntersecting: true }], this);
    }

    unobserve() {}

    disconnect() {}
  }

  beforeEach(() => vi.stubGlobal('IntersectionObserver', FormulasInView));
  afterEach(() => vi.unstubAllGlobals());

  it.each(['cac', 'tinybench', 'yaml'])('%s: the same DOM, heading ids and list labels as the editor\'s own views', async (name) => {
    const markdown = readFileSync(path.resolve('node_modules', name, 'README.md'), 'utf8');
    const [own, fast] = await bothEditors(markdown);
    // The whole README, not only its first chunk.
    await settled(() => [own, fast].forEach(({ crepe, view }) => crepe.lazyDocument.expandAll(view)));

    expect(fast.root.querySelectorAll('.milkdown-list-item-block').length).toBeGreaterThan(20);
    expect(headingIds(fast.view)).toEqual(headingIds(own.view));
    expect(listLabels(fast.view)).toEqual(listLabels(own.view));
    expect(editorHtml(fast.root)).toBe(editorHtml(own.root));
  });
});
