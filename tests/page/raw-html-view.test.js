// Raw HTML in the real editor (Milkdown Crepe on happy-dom): shown as its source, changed
// only through its own field.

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

const TEXT = 'Text with <b>bold</b> tags.\n\n<!-- note -->\n';

describe('raw HTML', () => {
  it('is shown as its source, a piece alone in its paragraph as a block', async () => {
    const { element } = await editorWith(TEXT);

    const pieces = [...element.querySelectorAll('.raw-html')].map((piece) => [piece.textContent, piece.classList.contains('raw-html-block')]);
    expect(pieces).toEqual([
      ['<b>', false],
      ['</b>', false],
      ['<!-- note -->', true],
    ]);
  });

  it.each([
    ['Ctrl+Enter puts a change in', { key: 'Enter', ctrlKey: true }, 'Text with <b>bold</b> tags.\n\n<!-- changed -->\n'],
    ['Escape leaves it as it was', { key: 'Escape' }, TEXT],
  ])('a double click opens its field; %s', async (_rule, key, written) => {
    const { host, element } = await editorWith(TEXT);
    const comment = [...element.querySelectorAll('.raw-html')].find((piece) => piece.textContent === '<!-- note -->');

    comment.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
    const field = element.querySelector('.raw-html-field');
    expect(field.value).toBe('<!-- note -->');
    field.value = '<!-- changed -->';
    await settled(() => field.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...key })));

    expect(element.querySelector('.raw-html-field')).toBeNull();
    expect(host.readMarkdown()).toBe(written);
  });

  // Text typed beside a block of HTML went into the HTML's paragraph, which the view kept
  // showing as a block: the file then had the text on the HTML's line.
  it.each([
    ['before a block of HTML makes a paragraph above it', 'start', 'Text with <b>bold</b> tags.\n\nTyped\n\n<!-- note -->\n'],
    ['after a block of HTML makes a paragraph below it', 'end', 'Text with <b>bold</b> tags.\n\n<!-- note -->\n\nTyped\n'],
  ])('typing %s, key by key, and shows every piece as what it is', async (_where, side, written) => {
    const { host, element, view } = await editorWith(TEXT);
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
    const comment = [...element.querySelectorAll('.raw-html')].find((piece) => piece.textContent === '<!-- note -->');
    expect(comment.classList.contains('raw-html-block')).toBe(true);
  });

  it('inline HTML in a paragraph takes text beside it', async () => {
    const { host, view } = await editorWith(TEXT);
    await settled(() => view().dispatch(view().state.tr.insertText('Typed ', 'Text with '.length + 1)));
    expect(host.readMarkdown()).toBe('Text with Typed <b>bold</b> tags.\n\n<!-- note -->\n');
  });
});

it('the empty document\'s placeholder reads naturally', async () => {
  const { element } = await editorWith('');
  expect(PLACEHOLDER).toBe('Start writing\u2026');
  expect(element.querySelector('[data-placeholder]')?.dataset.placeholder).toBe(PLACEHOLDER);
});
