// Find and replace in the real window: Ctrl+F opens the find bar, typing counts and
// highlights the matches, Enter moves between them, Escape gives the caret back to the
// editor at the match; Replace All then Save changes only the lines that held a match.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { launchApp, pressKeys, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const DOCUMENT = [
  '# Notes on *apples*',
  '',
  'An apple a day, they say, and another apple for the road.',
  '',
  '+ pears are not apples',
  '+ plums   neither',
  '',
  'Text with __strong__ words and no fruit at all.',
  '',
  '* [ ] buy an Apple',
  '',
].join('\n');

async function openWithFile() {
  const file = writeFixture(tempDir(), 'fruit.md', DOCUMENT);
  const app = await launchApp({ args: [file] });
  await waitFor(() => app.script('return Boolean(document.querySelector("#editor .ProseMirror h1"))'), { what: 'the document' });
  return { app, file };
}

// Puts the caret at the start of the document (the search starts from the caret).
async function caretAtTop(app) {
  await app.script(`
    document.querySelector('#editor .ProseMirror').focus();
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('#editor .ProseMirror h1'));
    range.collapse(true);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);`);
  await new Promise((resolve) => setTimeout(resolve, 100));
}

const barState = (app) =>
  app.script(`
    const bar = document.getElementById('find-bar');
    const current = document.querySelector('#editor .find-current');
    return {
      open: !bar.hidden,
      focused: document.activeElement === bar.querySelector('.find-field'),
      count: bar.querySelector('.find-count').textContent,
      highlighted: document.querySelectorAll('#editor .find-match').length,
      current: current ? current.closest('p, h1, li').textContent : null,
    };`);

test('Ctrl+F, typing and Enter move between highlighted matches; Escape gives the caret back at the match', async () => {
  const { app } = await openWithFile();
  try {
    await caretAtTop(app);
    await pressKeys(app, [Key.CONTROL], 'f');
    await waitFor(async () => (await barState(app)).focused, { what: 'the focused find field' });
    await app.driver.switchTo().activeElement().then((field) => field.sendKeys('apple'));
    await waitFor(async () => (await barState(app)).count === '1 of 5', { what: 'the count' });
    let state = await barState(app);
    assert.equal(state.highlighted, 5);
    assert.match(state.current, /^Notes on apples/);

    const field = await app.driver.switchTo().activeElement();
    await field.sendKeys(Key.ENTER);
    await waitFor(async () => (await barState(app)).count === '2 of 5', { what: 'the second match' });
    assert.match((await barState(app)).current, /^An apple a day/);
    await field.sendKeys(Key.SHIFT, Key.ENTER);
    await waitFor(async () => (await barState(app)).count === '1 of 5', { what: 'back to the first' });
    await field.sendKeys(Key.ENTER, Key.ENTER, Key.ENTER);
    await waitFor(async () => (await barState(app)).count === '4 of 5', { what: 'the fourth match' });
    assert.match((await barState(app)).current, /^pears are not apples/);

    await field.sendKeys(Key.ESCAPE);
    state = await barState(app);
    assert.equal(state.open, false);
    assert.equal(state.highlighted, 0);
    const caret = await app.script(`
      const selection = window.getSelection();
      return {
        inEditor: document.activeElement === document.querySelector('#editor .ProseMirror'),
        text: String(selection),
        line: selection.anchorNode.parentElement.closest('p').textContent,
      };`);
    assert.deepEqual(caret, { inEditor: true, text: 'apple', line: 'pears are not apples' });
  } finally {
    await app.quit();
  }
});

test('Replace All then Save changes only the lines that held a match', async () => {
  const { app, file } = await openWithFile();
  try {
    await caretAtTop(app);
    await pressKeys(app, [Key.CONTROL], 'h');
    await waitFor(() => app.script('return !document.querySelector("#find-bar .replace-row").hidden'), { what: 'the replace row' });
    await app.driver.findElement({ css: '#find-bar .find-field' }).sendKeys('apple');
    await app.driver.findElement({ css: '#find-bar .replace-field' }).sendKeys('quince');
    await waitFor(async () => (await barState(app)).count === '1 of 5', { what: 'the count' });
    await app.driver.findElement({ css: '#find-bar .replace-all' }).click();
    await waitFor(async () => (await barState(app)).count === 'No results', { what: 'no matches left' });
    await waitForWindowTitle(app, '\u25CF fruit.md \u2014 veltrin');
    const before = statSync(file).mtimeMs;
    await app.driver.findElement({ css: '#editor .ProseMirror' }).click();
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => statSync(file).mtimeMs !== before && readFileSync(file, 'utf8') !== DOCUMENT, { what: 'the save' });
    // Every match, whatever its case, becomes the replacement; the other lines stay as
    // they were, "+" markers, extra spaces and "__" included.
    assert.equal(readFileSync(file, 'utf8'), DOCUMENT.replace(/apple/gi, 'quince'));
  } finally {
    await app.quit();
  }
});

test('Replace All in a long file with a byte-order mark and CRLF saves only the matching lines changed, its chunks not parsed', async () => {
  // About 200 KB: most of it is chunks the editor has not parsed when Replace All runs.
  let text = '\uFEFF# Long notes\r\n\r\n';
  for (let i = 0; i < 800; i++) {
    text += `## Part ${i}\r\n\r\nThe *needle* of part ${i},  with   spaces, __strong__ words and a [link](https://example.com/${i}).\r\n\r\n+ an item\r\n+ a needle item\r\n\r\n`;
  }
  const file = writeFixture(tempDir(), 'long.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(() => app.script('return Boolean(document.querySelector("#editor .ProseMirror h1"))'), { what: 'the document' });
    const unparsed = () => app.script('return document.querySelectorAll("#editor .md-chunk").length');
    assert.ok((await unparsed()) > 0, 'chunks not parsed yet');
    await pressKeys(app, [Key.CONTROL], 'h');
    await waitFor(() => app.script('return !document.querySelector("#find-bar .replace-row").hidden'), { what: 'the replace row' });
    await app.driver.findElement({ css: '#find-bar .find-field' }).sendKeys('needle');
    await app.driver.findElement({ css: '#find-bar .replace-field' }).sendKeys('pin');
    await waitFor(async () => (await barState(app)).count.endsWith(' of 1,600'), { what: 'the count' });
    await app.driver.findElement({ css: '#find-bar .replace-all' }).click();
    await waitFor(async () => (await barState(app)).count === 'No results', { what: 'no matches left' });
    assert.ok((await unparsed()) > 0, 'chunks still not parsed');
    await waitForWindowTitle(app, '\u25CF long.md \u2014 veltrin');
    const before = statSync(file).mtimeMs;
    await app.driver.findElement({ css: '#editor .ProseMirror h1' }).click();
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => statSync(file).mtimeMs !== before && readFileSync(file, 'utf8') !== text, { what: 'the save' });
    assert.equal(readFileSync(file, 'utf8'), text.replaceAll('needle', 'pin'));
  } finally {
    await app.quit();
  }
});
