// Raw HTML in the real editor (Milkdown Crepe on happy-dom): how each kind of piece shows, and
// its source changed only through its own field. (What HTML renders as is checked in the real
// web view, tests/e2e/readme-html.test.js: happy-dom's DOM does not run the sanitiser as a
// browser does.)

import { editorViewCtx } from '@milkdown/kit/core';
import { TextSelection } from '@milkdown/kit/prose/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCrepeEditor, createEditorHost, PLACEHOLDER } from '../../page/editor-host.js';

const editors = [];

async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

async function editorWith(text) {
  let latest = null;
  const host = createEditorHost({
    createEditor: (options) => {
      latest = createCrepeEditor({ ...options, chunkParser: null });
      editors.push(latest);
      return latest;
    },
  });
  const element = document.createElement('div');
  document.body.append(element);
  await settled(() => host.initEditor(element, () => {}, text));
  return { host, element, view: () => latest.editor.action((ctx) => ctx.get(editorViewCtx)) };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame'] });
});

afterEach(async () => {
  await settled(() => Promise.all(editors.splice(0).map((editor) => editor.destroy())));
  document.body.replaceChildren();
  vi.useRealTimers();
});

const TEXT = 'Text with <b>bold</b> tags.\n\n<!-- note -->\n\n</details>\n';

// What each piece of raw HTML shows: [class that says how, text shown, title].
function pieces(element) {
  return [...element.querySelectorAll('.raw-html')].map((piece) => {
    const how = ['raw-html-tag', 'raw-html-comment', 'raw-html-source', 'raw-html-rendered'].find((name) => piece.classList.contains(name));
    return [how, piece.classList.contains('raw-html-block'), piece.textContent, piece.title];
  });
}

describe('raw HTML', () => {
  it('shows inline tags as nothing, a comment as a marker, and a piece that renders as nothing as its source', async () => {
    const { element } = await editorWith(TEXT);

    expect(pieces(element)).toEqual([
      ['raw-html-tag', false, '', '<b>'],
      ['raw-html-tag', false, '', '</b>'],
      ['raw-html-comment', true, '<!-- -->', '<!-- note -->'],
      ['raw-html-source', true, '</details>', ''],
    ]);
    // The comment's words are not in the text a reader sees.
    expect(element.querySelector('.ProseMirror').textContent).not.toContain('note');
  });

  it.each([
    ['Ctrl+Enter puts a change in and renders it', { key: 'Enter', ctrlKey: true }, TEXT.replace('<!-- note -->', '<!-- changed -->'), '<!-- changed -->'],
    ['Escape leaves it as it was', { key: 'Escape' }, TEXT, '<!-- note -->'],
  ])('a click on a block opens its source in a field; %s', async (_rule, key, written, title) => {
    const { host, element } = await editorWith(TEXT);
    const comment = element.querySelector('.raw-html-comment');

    comment.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    const field = element.querySelector('.raw-html-field');
    expect(field.value).toBe('<!-- note -->');
    field.value = '<!-- changed -->';
    await settled(() => field.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...key })));

    expect(element.querySelector('.raw-html-field')).toBeNull();
    expect(host.readMarkdown()).toBe(written);
    expect(element.querySelector('.raw-html-comment').title).toBe(title);
  });

  it('a double click opens an inline piece; a plain click on it does not', async () => {
    const { element } = await editorWith('Before <img src="a.png"> after.\n');
    const piece = element.querySelector('.raw-html');
    expect(piece.classList.contains('raw-html-block')).toBe(false);

    piece.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    expect(element.querySelector('.raw-html-field')).toBeNull();
    piece.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true, button: 0 }));
    expect(element.querySelector('.raw-html-field').value).toBe('<img src="a.png">');
  });

  // Text typed beside a block of HTML went into the HTML's paragraph, which the view kept
  // showing as a block: the file then had the text on the HTML's line.
  it.each([
    ['before a block of HTML makes a paragraph above it', 'start', 'Text with <b>bold</b> tags.\n\nTyped\n\n<!-- note -->\n\n</details>\n'],
    ['after a block of HTML makes a paragraph below it', 'end', 'Text with <b>bold</b> tags.\n\n<!-- note -->\n\nTyped\n\n</details>\n'],
  ])('typing %s, key by key, and shows every piece as what it is', async (_where, side, written) => {
    const { host, view } = await editorWith(TEXT);
    const paragraph = view().state.doc.child(1);
    const at = view().state.doc.child(0).nodeSize + 1 + (side === 'end' ? paragraph.content.size : 0);
    view().dispatch(view().state.tr.setSelection(TextSelection.create(view().state.doc, at)));
    await settled(() => {
      for (const key of 'Typed') {
        const { from, to } = view().state.selection;
        if (!view().someProp('handleTextInput', (handle) => handle(view(), from, to, key, () => view().state.tr.insertText(key, from, to)))) view().dispatch(view().state.tr.insertText(key, from, to));
      }
    });
    expect(host.readMarkdown()).toBe(written);
    // The comment is still alone in its paragraph, shown as a block.
    const parents = [];
    view().state.doc.descendants((node, pos, parent) => {
      if (node.type.name === 'html' && node.attrs.value === '<!-- note -->') parents.push(parent.childCount);
    });
    expect(parents).toEqual([1]);
  });

  it('inline HTML in a paragraph takes text beside it', async () => {
    const { host, view } = await editorWith(TEXT);
    await settled(() => view().dispatch(view().state.tr.insertText('Typed ', 'Text with '.length + 1)));
    expect(host.readMarkdown()).toBe('Text with Typed <b>bold</b> tags.\n\n<!-- note -->\n\n</details>\n');
  });
});

it.each([
  ['between a centring div and its end', '<div align="center">\n\n# Title\n\nBadges here.\n\n</div>\n\nAfter.\n', [['Title', 'center'], ['Badges here.', 'center'], ['After.', null]]],
  ['after an opening block that holds HTML too', '<p align="right">\n  <img src="a.png">\n\nRight.\n\n</p>\n\nAfter.\n', [['Right.', 'right'], ['After.', null]]],
  ['not after a block that closes its div', '<div align="center">Whole</div>\n\nAfter.\n', [['After.', null]]],
])('Markdown %s is aligned as the div says', async (_what, text, expected) => {
  const { element } = await editorWith(text);
  const blocks = [...element.querySelectorAll('.ProseMirror > *')].filter((block) => !block.querySelector('.raw-html') && block.textContent.trim());
  expect(blocks.map((block) => [block.textContent, /html-align-(\w+)/.exec(block.className)?.[1] ?? null])).toEqual(expected);
});

it('the empty document\'s placeholder reads naturally', async () => {
  const { element } = await editorWith('');
  expect(PLACEHOLDER).toBe('Start writing\u2026');
  expect(element.querySelector('[data-placeholder]')?.dataset.placeholder).toBe(PLACEHOLDER);
});
