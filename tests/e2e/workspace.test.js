// The folder as a workspace in the real window: quick open (Ctrl+P) over the folder's
// Markdown files, typed with the real keyboard.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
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

// Presses on the label with the real pointer and lets go over another, moving in steps.
async function dragLabel(app, fromText, toText) {
  const centre = (text) =>
    app.script(
      `const s = [...document.querySelectorAll('#sidebar .tree span')].find((e) => e.textContent.endsWith(arguments[0]));
       const r = s.getBoundingClientRect(); return [r.left + 12, r.top + r.height / 2];`,
      text,
    );
  const from = await centre(fromText);
  const to = await centre(toText);
  await run('xdotool', ['mousemove', String(Math.round(from[0])), String(Math.round(from[1]))]);
  await run('xdotool', ['mousedown', '1']);
  for (let i = 1; i <= 10; i++) {
    const x = from[0] + ((to[0] - from[0]) * i) / 10;
    const y = from[1] + ((to[1] - from[1]) * i) / 10;
    await run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y))]);
  }
  await new Promise((r) => setTimeout(r, 100));
  await run('xdotool', ['mouseup', '1']);
}

function treeLabels(app) {
  return app.script(`return [...document.querySelectorAll('#sidebar .tree span')].map((s) => s.textContent)`);
}

test('a file dragged onto a folder moves there, the open document follows and the tree keeps its root', async () => {
  const { dir, start } = workspace();
  const app = await launchIn(start);
  try {
    await waitFor(async () => JSON.stringify(await treeLabels(app)) === JSON.stringify(['\u25B8 notes', 'start.md']), { what: 'the tree' });
    await dragLabel(app, 'start.md', 'notes');
    await waitFor(() => existsSync(path.join(dir, 'notes/start.md')), { what: 'the file moved' });
    assert.equal(existsSync(start), false);
    await waitFor(
      async () => JSON.stringify(await treeLabels(app)) === JSON.stringify(['\u25BE notes', '\u25B8 deep', 'start.md', 'todo.md']),
      { what: 'the file in its new place in the tree' },
    );
    // The document follows its file: Save writes to the new place.
    await (await app.driver.findElement({ css: '#editor .ProseMirror' })).click();
    await keys(app, 'ctrl+End');
    await typeText(app, ' moved');
    await keys(app, 'ctrl+s');
    await waitFor(() => readFileSync(path.join(dir, 'notes/start.md'), 'utf8').includes('the first document moved'), { what: 'the save in the new place' });
    assert.equal(existsSync(start), false);
    assert.equal(await app.script('return document.querySelector("#sidebar .tree-open")?.dataset.path'), path.join(dir, 'notes/start.md'));
  } finally {
    await app.quit();
  }
});

test('New File in a folder creates Untitled.md and opens it; a typed name is used as given', async () => {
  const { dir, start } = workspace();
  const app = await launchIn(start);
  try {
    const menuOn = async (text, item) => {
      const [x, y] = await app.script(
        `const s = [...document.querySelectorAll('#sidebar .tree span')].find((e) => e.textContent.endsWith(arguments[0]));
         const r = s.getBoundingClientRect(); return [r.left + 12, r.top + r.height / 2];`,
        text,
      );
      await run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '3']);
      await waitFor(() => app.script('return !!document.querySelector(".context-menu")'), { what: 'the context menu' });
      const button = await app.script(
        `return [...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === arguments[0]) ?? null`,
        item,
      );
      await button.click();
      await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the name prompt' });
    };
    await menuOn('notes', 'New File\u2026');
    await keys(app, 'Return');
    await waitForWindowTitle(app, 'Untitled.md \u2014 veltrin');
    assert.equal(readFileSync(path.join(dir, 'notes/Untitled.md'), 'utf8'), '');
    await waitFor(async () => (await treeLabels(app)).includes('Untitled.md'), { what: 'the new file in the tree' });

    await menuOn('notes', 'New File\u2026');
    await keys(app, 'ctrl+a');
    await typeText(app, 'ideas');
    await keys(app, 'Return');
    await waitForWindowTitle(app, 'ideas.md \u2014 veltrin');
    assert.equal(existsSync(path.join(dir, 'notes/ideas.md')), true);
    assert.equal(await app.script('return document.querySelector("#sidebar .tree-open")?.dataset.path'), path.join(dir, 'notes/ideas.md'));
  } finally {
    await app.quit();
  }
});

test('Ctrl+Shift+F searches the folder: a word in three files, grouped by file, and a click opens the right line', async () => {
  const { dir, start } = workspace();
  writeFixture(dir, 'a.md', '# A\n\nnothing here\n\nthe lantern in a\n');
  writeFixture(dir, 'notes/b.md', '# B\n\n- an item with a Lantern\n');
  // Front matter before the body, with no blank line after it.
  writeFixture(dir, 'notes/deep/c.md', `---\ntitle: C\ntags: [a, b]\n---\nlantern at the top\n\n${'filler paragraph\n\n'.repeat(60)}one more lantern far below\n`);
  writeFixture(dir, 'notes/lanterns.md', 'lanterns only, not the whole word\n');
  const app = await launchIn(start);
  try {
    await (await app.driver.findElement({ css: '#editor .ProseMirror' })).click();
    await keys(app, 'ctrl+shift+f');
    await waitFor(() => app.script('return document.activeElement?.className === "folder-search-field"'), { what: 'the search field' });
    await (await app.driver.findElement({ css: '.folder-search-word' })).click();
    await typeText(app, 'lantern');
    await waitFor(() => app.script('return document.querySelector(".folder-search-status").textContent === "4 matches in 3 files"'), {
      what: 'the search to end',
    });
    const groups = await app.script(`return [...document.querySelectorAll('.folder-search-file')].map((group) =>
      [group.querySelector('.folder-search-name').firstChild.textContent,
       [...group.querySelectorAll('.folder-search-match')].map((m) => m.querySelector('.folder-search-line').textContent + ' ' + m.querySelector('.folder-search-text').textContent)])`);
    assert.deepEqual(groups, [
      ['a.md', ['5 the lantern in a']],
      ['notes/b.md', ['3 - an item with a Lantern']],
      ['notes/deep/c.md', ['5 lantern at the top', '127 one more lantern far below']],
    ]);
    const far = await app.script(`return [...document.querySelectorAll('.folder-search-match')].find((m) => m.dataset.line === '127')`);
    await far.click();
    await waitForWindowTitle(app, 'c.md \u2014 veltrin');
    await waitFor(
      () =>
        app.script(`const s = window.getSelection(); return s.toString() === 'lantern' &&
          (s.anchorNode.parentElement.closest('p')?.textContent ?? '') === 'one more lantern far below'`),
      { what: 'the caret on the match far below' },
    );
    // Shown on the screen: the editor scrolled to it.
    const inView = await app.script(`const r = window.getSelection().getRangeAt(0).getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight`);
    assert.equal(inView, true);
  } finally {
    await app.quit();
  }
});
