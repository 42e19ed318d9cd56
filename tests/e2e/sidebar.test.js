// The folder sidebar in the real window: the tree of the document's folder, folders that
// open, files that open in the editor or in the default application, and rename, delete (to
// the trash) and move through the context menu, the prompt, the question and the real
// folder picker.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  launchApp,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  answerFileDialog,
  chooseInModal,
  openedByDesktop,
  waitForWindowTitle,
} from './harness.js';

// The texts of the tree's labels, top level and nested, in document order.
function treeLabels(app) {
  return app.script(`return [...document.querySelectorAll('#sidebar span')].map((s) => s.textContent)`);
}

function waitForLabels(app, expected) {
  return waitFor(async () => JSON.stringify(await treeLabels(app)) === JSON.stringify(expected), {
    what: `the tree ${JSON.stringify(expected)}`,
  });
}

async function label(app, text) {
  const spans = await app.driver.findElements({ css: '#sidebar span' });
  for (const span of spans) {
    if ((await span.getText()) === text) return span;
  }
  throw new Error(`no tree label "${text}"`);
}

// Right-clicks a tree label and chooses an item of the context menu.
async function chooseFromMenu(app, text, item) {
  await app.driver.actions({ async: true }).contextClick(await label(app, text)).perform();
  await waitFor(() => app.script('return !!document.querySelector(".context-menu")'), { what: 'the context menu' });
  const buttons = await app.driver.findElements({ css: '.context-menu button' });
  for (const button of buttons) {
    if ((await button.getText()) === item) return button.click();
  }
  throw new Error(`no menu item "${item}"`);
}

test('the tree shows the document folder; folders open, Markdown opens in the editor, other files in their application', async () => {
  const dir = tempDir();
  const doc = writeFixture(dir, 'doc.md', '# Doc\n\nthe first document\n');
  writeFixture(dir, 'other.md', '# Other\n\nthe second document\n');
  const notes = writeFixture(dir, 'notes.txt', 'plain text\n');
  writeFixture(dir, '.hidden.md', 'not listed\n');
  mkdirSync(path.join(dir, 'Docs'));
  writeFixture(dir, 'Docs/inner.md', 'inner\n');
  const app = await launchApp({ args: [doc] });
  try {
    await waitForLabels(app, ['\u25B8 Docs', 'doc.md', 'notes.txt', 'other.md']);
    assert.equal(await app.script('return document.querySelector("#sidebar > ul.tree > li > span").className'), 'tree-dir');

    await (await label(app, '\u25B8 Docs')).click();
    await waitForLabels(app, ['\u25BE Docs', 'inner.md', 'doc.md', 'notes.txt', 'other.md']);

    await (await label(app, 'other.md')).click();
    await waitForWindowTitle(app, 'other.md \u2014 veltrin');
    await waitFor(async () => (await editorText(app))?.includes('the second document'), { what: 'the second document' });
    // The same folder: the tree keeps its open folder.
    assert.deepEqual(await treeLabels(app), ['\u25BE Docs', 'inner.md', 'doc.md', 'notes.txt', 'other.md']);

    await (await label(app, 'notes.txt')).click();
    await waitFor(() => openedByDesktop(app).includes(pathToFileURL(notes).href), { what: 'notes.txt handed to its application' });
    assert.equal(await app.windowTitle(), 'other.md \u2014 veltrin');

    // A Markdown file in another folder re-roots the tree there.
    await (await label(app, 'inner.md')).click();
    await waitForWindowTitle(app, 'inner.md \u2014 veltrin');
    await waitForLabels(app, ['inner.md']);
  } finally {
    await app.quit();
  }
});

test('rename through the prompt, delete to the trash through the question, move through the folder picker', async () => {
  const dir = tempDir();
  const doc = writeFixture(dir, 'doc.md', '# Doc\n');
  writeFixture(dir, 'a.md', 'alpha\n');
  writeFixture(dir, 'b & <c>.md', 'beta\n');
  const dest = tempDir('veltrin-dest-');
  const app = await launchApp({ args: [doc] });
  try {
    await waitForLabels(app, ['a.md', 'b & <c>.md', 'doc.md']);

    await chooseFromMenu(app, 'a.md', 'Rename\u2026');
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    assert.equal(await app.script('return document.querySelector(".modal p").textContent'), 'Rename "a.md" to:');
    await app.driver.switchTo().activeElement().then((input) => input.sendKeys('renamed.md\n'));
    await waitForLabels(app, ['b & <c>.md', 'doc.md', 'renamed.md']);
    assert.equal(readFileSync(path.join(dir, 'renamed.md'), 'utf8'), 'alpha\n');
    assert.equal(existsSync(path.join(dir, 'a.md')), false);

    await chooseFromMenu(app, 'b & <c>.md', 'Delete');
    await waitFor(() => app.script('return !!document.querySelector(".modal-overlay")'), { what: 'the delete question' });
    assert.equal(
      await app.script('return document.querySelector(".modal p").textContent'),
      'Delete "b & <c>.md"? It will be moved to Trash.',
    );
    await chooseInModal(app, 'delete');
    await waitForLabels(app, ['doc.md', 'renamed.md']);
    const trash = path.join(app.env.XDG_DATA_HOME, 'Trash');
    assert.equal(existsSync(path.join(dir, 'b & <c>.md')), false);
    assert.equal(readFileSync(path.join(trash, 'files', 'b & <c>.md'), 'utf8'), 'beta\n');
    const info = readFileSync(path.join(trash, 'info', 'b & <c>.md.trashinfo'), 'utf8');
    assert.match(info, new RegExp(`^Path=${path.join(dir, 'b%20%26%20%3Cc%3E.md')}$`, 'm'));

    await chooseFromMenu(app, 'renamed.md', 'Move to\u2026');
    await answerFileDialog(app, dest);
    await waitForLabels(app, ['doc.md']);
    assert.equal(readFileSync(path.join(dest, 'renamed.md'), 'utf8'), 'alpha\n');

    // A failed command shows its text and leaves the tree alone.
    writeFixture(dir, 'taken.md', 'x\n');
    await chooseFromMenu(app, 'doc.md', 'Rename\u2026');
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    await app.driver.switchTo().activeElement().then((input) => input.sendKeys('taken.md\n'));
    await waitFor(
      () => app.script(`return document.getElementById('toast').textContent === ${JSON.stringify(`${path.join(dir, 'taken.md')} already exists`)}`),
      { what: 'the failure in the toast' },
    );
    assert.deepEqual(await treeLabels(app), ['doc.md']);
  } finally {
    await app.quit();
  }
});
