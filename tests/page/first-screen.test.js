// The first screen painted ahead of the editor: the blocks it paints are the elements the
// real editor builds for the same text (so putting the editor in its place moves nothing),
// and it stops at the first block it cannot paint exactly.

import { describe, expect, test } from 'vitest';
import { openEditor, useRealEditors } from './real-editor.js';
import { paintFirstScreen, removeFirstScreen, renderFirstScreen } from '../../page/first-screen.js';

useRealEditors();

// Top-level elements as HTML. The bullet's icon is left out: this DOM sanitises the
// editor's icon differently from the browser (the real window's test compares the look).
function blocksOf(element) {
  element.querySelectorAll('.label.bullet').forEach((label) => label.replaceChildren());
  return [...element.children].map((child) => child.outerHTML);
}

// The editor's blocks, without what the painted screen leaves out: the editor's cursor
// widget and heading ids (neither shows).
async function editorBlocks(text) {
  const { view } = await openEditor(text);
  const copy = view.dom.cloneNode(true);
  copy.querySelectorAll('.ProseMirror-widget').forEach((widget) => widget.remove());
  copy.querySelectorAll('[id]').forEach((element) => element.removeAttribute('id'));
  return blocksOf(copy);
}

function paintedBlocks(html) {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return blocksOf(holder);
}

describe('painted blocks are the editor\'s own', () => {
  test.each([
    ['a heading and a paragraph with inline marks', '# Title here\n\nA *para* with **strong**, `code` and [a link](https://example.com/x).\n'],
    ['headings of every level', '# One\n\n## Two\n\n### Three\n\n#### Four\n\n##### Five\n\n###### Six\n'],
    ['a paragraph over two lines', 'line one\nline *two*\n'],
    ['a block quote of two paragraphs', '> one *a*\n>\n> two\n'],
    ['a bullet list and an ordered list', '- bullet one\n- bullet **two**\n\n1. first item\n2. second\n'],
    ['a thematic break between paragraphs', 'Above.\n\n---\n\nBelow.\n'],
  ])('%s', async (_, text) => {
    const screen = renderFirstScreen(text);
    expect(screen.whole).toBe(true);
    expect(paintedBlocks(screen.html)).toEqual(await editorBlocks(text));
  });
});

describe('it stops at the first block it cannot paint exactly', () => {
  // The text after `# Top` is left to the editor: nothing of it is painted.
  test.each([
    ['a fenced code block', '```js\nlet a;\n```\n'],
    ['a table', '| a | b |\n| - | - |\n| 1 | 2 |\n'],
    ['math', 'The sum $a + b$ here.\n'],
    ['an image', '![A cat](cat.png)\n'],
    ['HTML', '<div>raw</div>\n'],
    ['a setext heading', 'Heading\n=======\n'],
    ['a task list', '- [ ] to do\n'],
    ['an ordered list that does not start at 1', '3. third\n4. fourth\n'],
    ['a nested list', '- outer\n  - inner\n'],
    ['a bare address (an autolink)', 'See https://example.com now.\n'],
    ['underscore emphasis', 'Some _words_ here.\n'],
    ['a hard break', 'one  \ntwo\n'],
    ['an entity', 'Fish &amp; chips.\n'],
    ['an escape', 'Not \\*emphasis\\*.\n'],
    ['emphasis next to punctuation', 'A *(word)* here.\n'],
    ['a script link', 'Click [here](javascript:alert%281%29) now.\n'],
    ['a script link in capitals', 'Click [here](JavaScript:void0).\n'],
    ['a script link in an entity', 'Click [here](&#106;avascript:void0).\n'],
    ['a script link in a heading', '## [Top](javascript:void0)\n'],
    ['a script link in a list item', '- [item](javascript:void0)\n'],
    ['another script address', 'Click [here](vbscript:msgbox).\n'],
    ['a data address', 'Click [here](data:text/html,hi).\n'],
    ['a file address', 'See [passwords](file:///etc/passwd).\n'],
    ['a relative address', 'See [the other note](other.md).\n'],
  ])('%s', (_, rest) => {
    const screen = renderFirstScreen(`# Top\n\n${rest}\nA last paragraph.\n`);
    expect(screen).toEqual({ html: '<h1>Top</h1>', whole: false });
  });

  test.each([
    ['a web address', 'https://example.com/a?b=c'],
    ['a mail address', 'mailto:me@example.com'],
    ['a telephone number', 'tel:+123'],
    ['a heading of the document', '#top'],
  ])('a link to %s is painted as the link it is', (_, href) => {
    const screen = renderFirstScreen(`# Top\n\nGo [there](${href}).\n`);
    expect(screen.whole).toBe(true);
    expect(screen.html).toContain(`<a href="${href}">there</a>`);
  });

  test('a text whose first block it cannot paint paints nothing', () => {
    expect(renderFirstScreen('```\ncode\n```\n')).toBeNull();
    expect(renderFirstScreen('---\ntitle: front matter\n---\n\n# Heading\n')).toBeNull();
  });

  test('it paints about a screenful, not the whole of a long text', () => {
    const long = Array.from({ length: 400 }, (_, i) => `Paragraph number ${i + 1} of the text.`).join('\n\n');
    const screen = renderFirstScreen(long);
    const painted = paintedBlocks(screen.html).length;
    expect(screen.whole).toBe(false);
    expect(painted).toBeGreaterThan(20);
    expect(painted).toBeLessThan(100);
  });
});

test('the painted layer lies over the editor pane until it is removed', () => {
  const editor = document.createElement('div');
  editor.id = 'editor';
  document.body.append(editor);
  try {
    expect(paintFirstScreen('# Title\n\nText.\n', editor)).toBe(true);
    const layer = document.getElementById('first-paint');
    expect(layer.querySelector('.milkdown .ProseMirror h1').textContent).toBe('Title');
    // Not the editor: nothing inside the editor pane, and nothing to type into.
    expect(editor.children).toHaveLength(0);
    expect(layer.querySelector('[contenteditable="true"]')).toBeNull();
    expect(paintFirstScreen('# Again\n', editor)).toBe(false);
    removeFirstScreen();
    expect(document.getElementById('first-paint')).toBeNull();
  } finally {
    editor.remove();
  }
});
