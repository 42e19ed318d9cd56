// No spell checking in code: inline code, code blocks, formulas and front matter say
// spellcheck="false" in the editor, its text does not; and the word a right click selects.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCrepeEditor } from '../../page/editor-host.js';
import { wordAround } from '../../page/editor/spelling.js';

const liveEditors = [];

async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
});

afterEach(async () => {
  await settled(() => Promise.all(liveEditors.splice(0).map((editor) => editor.destroy())));
  vi.useRealTimers();
});

describe('spelling', () => {
  it('code, code blocks, formulas and front matter are not checked; the text is', async () => {
    const root = document.createElement('div');
    const text = '---\ntitle: Wrod\n---\n\nSome wrod with `cde` and $x^2$ in it.\n\n```js\nconst wrod = 1;\n```\n';
    const crepe = createCrepeEditor({ root, defaultValue: text, chunkParser: null });
    liveEditors.push(crepe);
    await settled(() => crepe.create());
    // Text is checked where it is editable and no element around it says spellcheck="false".
    const checked = (element) =>
      element.closest('[spellcheck]')?.getAttribute('spellcheck') !== 'false' && element.closest('[contenteditable]')?.getAttribute('contenteditable') === 'true';
    const surface = root.querySelector('.ProseMirror');
    expect(checked(surface.querySelector('p'))).toBe(true);
    expect(checked(surface.querySelector('p code'))).toBe(false);
    expect(checked(surface.querySelector('[data-type="math_inline"]'))).toBe(false);
    expect(checked(surface.querySelector('.front-matter'))).toBe(false);
    // Crepe's code blocks are CodeMirror editors, which turn checking off themselves (their
    // stand-in until then cannot be edited).
    const block = surface.querySelector('.cm-content') ?? surface.querySelector('.milkdown-code-block pre');
    expect(checked(block)).toBe(false);
  });

  it.each([
    ['a wrnog word', 4, [2, 7]],
    ['a wrnog word', 2, [2, 7]],
    ['a wrnog word', 7, [2, 7]],
    ["don't stop", 1, [0, 5]],
    ["'quoted'", 3, [1, 7]],
    ['x  y', 2, null],
    ['naïve café', 8, [6, 10]],
  ])('in %j at %i the word is %j', (text, offset, expected) => {
    expect(wordAround(text, offset)).toEqual(expected);
  });
});
