// Keys typed in the editor stay in the editor: Tab and Shift+Tab in prose do nothing
// visible (no focus moved to the toolbar, no spaces), indent and outdent list items, and move
// between table cells, the last cell's Tab adding a row; the table's add-row button leaves
// the caret in the new row.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { Key } from 'selenium-webdriver';
import { launchApp, tempDir, writeFixture, waitFor, pressKeys, typeInEditor, moveMouse, waitForWindowTitle } from './harness.js';

const run = promisify(execFile);

const SHIFT_TAB = Symbol('Shift+Tab');

// Types keys and texts in order; SHIFT_TAB presses Tab with Shift held.
function typeKeys(app, ...keys) {
  let actions = app.driver.actions({ async: true });
  for (const key of keys) {
    actions = key === SHIFT_TAB ? actions.keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT) : actions.sendKeys(key);
  }
  return actions.perform();
}

async function saved(app, file, marker) {
  await pressKeys(app, [Key.CONTROL], 's');
  await waitFor(() => readFileSync(file, 'utf8').includes(marker), { what: `the save with ${marker}` });
  return readFileSync(file, 'utf8');
}

function tableRows(app) {
  return app.script(`return [...document.querySelectorAll('#editor tr')]
    .filter((row) => !row.closest('.drag-preview'))
    .map((row) => [...row.children].map((cell) => cell.textContent))`);
}

test('Tab and Shift+Tab in a paragraph keep the focus and the text; in a list they indent and outdent', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'keys.md', '# Keys\n\n- one\n- two\n\nA paragraph\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await app.script('return document.querySelector("#editor .ProseMirror")?.innerText ?? ""')).includes('A paragraph'), {
      what: 'the document',
    });
    await typeInEditor(app, '.');
    await typeKeys(app, SHIFT_TAB, ' typed after Shift+Tab', Key.TAB, ' and after Tab');
    assert.equal(await app.script('return !!document.activeElement.closest("#editor .ProseMirror")'), true, 'the focus stays in the editor');

    // The caret into the second list item: Tab makes it a child of the first, Shift+Tab
    // moves it back out.
    await app.script(`
      const item = [...document.querySelectorAll('#editor li p')].find((p) => p.textContent === 'two');
      const range = document.createRange();
      range.setStart(item.firstChild, 3);
      range.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    await typeKeys(app, Key.TAB);
    await waitFor(() => app.script('return !!document.querySelector("#editor li li")'), { what: 'the nested item' });
    const nested = await saved(app, file, 'and after Tab');
    // (The bullet the editor writes for an edited item is not this test's concern.)
    assert.match(nested, /^# Keys\n\n- one\n {2}[-*] two\n\nA paragraph\. typed after Shift\+Tab and after Tab\n$/);
    await typeKeys(app, SHIFT_TAB, '!');
    const outdented = await saved(app, file, 'two!');
    assert.match(outdented, /^- one\n[-*] two!\n/m);
    assert.doesNotMatch(outdented, /&#x20;| {2,}/);
  } finally {
    await app.quit();
  }
});

test('Tab and Shift+Tab in a code block indent and outdent its line', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'code.md', '# Code\n\n```js\nlet x = 1;\n```\n');
  const app = await launchApp({ args: [file] });
  try {
    const line = () => app.script('return document.querySelector("#editor .cm-line")?.textContent ?? null');
    await waitFor(async () => (await line()) === 'let x = 1;', { what: 'the code block' });
    const code = await app.driver.findElement({ css: '#editor .cm-content' });
    await code.click();
    await typeKeys(app, Key.HOME, Key.TAB);
    await waitFor(async () => /^\s+let x = 1;$/.test(await line()), { what: 'the indented line' });
    await typeKeys(app, SHIFT_TAB);
    await waitFor(async () => (await line()) === 'let x = 1;', { what: 'the line outdented again' });
    assert.equal(await app.script('return !!document.activeElement.closest("#editor")'), true, 'the focus stays in the editor');
  } finally {
    await app.quit();
  }
});

test('the add-row button puts the caret in the new row; Tab moves through the cells and adds a row after the last', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'table.md', '# Table\n\n| a | b |\n| - | - |\n| c | d |\n\nafter\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await tableRows(app)).length === 2, { what: 'the table' });
    // The pointer near the last row's lower edge shows the add-row button there.
    const edge = await app.script(`const rows = [...document.querySelectorAll('#editor tr')].filter((row) => !row.closest('.drag-preview'));
      const box = rows[rows.length - 1].getBoundingClientRect(); return [box.left + 30, box.bottom];`);
    await waitFor(async () => {
      await moveMouse(edge[0], edge[1] - 2);
      await moveMouse(edge[0], edge[1]);
      return app.script('return document.querySelector("[data-role=x-line-drag-handle]")?.dataset.show === "true"');
    }, { what: 'the add-row button' });
    const button = await app.script(`const box = document.querySelector('[data-role=x-line-drag-handle] .add-button').getBoundingClientRect();
      return [box.left + box.width / 2, box.top + box.height / 2];`);
    await moveMouse(button[0], button[1]);
    await run('xdotool', ['click', '1']);
    await waitFor(async () => (await tableRows(app)).length === 3, { what: 'the new row' });

    // A cell reached by Tab or Shift+Tab has its text selected, as in other table editors.
    await typeKeys(app, 'e', Key.TAB, 'f', Key.TAB, 'g', SHIFT_TAB, SHIFT_TAB, 'E');
    assert.deepEqual(await tableRows(app), [['a', 'b'], ['c', 'd'], ['E', 'f'], ['g', '']]);
    await waitForWindowTitle(app, '● table.md — veltrin');
    const text = await saved(app, file, 'E');
    assert.match(text, /\| *E *\| *f *\|\n\| *g *\| *\|\n\nafter\n$/);
  } finally {
    await app.quit();
  }
});
