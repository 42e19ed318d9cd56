// The open file changed on disk by another program, in the real window: a clean document
// reloads with a toast, a dirty one asks (keep mine / load theirs), a deleted file is written
// back by Save, and the app's own saves never count as outside changes.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, renameSync, unlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import {
  launchWithFile,
  makeDirty,
  waitFor,
  editorText,
  pressKeys,
  chooseInModal,
  waitForWindowTitle,
} from './harness.js';

const toastText = (app) =>
  app.script(`const t = document.getElementById('toast'); return t && !t.hidden ? t.textContent : '';`);
const modalText = (app) =>
  app.script(`return document.querySelector('.modal-overlay .modal p')?.textContent ?? null`);

// Another program's save: a new file renamed over the old one, as most editors write.
function replaceOnDisk(file, content) {
  const temp = path.join(path.dirname(file), `.other-program-${process.pid}`);
  writeFileSync(temp, content);
  renameSync(temp, file);
}

test('a clean document reloads when another program changes its file, with a toast', async () => {
  const { app, file } = await launchWithFile('notes.md', '# Notes\n\nfirst version\n', { shows: 'first version' });
  try {

    // Written in place, as a shell redirection does.
    writeFileSync(file, '# Notes\n\nsecond version\n');
    await waitFor(async () => (await editorText(app))?.includes('second version'), { what: 'the reload' });
    assert.equal(await toastText(app), 'notes.md changed on disk and was reloaded.');
    await waitForWindowTitle(app, 'notes.md — veltrin');

    // Replaced by rename.
    replaceOnDisk(file, '# Notes\n\nthird version\n');
    await waitFor(async () => (await editorText(app))?.includes('third version'), { what: 'the second reload' });
    await waitForWindowTitle(app, 'notes.md — veltrin');

    // The app's own save is not reported back as a change.
    await makeDirty(app, ' mine', 'notes.md');
    await app.script(`document.getElementById('toast').hidden = true; return true;`);
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('third version mine'), { what: 'the save' });
    await waitForWindowTitle(app, 'notes.md — veltrin');
    await new Promise((resolve) => setTimeout(resolve, 2000)); // time for a wrong report to arrive
    assert.equal(await toastText(app), '');
    assert.equal(await modalText(app), null);
    assert.match(await editorText(app), /third version mine/);
  } finally {
    await app.quit();
  }
});

test('a dirty document asks: keep mine stays and saves over, load theirs replaces', async () => {
  const { app, file } = await launchWithFile('draft.md', 'original text\n', { shows: 'original text' });
  try {
    await makeDirty(app, ' edited', 'draft.md');

    replaceOnDisk(file, 'their text\n');
    await waitFor(async () => (await modalText(app)) === 'draft.md changed on disk.', { what: 'the question' });
    await app.screenshot('disk-change-question');
    await chooseInModal(app, 'keep');
    assert.match(await editorText(app), /original text edited/);
    await waitForWindowTitle(app, '● draft.md — veltrin');
    // Kept over their change: Save writes without asking again.
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8') === 'original text edited\n', { what: 'my save' });
    await waitForWindowTitle(app, 'draft.md — veltrin');

    await makeDirty(app, ' again', 'draft.md');
    replaceOnDisk(file, 'their second text\n');
    await waitFor(async () => (await modalText(app)) === 'draft.md changed on disk.', { what: 'the second question' });
    await chooseInModal(app, 'load');
    await waitFor(async () => (await editorText(app))?.includes('their second text'), { what: 'their text' });
    await waitForWindowTitle(app, 'draft.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('a change on disk while the user is still typing asks, and the typed text survives', async () => {
  const { app, file } = await launchWithFile('typing.md', 'before\n', { shows: 'before' });
  try {
    const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
    await surface.click();
    await app.script('window.__typed = 0; document.querySelector("#editor .ProseMirror").addEventListener("input", () => window.__typed++); return true;');
    // The other program writes while the keystrokes come without a pause of 200 ms, before
    // the editor has reported any of them.
    const typing = surface.sendKeys('abc'.repeat(20));
    await waitFor(() => app.script('return window.__typed >= 3'), { interval: 5, what: 'the first keystrokes' });
    replaceOnDisk(file, 'their text\n');
    await waitFor(async () => (await modalText(app)) === 'typing.md changed on disk.', { what: 'the question' });
    await typing.catch(() => {});
    await chooseInModal(app, 'keep');
    // What was typed before the question is all there; keys that came while it was up went
    // nowhere (the question holds the keyboard).
    const typedBefore = (await editorText(app)).trim().slice('before'.length);
    assert.ok(typedBefore.length >= 3 && 'abc'.repeat(20).startsWith(typedBefore), typedBefore);
    assert.doesNotMatch(await editorText(app), /their text/);
    await waitForWindowTitle(app, '● typing.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('a deleted file keeps its document, dirty, and Save writes it back', async () => {
  const { app, file } = await launchWithFile('gone.md', 'still here\n', { shows: 'still here' });
  try {
    unlinkSync(file);
    await waitForWindowTitle(app, '● gone.md — veltrin');
    assert.equal(await toastText(app), 'gone.md was deleted or moved on disk. Save writes it back.');
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => {
      try {
        return readFileSync(file, 'utf8') === 'still here\n';
      } catch {
        return false;
      }
    }, { what: 'the file written back' });
    await waitForWindowTitle(app, 'gone.md — veltrin');
  } finally {
    await app.quit();
  }
});
