// The folder as a workspace in the real window: quick open (Ctrl+P) over the folder's
// Markdown files, typed with the real keyboard.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchApp, tempDir, writeFixture, waitFor, editorText, waitForWindowTitle } from './harness.js';

const run = promisify(execFile);

// Real key presses into the main window, which gets the keyboard focus first.
async function keys(app, ...names) {
  await run('xdotool', ['windowfocus', '--sync', await app.windowId()]);
  for (const name of names) await run('xdotool', ['key', '--clearmodifiers', name]);
}

async function typeText(app, text) {
  await run('xdotool', ['windowfocus', '--sync', await app.windowId()]);
  await run('xdotool', ['type', '--delay', '20', text]);
}

// A folder with a start document and files at several depths, one two folders down.
function workspace() {
  const dir = tempDir();
  const start = writeFixture(dir, 'start.md', '# Start\n\nthe first document\n');
  mkdirSync(path.join(dir, 'notes/deep'), { recursive: true });
  mkdirSync(path.join(dir, '.git'));
  writeFixture(dir, 'notes/todo.md', '# Todo\n');
  writeFixture(dir, 'notes/deep/target-note.md', '# Target\n\nfound two folders down\n');
  writeFixture(dir, '.git/target-note.md', 'never listed\n');
  return { dir, start };
}

async function launchIn(start) {
  const app = await launchApp({ args: [start] });
  await waitForWindowTitle(app, `${path.basename(start)} \u2014 veltrin`);
  await waitFor(() => app.script('return document.querySelectorAll("#sidebar .tree span").length > 0'), { what: 'the tree' });
  return app;
}

test('Ctrl+P lists the folder, finds a file two folders down as it is typed and Enter opens it', async () => {
  const { start } = workspace();
  const app = await launchIn(start);
  try {
    await (await app.driver.findElement({ css: '#editor .ProseMirror' })).click();
    await keys(app, 'ctrl+p');
    await waitFor(() => app.script('return document.activeElement?.className === "quick-open-field"'), { what: 'the palette' });
    await waitFor(() => app.script('return document.querySelectorAll(".quick-open-row").length === 3'), { what: 'the folder listed' });
    await typeText(app, 'tgtnote');
    await waitFor(
      async () =>
        JSON.stringify(await app.script('return [...document.querySelectorAll(".quick-open-row")].map((r) => r.textContent)')) ===
        JSON.stringify(['notes/deep/target-note.md']),
      { what: 'only the file two folders down' },
    );
    await keys(app, 'Return');
    await waitForWindowTitle(app, 'target-note.md \u2014 veltrin');
    await waitFor(async () => (await editorText(app))?.includes('found two folders down'), { what: 'the file in the editor' });
    assert.equal(await app.script('return document.querySelector(".quick-open")'), null);
  } finally {
    await app.quit();
  }
});
