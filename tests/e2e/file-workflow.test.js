// Opening, editing and saving in the real window: the startup file, the shortcuts, the
// native save dialog, a second launch and the close guard.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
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
  answerFileDialog,
  chooseInModal,
  runBinary,
  waitForWindowTitle,
} from './harness.js';

const run = promisify(execFile);


test('a file named at start opens, edits save with Ctrl+S, and Ctrl+Shift+S saves under a new name', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'notes.md', '# Notes\n\nfirst line\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('first line'), { what: 'the file in the editor' });
    await waitForWindowTitle(app, 'notes.md — veltrin');

    await typeInEditor(app, ' typed');
    await waitForWindowTitle(app, '● notes.md — veltrin');
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('first line typed'), { what: 'the save on disk' });
    assert.equal(readFileSync(file, 'utf8'), '# Notes\n\nfirst line typed\n');
    await waitForWindowTitle(app, 'notes.md — veltrin');

    const copy = path.join(dir, 'copy.md');
    await pressKeys(app, [Key.CONTROL, Key.SHIFT], 's');
    await answerFileDialog(app, copy);
    await waitFor(() => existsSync(copy), { what: 'the file saved under the new name' });
    assert.equal(readFileSync(copy, 'utf8'), '# Notes\n\nfirst line typed\n');
    await waitForWindowTitle(app, 'copy.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('a second launch hands its file to the running window and exits 0', async () => {
  const dir = tempDir();
  const first = writeFixture(dir, 'first.md', 'first file\n');
  const second = writeFixture(dir, 'second.md', 'second file\n');
  const app = await launchApp({ args: [first] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('first file'), { what: 'the first file' });
    const launch = await runBinary([second], { env: app.env });
    assert.equal(launch.code, 0, launch.output);
    await waitFor(async () => (await editorText(app))?.includes('second file'), { what: 'the second file' });
    await waitForWindowTitle(app, 'second.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('a second launch opens a relative name from its own folder, and one without a file only exits', async () => {
  const home = tempDir();
  const elsewhere = tempDir();
  writeFixture(home, 'rel.md', 'from the first folder\n');
  writeFixture(elsewhere, 'rel.md', 'from the second folder\n');
  const app = await launchApp({ cwd: home });
  try {
    const bare = await runBinary(['--some-option'], { env: app.env, cwd: elsewhere });
    assert.equal(bare.code, 0, bare.output);
    assert.equal(await app.windowTitle(), 'veltrin');

    const relative = await runBinary(['rel.md'], { env: app.env, cwd: elsewhere });
    assert.equal(relative.code, 0, relative.output);
    await waitFor(async () => (await editorText(app))?.includes('from the second folder'), {
      what: 'the name read against the second launch\'s folder',
    });
  } finally {
    await app.quit();
  }
});

test('without a reachable session bus the program starts as a normal instance', async () => {
  const app = await launchApp({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' } });
  try {
    assert.equal(await app.windowTitle(), 'veltrin');
    assert.equal(await app.script('return !!document.querySelector("#editor .milkdown")'), true);
  } finally {
    await app.quit();
  }
});

test('closing a dirty window asks first: Cancel keeps it, Discard ends the program with status 0', async () => {
  const app = await launchApp();
  try {
    await typeInEditor(app, 'unsaved words');
    await waitForWindowTitle(app, '● Untitled — veltrin');

    await app.requestClose();
    await chooseInModal(app, 'cancel');
    await waitFor(async () => (await app.script('return document.querySelectorAll(".modal-overlay").length')) === 0, {
      what: 'the question to go',
    });
    assert.equal(app.process.exitCode, null);
    assert.equal(await app.script('return document.querySelector(".modal p") === null'), true);

    await app.requestClose();
    assert.equal(
      await waitFor(() => app.script('return document.querySelector(".modal p")?.textContent')),
      'You have unsaved changes.',
    );
    // The click destroys the window, so the driver may lose it before it answers.
    await chooseInModal(app, 'discard').catch((error) => {
      if (error.name !== 'NoSuchWindowError') throw error;
    });
    const { code } = await app.exit;
    assert.equal(code, 0);
  } finally {
    await app.quit();
  }
});

test('a busy page with nothing unsaved closes once it answers, however often close is asked', async () => {
  const app = await launchApp();
  try {
    // Keeps the page's only thread busy so the close request reaches the guard only later;
    // the second request neither closes the window early nor asks twice.
    await app.script('setTimeout(() => { const end = Date.now() + 8000; while (Date.now() < end); }, 300); return true;');
    await new Promise((r) => setTimeout(r, 800));
    await app.requestClose();
    await app.requestClose();
    const { code } = await app.exit;
    assert.equal(code, 0);
  } finally {
    await app.quit();
  }
});

test('each native dialog has its own title', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'titled.md', 'text\n');
  const app = await launchApp({ args: [file] });
  const click = (css) => app.driver.findElement({ css }).click();
  const exportEntry = async (format) => {
    await click('#btn-export');
    await click(`#export-dropdown button[data-format="${format}"]`);
  };
  // Every visible window of the app (the harness's dialogWindows takes the newest window for
  // the main one, which is the dialog here).
  const visibleWindows = async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.process.pid)]).catch(() => ({ stdout: '' }));
    return stdout.trim().split('\n').filter(Boolean);
  };
  const moveTo = async () => {
    const label = await waitFor(() => app.script(`return [...document.querySelectorAll('#sidebar span')].find((s) => s.textContent === 'titled.md') ?? null`), { what: 'the tree' });
    await app.script(`arguments[0].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 60 })); return true;`, label);
    await app.script(`[...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === 'Move to\u2026').click(); return true;`);
  };
  try {
    await waitForWindowTitle(app, 'titled.md — veltrin');
    for (const [open, title] of [
      [() => click('#btn-open'), 'Open'],
      [() => click('#btn-save-as'), 'Save As'],
      [() => exportEntry('html'), 'Export as HTML'],
      [() => exportEntry('docx'), 'Export as Word'],
      [() => exportEntry('odt'), 'Export as OpenDocument'],
      [() => exportEntry('rtf'), 'Export as RTF'],
      [moveTo, 'Move To'],
    ]) {
      await open();
      const named = await waitFor(async () => {
        const windows = [];
        for (const id of await visibleWindows()) {
          const { stdout } = await run('xdotool', ['getwindowname', id]);
          if (stdout.trim() !== 'titled.md — veltrin') windows.push([id, stdout.trim()]);
        }
        return windows.length ? windows : null;
      }, { what: `the dialog titled ${title}` });
      assert.deepEqual(named.map(([, name]) => name), [title]);
      const [[dialog]] = named;
      await run('xdotool', ['windowfocus', '--sync', dialog]);
      await run('xdotool', ['key', '--clearmodifiers', 'Escape']);
      await waitFor(async () => (await visibleWindows()).length === 1, { what: `the ${title} dialog to close` });
    }
  } finally {
    await app.quit();
  }
});
