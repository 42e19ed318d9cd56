// The shell's guards in the real window: no reload through a menu, a key or a script; close
// requests to a busy page ask rather than close; outside drops of text arrive while files are
// refused.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import {
  launchApp,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  typeInEditor,
  dialogWindows,
  chooseInModal,
  waitForWindowTitle,
  dragFileFromOutside,
} from './harness.js';

const run = promisify(execFile);

// The page's marker survives exactly as long as the page is not loaded again.
async function markPage(app) {
  await app.script('window.__notReloaded = true; return true;');
}
const stillSamePage = (app) => app.script('return window.__notReloaded === true');

// Where an element's centre is on the display (the window sits at the display's origin).
async function screenPoint(app, selector) {
  const [x, y] = await app.script(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
    selector,
  );
  const id = await app.windowId();
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
  const at = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
  return [Number(at.X) + x, Number(at.Y) + y];
}

async function rightClickAt([x, y]) {
  await run('xdotool', ['mousemove', String(x), String(y), 'click', '3']);
}

// Keeps the page's only thread busy for `ms`, starting a moment after the script has
// answered (WebDriver's answer would wait for the loop otherwise).
async function makePageBusy(app, ms) {
  await app.script(`setTimeout(() => { const end = Date.now() + ${ms}; while (Date.now() < end); }, 300); return true;`);
  await new Promise((r) => setTimeout(r, 800));
}

// The app's visible windows with the given title (the main window's title differs: it
// names the document).
async function windowsTitled(app, title) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.process.pid)]).catch(() => ({ stdout: '' }));
  const found = [];
  for (const id of stdout.trim().split('\n').filter(Boolean)) {
    const { stdout: name } = await run('xdotool', ['getwindowname', id]).catch(() => ({ stdout: '' }));
    if (name.trim() === title) found.push(id);
  }
  return found;
}

// A keystroke typed into the editor and seen there proves every earlier key was handled.
async function typeAndSee(app, text) {
  await typeInEditor(app, text);
  await waitFor(async () => (await editorText(app))?.includes(text), { what: `"${text}" in the editor` });
}

test('reload is reachable through no menu, no key and no script', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'notes.md', '# Notes\n\nbody\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('body'), { what: 'the file in the editor' });
    await typeAndSee(app, ' edited');
    await markPage(app);

    // Outside editable text the view shows no menu at all.
    await rightClickAt(await screenPoint(app, '#btn-open'));
    await rightClickAt(await screenPoint(app, '#toast') ?? [50, 700]).catch(() => {});
    await run('xdotool', ['key', 'r']); // Reload's mnemonic, had a menu opened
    assert.deepEqual(await dialogWindows(app), [], 'no menu window is open');
    await run('xdotool', ['key', 'Escape']);

    // In the editor only the editing entries are offered.
    await rightClickAt(await screenPoint(app, '#editor .ProseMirror'));
    const [menu] = await waitFor(async () => {
      const ids = await dialogWindows(app);
      return ids.length ? ids : null;
    }, { what: 'the editing menu' });
    assert.ok(menu);
    await app.screenshot('shell-guards-editing-menu');
    await run('xdotool', ['key', 'Escape']);
    await waitFor(async () => (await dialogWindows(app)).length === 0, { what: 'the menu to close' });

    for (const keys of [['F5'], ['ctrl+r'], ['ctrl+shift+r'], ['ctrl+F5']]) {
      await run('xdotool', ['key', '--clearmodifiers', ...keys]);
    }
    await app.script('setTimeout(() => location.reload(), 0); setTimeout(() => { location.href = location.href; }, 0); return true;');
    await typeAndSee(app, ' later');

    assert.equal(await stillSamePage(app), true, 'the page was not loaded again');
    assert.match(await editorText(app), /body edited later/);
    await waitForWindowTitle(app, '● notes.md — veltrin');
    assert.equal(await app.driver.getCurrentUrl(), 'veltrin://localhost/index.html');
  } finally {
    await app.quit();
  }
});

