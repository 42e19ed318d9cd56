// Starting and naming documents in the real window: Ctrl+N starts an untitled one after the
// unsaved-changes question.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { launchApp, tempDir, writeFixture, waitFor, editorText, typeInEditor, pressKeys, chooseInModal, waitForWindowTitle } from './harness.js';

test('Ctrl+N on a changed document asks first, then shows an empty untitled document', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'notes.md', '# Notes\n\nfirst line\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('first line'), { what: 'the file' });
    await typeInEditor(app, ' changed');
    await waitForWindowTitle(app, '● notes.md — veltrin');

    await pressKeys(app, [Key.CONTROL], 'n');
    await chooseInModal(app, 'cancel');
    await waitFor(async () => !(await app.script('return !!document.querySelector(".modal-overlay")')), { what: 'the question gone' });
    assert.match(await editorText(app), /first line changed/);
    assert.equal(await app.windowTitle(), '● notes.md — veltrin');

    await pressKeys(app, [Key.CONTROL], 'n');
    await chooseInModal(app, 'discard');
    await waitForWindowTitle(app, 'Untitled — veltrin');
    assert.equal((await editorText(app)).trim(), '');
    assert.equal(await app.script('return document.querySelectorAll("#toolbar > button, #toolbar > .export-menu > button").length'), 4);
    // The sidebar still shows the folder.
    assert.ok(await app.script('return [...document.querySelectorAll("#sidebar .tree-file")].some((f) => f.textContent === "notes.md")'));

    await typeInEditor(app, 'a new text');
    await waitForWindowTitle(app, '● Untitled — veltrin');
  } finally {
    await app.quit();
  }
});
