// Every key typed reaches the document, in the real window with real key events (xdotool into
// the focused window): after a new document, an open from the sidebar, a second launch and
// each answer to the unsaved-changes question; after a click below the text; after a paste
// that ends with an image; and never into the document behind that question.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import {
  launchApp,
  launchWithFile,
  runBinary,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  waitForWindowTitle,
  typeKeys,
  pressKey,
  focusAppWindow,
} from './harness.js';

const run = promisify(execFile);

const modalOpen = (app) => app.script('return !!document.querySelector(".modal-overlay")');
const waitModal = (app, open = true) => waitFor(async () => (await modalOpen(app)) === open, { what: open ? 'the question' : 'the question gone' });
const focusedChoice = (app) => app.script('return document.activeElement?.dataset?.choice ?? null');
// The text of the document's first block.
const firstBlock = (app) => app.script('return document.querySelector("#editor .ProseMirror > :not(.prosemirror-virtual-cursor)")?.textContent ?? null');

test('typing right after Ctrl+N, after an open from the sidebar and after a second launch lands in the document', async () => {
  const dir = tempDir();
  writeFixture(dir, 'other.md', '# Other\n\nbody\n');
  const second = writeFixture(dir, 'second.md', '# Second\n\ntext\n');
  const app = await launchApp({ args: [writeFixture(dir, 'notes.md', '# Notes\n\nfirst line\n')] });
  try {
    await waitForWindowTitle(app, 'notes.md — veltrin');
    await pressKey(app, 'ctrl+n');
    await waitForWindowTitle(app, 'Untitled — veltrin');
    await typeKeys(app, 'Fresh');
    await waitForWindowTitle(app, '● Untitled — veltrin');
    assert.equal((await editorText(app)).trim(), 'Fresh');

    // The sidebar still shows the folder; the open asks about the untitled text first.
    const other = `[...document.querySelectorAll('#sidebar .tree-file')].find((f) => f.textContent === 'other.md')`;
    await waitFor(() => app.script(`return !!${other}`), { what: 'other.md in the sidebar' });
    await app.script(`${other}.click(); return true;`);
    await waitModal(app);
    assert.equal(await focusedChoice(app), 'save');
    await pressKey(app, 'Tab');
    assert.equal(await focusedChoice(app), 'discard');
    await pressKey(app, 'Return');
    await waitForWindowTitle(app, 'other.md — veltrin');
    await typeKeys(app, 'Typed ');
    await waitForWindowTitle(app, '● other.md — veltrin');
    assert.equal(await firstBlock(app), 'Typed Other');

    await pressKey(app, 'ctrl+s');
    await waitForWindowTitle(app, 'other.md — veltrin');
    assert.equal(readFileSync(path.join(dir, 'other.md'), 'utf8'), '# Typed Other\n\nbody\n');

    const launched = await runBinary([second], { env: app.env, cwd: dir });
    assert.equal(launched.code, 0, launched.output);
    await waitForWindowTitle(app, 'second.md — veltrin');
    await typeKeys(app, 'Handed ');
    await waitForWindowTitle(app, '● second.md — veltrin');
    assert.equal(await firstBlock(app), 'Handed Second');
  } finally {
    await app.quit();
  }
});

test('the unsaved-changes question holds the keyboard: typing changes nothing, Escape cancels, the caret comes back', async () => {
  const { app } = await launchWithFile('notes.md', '# Notes\n\nfirst line\n', { shows: 'first line' });
  try {
    await typeKeys(app, 'A');
    await waitForWindowTitle(app, '● notes.md — veltrin');
    await pressKey(app, 'ctrl+n');
    await waitModal(app);
    await typeKeys(app, 'zz');
    await pressKey(app, 'Tab', 'Tab', 'Tab', 'ctrl+z');
    assert.ok(await modalOpen(app));
    assert.equal(await firstBlock(app), 'ANotes');
    await pressKey(app, 'Escape');
    await waitModal(app, false);
    assert.equal(await firstBlock(app), 'ANotes');
    // The caret is where it was: after the typed "A".
    await typeKeys(app, 'B');
    await waitFor(async () => (await firstBlock(app)) === 'ABNotes', { what: 'the key after the question' });

    // Answered with Cancel by Enter on its focused button, the same holds.
    await pressKey(app, 'ctrl+n');
    await waitModal(app);
    await pressKey(app, 'Tab', 'Tab', 'Return');
    await waitModal(app, false);
    await typeKeys(app, 'C');
    await waitFor(async () => (await firstBlock(app)) === 'ABCNotes', { what: 'the key after Cancel' });
  } finally {
    await app.quit();
  }
});

test('a click below the last block puts the caret at the end of the text', async () => {
  const { app, file } = await launchWithFile('notes.md', '# Notes\n\nlast line\n', { shows: 'last line' });
  try {
    const point = await app.script(`
      const host = document.getElementById('editor').getBoundingClientRect();
      const doc = document.querySelector('#editor .ProseMirror').getBoundingClientRect();
      return { x: Math.round(host.left + host.width / 2), y: Math.round(Math.min(host.bottom - 10, doc.bottom + 40)), below: host.bottom - doc.bottom };`);
    assert.ok(point.below > 50, `room below the text (${point.below} px)`);
    await focusAppWindow(app);
    const id = await app.windowId();
    await run('xdotool', ['mousemove', '--window', id, String(point.x), String(point.y), 'click', '1']);
    await typeKeys(app, ' appended');
    await pressKey(app, 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8') === '# Notes\n\nlast line appended\n', { what: 'the save with the appended text' });
  } finally {
    await app.quit();
  }
});

test('typing after a paste that ends with an image keeps the image and goes after it, in view', async () => {
  const { app, file } = await launchWithFile('notes.md', '# Notes\n\nfirst line\n', { shows: 'first line' });
  try {
    await typeKeys(app, 'x');
    // The clipboard's Markdown, pasted at the caret as the paste event delivers it.
    await app.script(`
      const data = new DataTransfer();
      data.setData('text/plain', 'Pasted paragraph\\n\\n![picture](pic.png)\\n');
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      document.querySelector('#editor .ProseMirror').dispatchEvent(event);
      return true;`);
    await waitFor(async () => (await editorText(app))?.includes('Pasted paragraph'), { what: 'the paste' });
    await typeKeys(app, 'after');
    await pressKey(app, 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8').includes('after'), { what: 'the save' });
    const saved = readFileSync(file, 'utf8');
    assert.match(saved, /!\[picture\]\(pic\.png\)/);
    assert.ok(saved.indexOf('after') > saved.indexOf('pic.png'), saved);
  } finally {
    await app.quit();
  }
});

test('keys typed at start-up without a click land at the start of the document', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'notes.md', '# Notes\n\ntext\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'notes.md — veltrin');
    await typeKeys(app, 'Go ');
    await waitFor(async () => (await firstBlock(app)) === 'Go Notes', { what: 'the keys in the first heading' });
  } finally {
    await app.quit();
  }
});
