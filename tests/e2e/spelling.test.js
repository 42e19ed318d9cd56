// Spelling in the real window: a misspelt word typed into the editor offers the checker's
// suggestions on a right click, and choosing one replaces the word (and is saved); "Add to
// Dictionary" puts a word into the user's own dictionary.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { Key } from 'selenium-webdriver';
import { dialogWindows, editorText, launchApp, pressKeys, tempDir, typeInEditor, waitFor, writeFixture } from './harness.js';

const run = promisify(execFile);

// Right-clicks the middle of `word` in the editor's text.
async function rightClickWord(app, word) {
  const [x, y] = await app.script(
    `const walker = document.createTreeWalker(document.querySelector('#editor .ProseMirror'), NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const at = node.textContent.indexOf(arguments[0]);
       if (at === -1) continue;
       const range = document.createRange();
       range.setStart(node, at + 1);
       range.setEnd(node, at + arguments[0].length - 1);
       const box = range.getBoundingClientRect();
       return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
     }
     return null;`,
    word,
  );
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', await app.windowId()]);
  const at = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
  await run('xdotool', ['mousemove', String(Number(at.X) + x), String(Number(at.Y) + y), 'click', '3']);
  await waitFor(async () => (await dialogWindows(app)).length > 0, { what: 'the context menu' });
}

async function menuClosed(app) {
  await waitFor(async () => (await dialogWindows(app)).length === 0, { what: 'the menu to close' });
}

test('a misspelt word offers suggestions on a right click, and choosing one replaces it', async () => {
  const file = writeFixture(tempDir(), 'spelling.md', '# Spelling\n\nSome text here.\n');
  const app = await launchApp({ args: [file], env: { LANG: 'en_US.UTF-8' } });
  try {
    await waitFor(async () => (await editorText(app))?.includes('Some text'), { what: 'the document' });
    await typeInEditor(app, ' A wrnog word.');
    await waitFor(async () => (await editorText(app))?.includes('wrnog word.'), { what: 'the typed text' });

    await rightClickWord(app, 'wrnog');
    await app.screenshot('spelling-menu');
    // The first entry is the checker's first suggestion.
    await run('xdotool', ['key', 'Down', 'Return']);
    await menuClosed(app);
    await waitFor(async () => (await editorText(app))?.includes('A wrong word.'), { what: 'the suggestion in the text' });

    const before = statSync(file).mtimeMs;
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => statSync(file).mtimeMs !== before, { what: 'the save' });
    assert.equal(readFileSync(file, 'utf8'), '# Spelling\n\nSome text here. A wrong word.\n');

    // "Add to Dictionary" is the entry right above the six editing ones (Cut, Copy, Paste,
    // Paste As Plain Text, Delete, Select All), counted from the bottom.
    await typeInEditor(app, ' Veltrinish');
    await waitFor(async () => (await editorText(app))?.includes('Veltrinish'), { what: 'the new word' });
    await rightClickWord(app, 'Veltrinish');
    await run('xdotool', ['key', 'Up', 'Up', 'Up', 'Up', 'Up', 'Up', 'Up']);
    await app.screenshot('spelling-add');
    await run('xdotool', ['key', 'Return']);
    await menuClosed(app);
    const dictionaries = path.join(app.env.XDG_CONFIG_HOME, 'enchant');
    await waitFor(
      () => existsSync(dictionaries) && readdirSync(dictionaries).some((name) => readFileSync(path.join(dictionaries, name), 'utf8').includes('Veltrinish')),
      { what: 'the word in the personal dictionary' },
    );
  } finally {
    await app.quit();
  }
});
