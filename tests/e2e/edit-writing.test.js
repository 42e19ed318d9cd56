// Edits written exactly, in the real window: a real README with reference links, saved with
// a byte-order mark and CRLF line ends, edited near its top, changes only the edited line;
// paragraphs dragged by their block handle to the end, to the top and before a rule save as
// separate blocks that reopen as they were shown.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Key } from 'selenium-webdriver';
import { dragWithMouse, editorText, launchApp, moveMouse, pressKeys, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const README = readFileSync(path.join(root, 'node_modules/mdast-util-from-markdown/readme.md'), 'utf8');
// Its first paragraph: bold around a reference link.
const FIRST_PARAGRAPH = '**[mdast][github-mdast]** utility that turns markdown into a syntax tree.';

// Saves with Ctrl+S and waits until the file on disk changed; answers its text.
async function save(app, file) {
  const before = statSync(file, { bigint: true });
  await pressKeys(app, [Key.CONTROL], 's');
  await waitFor(
    () => {
      const now = statSync(file, { bigint: true });
      return now.mtimeNs !== before.mtimeNs || now.ino !== before.ino;
    },
    { what: 'the save on disk' },
  );
  return readFileSync(file, 'utf8');
}

// Puts the caret at the end of the editor's first paragraph that holds `text`.
async function caretAtEndOf(app, text) {
  const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
  await surface.click();
  const placed = await app.script(
    `const p = [...document.querySelectorAll('#editor .ProseMirror p')].find((p) => p.textContent.includes(arguments[0]));
     if (!p) return false;
     const range = document.createRange();
     range.selectNodeContents(p);
     range.collapse(false);
     const selection = window.getSelection();
     selection.removeAllRanges();
     selection.addRange(range);
     return true;`,
    text,
  );
  assert.ok(placed, `a paragraph with "${text}"`);
  return surface;
}

for (const [variant, encode] of [
  ['as installed', (text) => text],
  ['with a byte-order mark and CRLF line ends', (text) => `\uFEFF${text.replace(/\n/g, '\r\n')}`],
]) {
  test(`a real README ${variant}, edited at the end of its first paragraph, changes only that line and keeps its reference links`, async () => {
    const original = encode(README);
    const file = writeFixture(tempDir(), 'readme.md', original);
    const app = await launchApp({ args: [file] });
    try {
      await waitForWindowTitle(app, 'readme.md — veltrin');
      const surface = await caretAtEndOf(app, 'utility that turns markdown into a syntax tree.');
      await surface.sendKeys(' zq');
      await waitForWindowTitle(app, '● readme.md — veltrin');
      const saved = await save(app, file);
      const eol = original.includes('\r\n') ? '\r\n' : '\n';
      const before = original.split(eol);
      const after = saved.split(eol);
      assert.equal(after.length, before.length);
      const changed = after.map((line, i) => [i, line]).filter(([i, line]) => line !== before[i]);
      const index = before.findIndex((line) => line.endsWith(FIRST_PARAGRAPH));
      assert.deepEqual(changed, [[index, `${before[index]} zq`]]);
      assert.equal(saved.startsWith('\uFEFF'), original.startsWith('\uFEFF'));
    } finally {
      await app.quit();
    }
  });
}

test('paragraphs dragged by the block handle to the end, to the top and before a rule save as separate blocks that reopen as shown', async () => {
  const file = writeFixture(tempDir(), 'order.md', 'First paragraph.\n\nSecond paragraph.\n\n---\n\nLast paragraph.');
  const blockBox = (index) =>
    app.script(
      `const r = document.querySelectorAll('#editor .ProseMirror > :is(p, hr)')[arguments[0]].getBoundingClientRect();
       return [r.left, r.top, r.bottom, r.height];`,
      index,
    );
  const blocks = () => app.script(`return [...document.querySelectorAll('#editor .ProseMirror > :is(p, hr)')].map((e) => e.tagName === 'HR' ? '---' : e.textContent).filter(Boolean);`);
  // Dropped in a block's upper quarter, a block goes before it; in its lower quarter, after.
  const upperQuarter = ([, top, , height]) => top + height / 4;
  const lowerQuarter = ([, , bottom, height]) => bottom - height / 4;
  // Drags block `from` by its handle and drops it at `y` (a page coordinate).
  const drag = async (from, dropY) => {
    const [left, top, , height] = await blockBox(from);
    await moveMouse(left + 20, top + height / 2);
    // The handle beside this block (not one still shown beside the block dragged before).
    const handle = await waitFor(
      () =>
        app.script(
          `const handle = document.querySelector('.milkdown-block-handle[data-show="true"]');
          if (!handle) return null;
          const items = handle.querySelectorAll('.operation-item');
          const r = items[items.length - 1].getBoundingClientRect();
          const y = r.top + r.height / 2;
          return y >= arguments[0] && y <= arguments[1] ? [r.left + r.width / 2, y] : null;`,
          top,
          top + height,
        ),
      { what: 'the block handle' },
    );
    await dragWithMouse(handle, [left + 40, dropY]);
  };
  let app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('Last paragraph.'), { what: 'the document' });
    // The window sits at the display's origin, so page and display coordinates agree.
    await drag(0, lowerQuarter(await blockBox(3)));
    await waitFor(async () => (await blocks()).join('|') === 'Second paragraph.|---|Last paragraph.|First paragraph.', { what: 'the first paragraph at the end' });
    assert.equal(await save(app, file), 'Second paragraph.\n\n---\n\nLast paragraph.\n\nFirst paragraph.');

    await drag(3, upperQuarter(await blockBox(0)));
    await waitFor(async () => (await blocks()).join('|') === 'First paragraph.|Second paragraph.|---|Last paragraph.', { what: 'the paragraph at the top' });
    assert.equal(await save(app, file), 'First paragraph.\n\nSecond paragraph.\n\n---\n\nLast paragraph.');

    await drag(3, lowerQuarter(await blockBox(1)));
    await waitFor(async () => (await blocks()).join('|') === 'First paragraph.|Second paragraph.|Last paragraph.|---', { what: 'the last paragraph before the rule' });
    const saved = await save(app, file);
    assert.equal(saved, 'First paragraph.\n\nSecond paragraph.\n\nLast paragraph.\n\n---');
    const shown = await blocks();
    await app.quit();

    app = await launchApp({ args: [file] });
    await waitFor(async () => (await editorText(app))?.includes('Last paragraph.'), { what: 'the saved document' });
    assert.deepEqual(await blocks(), shown);
  } finally {
    await app.quit();
  }
});
