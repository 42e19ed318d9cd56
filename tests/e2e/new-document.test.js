// Starting and naming documents in the real window: Ctrl+N starts an untitled one after the
// unsaved-changes question; a name typed in the save dialog without an extension gets the
// filter's.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { Key } from 'selenium-webdriver';
import {
  launchApp,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  typeInEditor,
  pressKeys,
  chooseInModal,
  dialogWindows,
  runBinary,
  waitForWindowTitle,
} from './harness.js';
import { answerSaveDialog } from './save-dialog.js';

const run = promisify(execFile);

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

test('Save As "notes" writes notes.md; a completed name that exists is replaced only after asking', async () => {
  const dir = tempDir();
  const draft = writeFixture(dir, 'draft.md', 'old\n');
  const app = await launchApp();
  try {
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror")'), { what: 'the editor' });
    await typeInEditor(app, 'new text');
    await pressKeys(app, [Key.CONTROL, Key.SHIFT], 's');
    await answerSaveDialog(app, path.join(dir, 'notes'));
    await waitForWindowTitle(app, 'notes.md — veltrin');
    assert.equal(readFileSync(path.join(dir, 'notes.md'), 'utf8'), 'new text\n');
    assert.equal(existsSync(path.join(dir, 'notes')), false);

    // The app's visible windows with their heights.
    const windows = async () => {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.process.pid)]).catch(() => ({ stdout: '' }));
      const found = [];
      for (const id of stdout.split('\n').filter(Boolean)) {
        const geometry = await run('xdotool', ['getwindowgeometry', id]).catch(() => ({ stdout: '' }));
        const height = Number(/Geometry: \d+x(\d+)/.exec(geometry.stdout)?.[1] ?? 0);
        found.push({ id, height });
      }
      return found;
    };
    const before = new Set((await windows()).map(({ id }) => id));
    await pressKeys(app, [Key.CONTROL, Key.SHIFT], 's');
    const [chooser] = await waitFor(async () => {
      const ids = await dialogWindows(app);
      return ids.length ? ids : null;
    }, { what: 'the save dialog' });
    await run('xdotool', ['windowfocus', '--sync', chooser]);
    await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
    await run('xdotool', ['type', '--delay', '5', path.join(dir, 'draft')]);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const shownWithChooser = new Set((await windows()).map(({ id }) => id));
    // The question about draft.md, a window of its own of a dialog's height: nothing is
    // written until it is answered; Return replaces. (The location field may swallow a Return
    // while it completes the typed name, so Return is pressed until the question shows.)
    const question = await waitFor(async () => {
      const shown = (await windows()).find(({ id, height }) => !before.has(id) && !shownWithChooser.has(id) && height > 80);
      if (shown) return shown.id;
      await run('xdotool', ['key', 'Return']).catch(() => {});
      await new Promise((resolve) => setTimeout(resolve, 500));
      return null;
    }, { what: 'the question about replacing draft.md' });
    assert.equal(readFileSync(draft, 'utf8'), 'old\n');
    await run('xdotool', ['windowfocus', '--sync', question]);
    await run('xdotool', ['key', 'Return']);
    await waitForWindowTitle(app, 'draft.md — veltrin');
    assert.equal(readFileSync(draft, 'utf8'), 'new text\n');
    assert.equal(existsSync(path.join(dir, 'draft')), false);
  } finally {
    await app.quit();
  }
});

test('a document opened after another was scrolled shows its top', async () => {
  const dir = tempDir();
  const long = (title) => `# ${title}\n\n${Array.from({ length: 300 }, (_, i) => `Paragraph ${i} of ${title}.`).join('\n\n')}\n`;
  const first = writeFixture(dir, 'first.md', long('First'));
  const second = writeFixture(dir, 'second.md', long('Second'));
  const app = await launchApp({ args: [first] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('Paragraph 5 of First'), { what: 'the first file' });
    await waitFor(() => app.script('const pane = document.getElementById("editor"); pane.scrollTop = 6000; return pane.scrollTop > 5000;'), {
      what: 'the first file scrolled',
    });
    const launch = await runBinary([second], { env: app.env });
    assert.equal(launch.code, 0, launch.output);
    await waitForWindowTitle(app, 'second.md — veltrin');
    await waitFor(async () => (await app.script('return document.querySelector("#editor h1")?.textContent')) === 'Second', { what: 'the second file' });
    assert.equal(await app.script('return document.getElementById("editor").scrollTop'), 0);
    const heading = await app.script('const box = document.querySelector("#editor h1").getBoundingClientRect(); return [box.top, innerHeight];');
    assert.ok(heading[0] >= 0 && heading[0] < heading[1], `the heading is on screen: ${heading}`);
  } finally {
    await app.quit();
  }
});

test('undoing back to the saved text clears the unsaved mark, and switching files then asks nothing', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'notes.md', '# Notes\n\nfirst line\n');
  const other = writeFixture(dir, 'other.md', '# Other\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('first line'), { what: 'the file' });
    await typeInEditor(app, ' saved');
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('first line saved'), { what: 'the save' });
    await waitForWindowTitle(app, 'notes.md — veltrin');

    await typeInEditor(app, ' unsaved');
    await waitForWindowTitle(app, '● notes.md — veltrin');
    await pressKeys(app, [Key.CONTROL], 'z');
    await waitForWindowTitle(app, 'notes.md — veltrin');
    assert.match(await editorText(app), /first line saved$/m);

    const launch = await runBinary([other], { env: app.env });
    assert.equal(launch.code, 0, launch.output);
    await waitForWindowTitle(app, 'other.md — veltrin');
    assert.equal(await app.script('return !!document.querySelector(".modal-overlay")'), false);
  } finally {
    await app.quit();
  }
});
