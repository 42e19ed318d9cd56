// The folder sidebar in the real window: the tree of the document's folder, folders that
// open, files that open in the editor or in the default application, and rename, delete (to
// the trash) and move through the context menu, the prompt, the question and the real
// folder picker.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import {
  launchApp,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  dialogWindows,
  chooseInModal,
  openedByDesktop,
  waitForWindowTitle,
  launchWithFile,
  makeDirty,
  pressKeys,
} from './harness.js';
import { Key } from 'selenium-webdriver';

const run = promisify(execFile);

// The texts of the tree's labels, top level and nested, in document order.
function treeLabels(app) {
  return app.script(`return [...document.querySelectorAll('#sidebar span')].map((s) => s.textContent)`);
}

function waitForLabels(app, expected) {
  return waitFor(async () => JSON.stringify(await treeLabels(app)) === JSON.stringify(expected), {
    what: `the tree ${JSON.stringify(expected)}`,
  });
}

async function label(app, text) {
  const span = await app.script(
    `return [...document.querySelectorAll('#sidebar span')].find((s) => s.textContent === arguments[0]) ?? null`,
    text,
  );
  if (!span) throw new Error(`no tree label "${text}"`);
  return span;
}

// Answers the native folder picker with a typed folder. The picker opens on its Recent view,
// where a typed location cannot be chosen; Alt+Home first switches it to browsing folders.
async function answerFolderDialog(app, folder) {
  const [dialog] = await waitFor(async () => {
    const ids = await dialogWindows(app);
    return ids.length ? ids : null;
  }, { what: 'the folder picker' });
  await run('xdotool', ['windowfocus', '--sync', dialog]);
  await run('xdotool', ['key', '--clearmodifiers', 'alt+Home']);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  await run('xdotool', ['type', '--delay', '5', folder]);
  await run('xdotool', ['key', 'Return']);
  await waitFor(async () => (await dialogWindows(app)).length === 0, { what: 'the folder picker to close' });
}

// Types into the focused field with the real keyboard and presses Return.
async function typeWithKeyboard(text) {
  await run('xdotool', ['type', '--delay', '5', text]);
  await run('xdotool', ['key', 'Return']);
}

// Right-clicks a tree label with the real pointer (the window sits at the display's origin,
// so page and display coordinates agree) and chooses an item of the context menu.
async function chooseFromMenu(app, text, item) {
  const [x, y] = await app.script(
    `const r = arguments[0].getBoundingClientRect(); return [r.left + 10, r.top + r.height / 2];`,
    await label(app, text),
  );
  await run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '3']);
  await waitFor(() => app.script('return !!document.querySelector(".context-menu")'), { what: 'the context menu' });
  const button = await app.script(
    `return [...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === arguments[0]) ?? null`,
    item,
  );
  if (!button) throw new Error(`no menu item "${item}"`);
  await button.click();
}

test('the tree shows the document folder; folders open, Markdown opens in the editor, other files in their application', async () => {
  const dir = tempDir();
  const doc = writeFixture(dir, 'doc.md', '# Doc\n\nthe first document\n');
  writeFixture(dir, 'other.md', '# Other\n\nthe second document\n');
  const notes = writeFixture(dir, 'notes.txt', 'plain text\n');
  writeFixture(dir, '.hidden.md', 'not listed\n');
  mkdirSync(path.join(dir, 'Docs'));
  writeFixture(dir, 'Docs/inner.md', 'inner\n');
  const app = await launchApp({ args: [doc] });
  try {
    await waitForLabels(app, ['\u25B8 Docs', 'doc.md', 'notes.txt', 'other.md']);
    assert.equal(await app.script('return document.querySelector("#sidebar > ul.tree > li > span").className'), 'tree-dir');

    // The listing the tree is built from, with its keys in the order name, path, is_dir.
    const listing = await app.invoke('list_dir', { path: dir });
    assert.deepEqual(Object.keys(listing.ok[0]), ['name', 'path', 'is_dir']);
    assert.deepEqual(listing.ok[0], { name: 'Docs', path: path.join(dir, 'Docs'), is_dir: true });

    await (await label(app, '\u25B8 Docs')).click();
    await waitForLabels(app, ['\u25BE Docs', 'inner.md', 'doc.md', 'notes.txt', 'other.md']);

    await (await label(app, 'other.md')).click();
    await waitForWindowTitle(app, 'other.md \u2014 veltrin');
    await waitFor(async () => (await editorText(app))?.includes('the second document'), { what: 'the second document' });
    // The same folder: the tree keeps its open folder.
    assert.deepEqual(await treeLabels(app), ['\u25BE Docs', 'inner.md', 'doc.md', 'notes.txt', 'other.md']);

    await (await label(app, 'notes.txt')).click();
    // The recording application receives the file as a path or as its file address.
    await waitFor(() => openedByDesktop(app).some((opened) => opened === notes || opened === pathToFileURL(notes).href), {
      what: 'notes.txt handed to its application',
    });
    assert.equal(await app.windowTitle(), 'other.md \u2014 veltrin');

    // A Markdown file in a folder of the tree opens with the tree kept as it is, marked open.
    await (await label(app, 'inner.md')).click();
    await waitForWindowTitle(app, 'inner.md \u2014 veltrin');
    await waitFor(() => app.script('return document.querySelector("#sidebar .tree-open")?.textContent === "inner.md"'), {
      what: 'inner.md marked open',
    });
    assert.deepEqual(await treeLabels(app), ['\u25BE Docs', 'inner.md', 'doc.md', 'notes.txt', 'other.md']);
  } finally {
    await app.quit();
  }
});

