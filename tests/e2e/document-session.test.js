// The open document has one owner, in the real window: a burst of second launches ends with
// one editor showing the file the title names; steady typing has a recovery copy however
// short the pauses; a save that fails part way on a full file system is never offered as
// another program's change; a reload with the find bar open leaves the document clean.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { linkSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Builder } from 'selenium-webdriver';
import {
  launchApp,
  launchWithFile,
  runBinary,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  waitForWindowTitle,
  webProcessOf,
  holdsFor,
  typeKeys,
  pressKey,
  recoveryCopiesIn,
} from './harness.js';


const toast = (app) => app.script('return document.getElementById("toast").hidden ? "" : document.getElementById("toast").textContent');
const modalText = (app) => app.script('return document.querySelector(".modal-overlay p")?.textContent ?? null');

test('a burst of twenty second launches ends with one editor showing the file the title names, and an edit is saved to it', async () => {
  const dir = tempDir();
  const files = Array.from({ length: 20 }, (_, i) => writeFixture(dir, `file${i}.md`, `# File ${i}\n\nbody ${i}\n`));
  const app = await launchApp({ args: [writeFixture(dir, 'start.md', '# Start\n')] });
  try {
    await waitForWindowTitle(app, 'start.md — veltrin');
    const launches = await Promise.all(files.map((file) => runBinary([file], { env: app.env, cwd: dir })));
    for (const launch of launches) assert.equal(launch.code, 0, launch.output);
    // The opens settle: the title stays on one file for a while.
    let title = '';
    await waitFor(async () => {
      const now = await app.windowTitle();
      const settled = now === title && /^file\d+\.md — veltrin$/.test(now);
      title = now;
      return settled;
    }, { what: 'the opens to settle', interval: 700, timeout: 40000 });
    const name = title.replace(' — veltrin', '');
    const index = Number(/\d+/.exec(name)[0]);
    assert.equal(await app.script('return document.querySelectorAll("#editor .ProseMirror").length'), 1);
    assert.match(await editorText(app), new RegExp(`File ${index}\\b`));
    await typeKeys(app, 'Edited ');
    await waitForWindowTitle(app, `● ${name} — veltrin`);
    await pressKey(app, 'ctrl+s');
    await waitForWindowTitle(app, `${name} — veltrin`);
    assert.equal(readFileSync(path.join(dir, name), 'utf8'), `# Edited File ${index}\n\nbody ${index}\n`);
  } finally {
    await app.quit();
  }
});

test('typing steadily without a pause, then a crash of the web process: the page comes back with what was typed up to two seconds before', async () => {
  const stateDir = tempDir('veltrin-state-');
  const { app } = await launchWithFile('notes.md', '# Notes\n\nsaved line\n', { shows: 'saved line', env: { XDG_STATE_HOME: stateDir } });
  try {
    // A key every 160 ms for about five seconds: never the editor's pause of 200 ms.
    const typed = 'abcdefghijklmnopqrstuvwxyzABCDE';
    const started = Date.now();
    // (xdotool waits half its delay after pressing a key and half after letting it go.)
    await typeKeys(app, typed, 320);
    const elapsed = Date.now() - started;
    // What was typed until two and a half seconds before the end (the keys came evenly).
    const kept = typed.slice(0, Math.floor((typed.length * (elapsed - 2500)) / elapsed));
    const copied = Object.values(recoveryCopiesIn(stateDir)).some((copy) => copy.includes(`# ${kept}`));
    process.kill(webProcessOf(app), 'SIGKILL');
    assert.ok(copied, `a copy holding "${kept}" when the typing ended (${elapsed} ms)`);
    await waitForWindowTitle(app, '● notes.md — veltrin');
    const port = app.driverProcess.spawnargs.find((arg) => arg.startsWith('--port=')).slice('--port='.length);
    await app.driver.quit().catch(() => {});
    app.driver = await waitFor(
      () => new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: 'veltrin' }).build(),
      { what: 'a new WebDriver session', timeout: 60000 },
    );
    const shown = () => app.driver.executeScript(`return document.querySelector('#editor .ProseMirror h1')?.textContent ?? ''`);
    await waitFor(async () => (await shown()).startsWith(kept), { what: `"${kept}" restored`, timeout: 60000 });
    assert.match(await shown(), /Notes$/);
  } finally {
    await app.quit();
  }
});

const isRoot = process.getuid?.() === 0;