test('two quick close requests to a busy page with unsaved changes ask, and never close', async () => {
  const app = await launchApp();
  try {
    await typeAndSee(app, 'unsaved words');
    await waitForWindowTitle(app, '● Untitled — veltrin');
    await makePageBusy(app, 3000);
    await app.requestClose();
    await app.requestClose();
    await waitFor(() => app.script(`return !!document.querySelector('.modal-overlay button[data-choice="save"]')`), {
      what: 'the unsaved-changes question',
    });
    assert.equal(app.process.exitCode, null, 'the window is still open');
    assert.deepEqual(await dialogWindows(app), [], 'the page answered: no native question');
    await chooseInModal(app, 'cancel');
    assert.match(await editorText(app), /unsaved words/);
  } finally {
    await app.quit();
  }
});

test('a close request the page leaves unanswered for 5 seconds is asked natively', async () => {
  const app = await launchApp();
  try {
    await typeAndSee(app, 'stuck words');
    await makePageBusy(app, 9000);
    const asked = Date.now();
    await app.requestClose();
    await waitFor(async () => (await windowsTitled(app, 'veltrin')).length === 1, { what: 'the native question' });
    assert.ok(Date.now() - asked >= 4500, 'not before 5 seconds');
    await app.screenshot('shell-guards-not-responding');
    // Once the page is free again it answers itself: the native question goes away and
    // the page asks about the unsaved changes.
    await waitFor(async () => (await windowsTitled(app, 'veltrin')).length === 0, { what: 'the native question to go', timeout: 30000 });
    await waitFor(() => app.script(`return !!document.querySelector('.modal-overlay button[data-choice="save"]')`), {
      what: 'the unsaved-changes question',
    });
    assert.equal(app.process.exitCode, null);
    await chooseInModal(app, 'cancel');

    // Stuck again, and this time the user closes anyway.
    await makePageBusy(app, 60000);
    await app.requestClose();
    const [second] = await waitFor(async () => {
      const ids = await windowsTitled(app, 'veltrin');
      return ids.length ? ids : null;
    }, { what: 'the native question again' });
    await run('xdotool', ['windowfocus', '--sync', second]);
    await run('xdotool', ['key', 'alt+c']);
    const { code } = await app.exit;
    assert.equal(code, 0);
    // Closed past the page: its recovery copy stays for the next start.
    const folder = path.join(app.env.XDG_STATE_HOME, 'veltrin', 'recovery');
    const copies = readdirSync(folder).filter((name) => name.endsWith('.recovery'));
    assert.equal(copies.length, 1);
    assert.match(readFileSync(path.join(folder, copies[0]), 'utf8'), /stuck words/);
  } finally {
    await app.quit();
  }
});

test('text and a web link dragged from another program drop into the editor, a file is still refused', async () => {
  const app = await launchApp();
  try {
    await typeAndSee(app, 'start ');
    const [linkX, linkY] = await screenPoint(app, '#editor .ProseMirror');
    const linked = await dragFileFromOutside(app, null, { link: 'https://example.invalid/dropped', toX: linkX, toY: linkY });
    assert.deepEqual(linked.filter((line) => line !== 'ready'), ['drag-begin', 'drag-end'], linked.join(' '));
    await waitFor(async () => (await editorText(app))?.includes('https://example.invalid/dropped'), { what: 'the dropped link' });

    await typeAndSee(app, ' then');
    const [toX, toY] = await screenPoint(app, '#editor .ProseMirror > p:last-child');
    const seen = await dragFileFromOutside(app, null, { text: 'dropped from outside', toX, toY });
    assert.deepEqual(seen.filter((line) => line !== 'ready'), ['drag-begin', 'drag-end'], seen.join(' '));
    await waitFor(async () => (await editorText(app))?.includes('dropped from outside'), { what: 'the dropped text' });

    const refused = await dragFileFromOutside(app, 'file:///etc/hostname', { toX, toY });
    assert.deepEqual(refused.filter((line) => line !== 'ready'), ['drag-begin', 'drag-failed', 'drag-end']);
    assert.doesNotMatch(await editorText(app), /hostname/);
    assert.equal(await app.driver.getCurrentUrl(), 'veltrin://localhost/index.html');
  } finally {
    await app.quit();
  }
});
