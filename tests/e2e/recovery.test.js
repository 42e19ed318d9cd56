// Recovery copies in the real window: typing leaves a copy on disk, a program killed with
// SIGKILL offers it at the next start, and a page whose web process ended comes back with
// the text.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Builder, Key } from 'selenium-webdriver';
import {
  launchApp,
  launchWithFile,
  tempDir,
  waitFor,
  editorText,
  typeInEditor,
  chooseInModal,
  pressKeys,
  waitForWindowTitle,
  webProcessOf,
  recoveryCopiesIn,
} from './harness.js';

const copyHolding = (stateDir, text) => Object.values(recoveryCopiesIn(stateDir)).some((copy) => copy.includes(text));

test('after a kill -9 the next start offers the unsaved text, and Restore brings it back', async () => {
  const stateDir = tempDir('veltrin-state-');
  const env = { XDG_STATE_HOME: stateDir };
  const { app: first, file } = await launchWithFile('notes.md', '# Notes\n\nsaved line\n', { shows: 'saved line', env });
  try {
    await typeInEditor(first, ' typed before the kill');
    await waitFor(() => copyHolding(stateDir, 'typed before the kill'), { what: 'the recovery copy', timeout: 30000 });
    const folder = path.join(stateDir, 'veltrin', 'recovery');
    assert.equal(statSync(folder).mode & 0o777, 0o700);
    const [name] = Object.keys(recoveryCopiesIn(stateDir));
    assert.equal(statSync(path.join(folder, name)).mode & 0o777, 0o600);
    first.process.kill('SIGKILL');
    await first.exit;
  } finally {
    await first.quit();
  }

  const second = await launchApp({ env });
  try {
    await waitFor(
      () => second.script(`return document.querySelector('.modal-overlay p')?.textContent ?? ''`).then((text) =>
        /^Unsaved changes to notes\.md from .+ were recovered\.$/.test(text) ? text : null),
      { what: 'the recovery offer' },
    );
    await second.screenshot('recovery-offer');
    await chooseInModal(second, 'restore');
    await waitFor(async () => (await editorText(second))?.includes('saved line typed before the kill'), {
      what: 'the restored text',
    });
    await waitForWindowTitle(second, '● notes.md — veltrin');
    assert.equal(readFileSync(file, 'utf8'), '# Notes\n\nsaved line\n', 'the file itself is untouched');

    // Saving writes the restored text to its original path and drops every copy.
    await pressKeys(second, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('typed before the kill'), { what: 'the save' });
    await waitFor(() => Object.keys(recoveryCopiesIn(stateDir)).length === 0, { what: 'the copies to go' });
  } finally {
    await second.quit();
  }
});

test('a file changed on disk after the kill: the offer says so, and Save over it asks', async () => {
  const stateDir = tempDir('veltrin-state-');
  const env = { XDG_STATE_HOME: stateDir };
  const { app: first, file } = await launchWithFile('notes.md', 'saved line\n', { shows: 'saved line', env });
  try {
    await typeInEditor(first, ' typed before the kill');
    await waitFor(() => copyHolding(stateDir, 'typed before the kill'), { what: 'the recovery copy', timeout: 30000 });
    first.process.kill('SIGKILL');
    await first.exit;
  } finally {
    await first.quit();
  }
  writeFileSync(file, 'their line\n');

  const second = await launchApp({ env });
  const modalText = () => second.script(`return document.querySelector('.modal-overlay p')?.textContent ?? ''`);
  try {
    await waitFor(
      async () => /^Unsaved changes to notes\.md from .+ were recovered\. notes\.md changed on disk since then\.$/.test(await modalText()),
      { what: 'the recovery offer' },
    );
    await chooseInModal(second, 'restore');
    await waitFor(async () => (await editorText(second))?.includes('saved line typed before the kill'), {
      what: 'the restored text',
    });
    await waitForWindowTitle(second, '● notes.md — veltrin');
    await pressKeys(second, [Key.CONTROL], 's');
    await waitFor(async () => (await modalText()) === 'notes.md changed on disk since it was opened or saved. Overwrite it?', {
      what: 'the overwrite question',
    });
    await chooseInModal(second, 'cancel');
    assert.equal(readFileSync(file, 'utf8'), 'their line\n');
    await pressKeys(second, [Key.CONTROL], 's');
    await waitFor(async () => (await modalText()).startsWith('notes.md changed on disk since'), { what: 'the question again' });
    await chooseInModal(second, 'overwrite');
    await waitFor(() => readFileSync(file, 'utf8') === 'saved line typed before the kill\n', { what: 'the save' });
  } finally {
    await second.quit();
  }
});