test('rename through the prompt, delete to the trash through the question, move through the folder picker', async () => {
  const dir = tempDir();
  const doc = writeFixture(dir, 'doc.md', '# Doc\n');
  writeFixture(dir, 'a.md', 'alpha\n');
  writeFixture(dir, 'b & <c>.md', 'beta\n');
  const dest = tempDir('veltrin-dest-');
  const app = await launchApp({ args: [doc] });
  try {
    await waitForLabels(app, ['a.md', 'b & <c>.md', 'doc.md']);

    await chooseFromMenu(app, 'a.md', 'Rename\u2026');
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    assert.equal(await app.script('return document.querySelector(".modal p").textContent'), 'Rename "a.md" to:');
    // The field selects the name without its extension: typing keeps ".md".
    await typeWithKeyboard('renamed');
    await waitForLabels(app, ['b & <c>.md', 'doc.md', 'renamed.md']);
    assert.equal(readFileSync(path.join(dir, 'renamed.md'), 'utf8'), 'alpha\n');
    assert.equal(existsSync(path.join(dir, 'a.md')), false);

    await chooseFromMenu(app, 'b & <c>.md', 'Delete');
    await waitFor(() => app.script('return !!document.querySelector(".modal-overlay")'), { what: 'the delete question' });
    assert.equal(
      await app.script('return document.querySelector(".modal p").textContent'),
      'Delete "b & <c>.md"? It will be moved to Trash.',
    );
    await chooseInModal(app, 'delete');
    await waitForLabels(app, ['doc.md', 'renamed.md']);
    const trash = path.join(app.env.XDG_DATA_HOME, 'Trash');
    assert.equal(existsSync(path.join(dir, 'b & <c>.md')), false);
    assert.equal(readFileSync(path.join(trash, 'files', 'b & <c>.md'), 'utf8'), 'beta\n');
    const info = readFileSync(path.join(trash, 'info', 'b & <c>.md.trashinfo'), 'utf8');
    assert.match(info, new RegExp(`^Path=${path.join(dir, 'b%20%26%20%3Cc%3E.md')}$`, 'm'));

    await chooseFromMenu(app, 'renamed.md', 'Move to\u2026');
    await answerFolderDialog(app, dest);
    await waitForLabels(app, ['doc.md']);
    assert.equal(readFileSync(path.join(dest, 'renamed.md'), 'utf8'), 'alpha\n');

    // A failed command shows its text and leaves the tree alone (the file another program
    // made shows through the folder's watch).
    writeFixture(dir, 'taken.md', 'x\n');
    await waitForLabels(app, ['doc.md', 'taken.md']);
    await chooseFromMenu(app, 'doc.md', 'Rename\u2026');
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    await typeWithKeyboard('taken');
    await waitFor(
      () => app.script(`return document.getElementById('toast').textContent === ${JSON.stringify(`${path.join(dir, 'taken.md')} already exists`)}`),
      { what: 'the failure in the toast' },
    );
    assert.deepEqual(await treeLabels(app), ['doc.md', 'taken.md']);

    // A new name that is a path is refused: the file stays where it is.
    await chooseFromMenu(app, 'doc.md', 'Rename\u2026');
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    await typeWithKeyboard('../escaped');
    const refused = `Cannot rename ${path.join(dir, 'doc.md')} to "../escaped.md": a new name is a file name, not empty, ".", ".." or one with "/"`;
    await waitFor(
      () => app.script(`return document.getElementById('toast').textContent === ${JSON.stringify(refused)}`),
      { what: 'the refused name in the toast' },
    );
    assert.deepEqual(await treeLabels(app), ['doc.md', 'taken.md']);
    assert.equal(existsSync(path.join(path.dirname(dir), 'escaped.md')), false);
  } finally {
    await app.quit();
  }
});

test('the open document renamed through the sidebar follows: title, no dirty mark, Save writes only the new name', async () => {
  const { app, dir, file: doc } = await launchWithFile('open.md', 'the open text\n', { shows: 'the open text' });
  try {
    await waitForLabels(app, ['open.md']);
    await chooseFromMenu(app, 'open.md', 'Rename\u2026');
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    await typeWithKeyboard('moved');
    await waitForLabels(app, ['moved.md']);
    await waitForWindowTitle(app, 'moved.md \u2014 veltrin');
    // Time for the report of the old name going to arrive and be misread.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await app.windowTitle(), 'moved.md \u2014 veltrin');
    assert.equal(await app.script(`const t = document.getElementById('toast'); return t.hidden ? '' : t.textContent`), '');

    await makeDirty(app, ' and more', 'moved.md');
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(path.join(dir, 'moved.md'), 'utf8') === 'the open text and more\n', { what: 'the save' });
    await waitForWindowTitle(app, 'moved.md \u2014 veltrin');
    assert.equal(existsSync(doc), false);
  } finally {
    await app.quit();
  }
});
