// Tab and Shift+Tab in the real editor (Milkdown Crepe on happy-dom): what each does to the
// document at the caret.

import { editorViewCtx } from '@milkdown/kit/core';
import { TextSelection } from '@milkdown/kit/prose/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCrepeEditor, createEditorHost } from '../../page/editor-host.js';
import { tabCommand } from '../../page/editor/tab-keys.js';

let editors = [];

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
  await settled(() => host.initEditor(document.createElement('div'), () => {}, text));
  return { host, view: () => latest.editor.action((ctx) => ctx.get(editorViewCtx)) };
}

// Puts the caret just after the first occurrence of `marker` in the document's text.
function caretAfter(view, marker) {
  let found = null;
  view.state.doc.descendants((node, pos) => {
    if (found === null && node.isText && node.text.includes(marker)) found = pos + node.text.indexOf(marker) + marker.length;
  });
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, found)));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame'] });
});

afterEach(async () => {
  await settled(() => Promise.all(editors.splice(0).map((editor) => editor.destroy())));
  vi.useRealTimers();
});

describe('Tab and Shift+Tab', () => {
  it.each([
    { where: 'a paragraph, Tab', text: 'Some text\n', at: 'Some', forward: true, typed: 'X', result: /^SomeX text\n$/ },
    { where: 'a paragraph, Shift+Tab', text: 'Some text\n', at: 'Some', forward: false, typed: 'X', result: /^SomeX text\n$/ },
    { where: 'a second list item, Tab', text: '- one\n- two\n', at: 'two', forward: true, typed: '', result: /^- one\n {2}[-*] two\n$/ },
    { where: 'a first list item, Tab', text: '- one\n- two\n', at: 'one', forward: true, typed: 'X', result: /^[-*] oneX\n[-*] two\n$/ },
    { where: 'a nested list item, Shift+Tab', text: '- one\n  - two\n', at: 'two', forward: false, typed: '', result: /^- one\n[-*] two\n$/ },
    { where: 'a table cell, Tab', text: '| a | b |\n| - | - |\n| c | d |\n', at: 'c', forward: true, typed: 'X', result: /\| c +\| X +\|\n$/ },
    { where: 'a table cell, Shift+Tab', text: '| a | b |\n| - | - |\n| c | d |\n', at: 'd', forward: false, typed: 'X', result: /\| X +\| d +\|\n$/ },
    { where: 'the last table cell, Tab', text: '| a | b |\n| - | - |\n| c | d |\n', at: 'd', forward: true, typed: 'X', result: /\| c +\| d +\|\n\| X +\| +\|\n$/ },
  ])('in $where', async ({ text, at, forward, typed, result }) => {
    const { host, view } = await editorWith(text);
    caretAfter(view(), at);

    expect(tabCommand(forward)(view().state, view().dispatch)).toBe(true);
    if (typed) view().dispatch(view().state.tr.insertText(typed));

    expect(host.readMarkdown()).toMatch(result);
  });
});