test('Discard removes an offered copy, and a clean exit leaves no copy', async () => {
  const stateDir = tempDir('veltrin-state-');
  const env = { XDG_STATE_HOME: stateDir };
  const first = await launchApp({ env });
  try {
    await typeInEditor(first, 'an untitled draft');
    await waitFor(() => copyHolding(stateDir, 'an untitled draft'), { what: 'the recovery copy', timeout: 30000 });
    first.process.kill('SIGKILL');
    await first.exit;
  } finally {
    await first.quit();
  }

  const second = await launchApp({ env });
  try {
    await waitFor(
      () => second.script(`return document.querySelector('.modal-overlay p')?.textContent ?? ''`).then((text) =>
        text.startsWith('Unsaved changes to Untitled from ')),
      { what: 'the recovery offer' },
    );
    await chooseInModal(second, 'discard');
    await waitFor(() => Object.keys(recoveryCopiesIn(stateDir)).length === 0, { what: 'the copy to go' });
    assert.equal((await editorText(second)).trim(), '');

    await typeInEditor(second, 'typed then discarded');
    await waitFor(() => copyHolding(stateDir, 'typed then discarded'), { what: 'a new copy', timeout: 30000 });
    await second.requestClose();
    // The click destroys the window, so the driver may lose it before it answers.
    await chooseInModal(second, 'discard').catch((error) => {
      if (error.name !== 'NoSuchWindowError') throw error;
    });
    assert.equal((await second.exit).code, 0);
    assert.deepEqual(recoveryCopiesIn(stateDir), {});
  } finally {
    await second.quit();
  }
});

test('when the web process is killed, the page comes back with the unsaved text', async () => {
  const stateDir = tempDir('veltrin-state-');
  const { app } = await launchWithFile('notes.md', '# Notes\n\nsaved line\n', {
    shows: 'saved line',
    env: { XDG_STATE_HOME: stateDir },
  });
  try {
    await typeInEditor(app, ' typed before the crash');
    await waitFor(() => copyHolding(stateDir, 'typed before the crash'), { what: 'the recovery copy', timeout: 30000 });
    const webProcess = webProcessOf(app);
    process.kill(webProcess, 'SIGKILL');

    // WebDriver ends its session with the crashed page; a new session drives the page
    // that came back. (The harness's own calls refuse to run after a crash.)
    await waitForWindowTitle(app, '● notes.md — veltrin');
    const port = app.driverProcess.spawnargs.find((arg) => arg.startsWith('--port=')).slice('--port='.length);
    await app.driver.quit().catch(() => {});
    app.driver = await waitFor(
      () => new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: 'veltrin' }).build(),
      { what: 'a new WebDriver session', timeout: 60000 },
    );
    const page = (source) => app.driver.executeScript(source);
    await waitFor(
      () => page(`return document.querySelector('#editor .ProseMirror')?.innerText ?? ''`).then((text) =>
        text.includes('saved line typed before the crash')),
      { what: 'the page to come back with the text', timeout: 60000 },
    );
    // The toast comes once the restored document's file is watched again, a moment after
    // its text shows.
    const toast = () => page(`return document.getElementById('toast').textContent`);
    await waitFor(() => toast().then((text) => text !== ''), { what: 'the toast', timeout: 10000 }).catch(() => {});
    assert.equal(await toast(), 'The editor stopped unexpectedly; your unsaved changes were restored.');
    assert.notEqual(webProcessOf(app), webProcess);
    await app.pageScreenshot('recovery-after-crash');
  } finally {
    await app.quit();
  }
});