test('a save in place that fails part way on a full file system keeps the document and never offers the partial file', { skip: !isRoot && 'needs root to mount a small file system' }, async () => {
  const mount = tempDir('veltrin-full-');
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', mount]);
  let app;
  try {
    const file = writeFixture(mount, 'doc.md', `# Doc\n\n${'old text '.repeat(1000)}\n`);
    // A second hard link makes the save rewrite the file in place.
    linkSync(file, path.join(mount, 'doc-link.md'));
    app = await launchApp({ args: [file] });
    await waitForWindowTitle(app, 'doc.md — veltrin');
    // Fill the file system up to the last few KiB.
    const free = Number(execFileSync('df', ['--output=avail', '-B1', mount], { encoding: 'utf8' }).split('\n')[1]);
    writeFileSync(path.join(mount, 'filler'), Buffer.alloc(Math.max(0, free - 4096)));
    // Far more text than the space left and the old file's together.
    await app.script(`
      const data = new DataTransfer();
      data.setData('text/plain', ${JSON.stringify('new words '.repeat(3000))});
      const surface = document.querySelector('#editor .ProseMirror');
      surface.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      return true;`);
    await waitForWindowTitle(app, '● doc.md — veltrin');
    await pressKey(app, 'ctrl+s');
    await waitFor(async () => (await toast(app)).includes('The save failed part way; the file on disk is incomplete. Save again to write it whole.'), {
      what: 'the partial save said',
    });
    // The watch's report of the partial write comes and goes without a question.
    await holdsFor(async () => (await modalText(app)) === null && (await app.windowTitle()) === '● doc.md — veltrin', 1500, 'no question, still unsaved');
    assert.match(await editorText(app), /new words/);
    assert.ok(!readFileSync(file, 'utf8').endsWith('new words \n'), 'the file is cut short');
    // With room again, Save writes it whole, without asking.
    execFileSync('rm', [path.join(mount, 'filler')]);
    await pressKey(app, 'ctrl+s');
    await waitForWindowTitle(app, 'doc.md — veltrin');
    assert.equal(await modalText(app), null);
    assert.ok(readFileSync(file, 'utf8').includes('new words '.repeat(3000).trim()));
  } finally {
    await app?.quit();
    execFileSync('umount', ['-l', mount]);
  }
});

test('another program changing a clean document while the find bar is open reloads it clean', async () => {
  const { app, file } = await launchWithFile('notes.md', '# Notes\n\napple pie\n', { shows: 'apple pie' });
  try {
    await pressKey(app, 'ctrl+f');
    await waitFor(() => app.script('return !document.getElementById("find-bar").hidden'), { what: 'the find bar' });
    await typeKeys(app, 'apple');
    await new Promise((resolve) => setTimeout(resolve, 300));
    writeFileSync(file, '# Notes\n\napple tart and apple pie\n');
    await waitFor(async () => (await editorText(app))?.includes('apple tart'), { what: 'the reload' });
    await holdsFor(async () => (await app.windowTitle()) === 'notes.md — veltrin', 800, 'the clean title');
  } finally {
    await app.quit();
  }
});


test('a click into an HTML block and Ctrl+N: the unchanged document is let go without a question', async () => {
  const { app } = await launchWithFile('notes.md', '# Notes\n\n<div align="center">\n  <b>centred</b>\n</div>\n\ntext after\n', { shows: 'text after' });
  try {
    const block = await app.driver.findElement({ css: '#editor .ProseMirror .raw-html, #editor .ProseMirror [data-type="html"]' });
    await block.click();
    await new Promise((resolve) => setTimeout(resolve, 400));
    await pressKey(app, 'ctrl+n');
    await waitForWindowTitle(app, 'Untitled — veltrin');
    assert.equal(await modalText(app), null);
  } finally {
    await app.quit();
  }
});

test("a heading named like one of the page's own parts (Toast, Main) keeps its text when the page shows a message", async () => {
  const { app } = await launchWithFile('parts.md', '# Parts\n\n## Main\n\ntext\n\n## Toast\n\nmore text\n', { shows: 'more text' });
  try {
    await waitFor(() => app.script('return !!document.getElementById("user-content-toast")'), { what: 'the heading ids' });
    await app.script('window.__veltrinDispatch("open-path", "/nowhere/missing.md"); return true;');
    await waitFor(async () => (await toast(app)).startsWith('Cannot read /nowhere/missing.md'), { what: 'the failure in the toast' });
    assert.deepEqual(await app.script('return [...document.querySelectorAll("#editor h2")].map((h) => [h.id, h.textContent])'), [
      ['user-content-main', 'Main'],
      ['user-content-toast', 'Toast'],
    ]);
    assert.equal(await app.windowTitle(), 'parts.md — veltrin');
  } finally {
    await app.quit();
  }
});
