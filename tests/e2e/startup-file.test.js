// The file named on the command line in the real window: its text is in the first editor
// the page builds, and a file that cannot be read leaves an empty, untitled editor that
// takes input, with the read's failure in the toast.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchApp, tempDir, writeFixture, waitFor, editorText, typeInEditor, waitForWindowTitle } from './harness.js';

const toastText = (app) =>
  app.script(`const t = document.getElementById('toast'); return t.hidden ? null : t.textContent;`);

test('the startup file is in the first editor the page builds, titled once it shows', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'plan.md', '# Plan\n\n- one\n- two\n\n```js\nlet x = 1;\n```\n\nclosing line\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'plan.md — veltrin');
    const shown = await app.script(`
      const editors = document.querySelectorAll('#editor .milkdown');
      const surface = document.querySelector('#editor .ProseMirror');
      return { editors: editors.length, editable: surface?.isContentEditable, text: surface?.innerText ?? '' };`);
    assert.equal(shown.editors, 1);
    assert.equal(shown.editable, true);
    assert.match(shown.text, /closing line/);
    assert.equal(await toastText(app), null);
  } finally {
    await app.quit();
  }
});

test('a startup file that cannot be read shows the failure and leaves an empty, untitled editor', async () => {
  const missing = path.join(tempDir(), 'gone.md');
  const app = await launchApp({ args: [missing] });
  try {
    const shown = await waitFor(() => toastText(app), { what: 'the toast' });
    assert.equal(shown, `Cannot read ${missing}: No such file or directory (os error 2)`);
    assert.equal(await app.windowTitle(), 'veltrin');
    assert.equal((await editorText(app)).trim(), '');

    await typeInEditor(app, 'new words');
    await waitForWindowTitle(app, '● Untitled — veltrin');
    assert.match(await editorText(app), /new words/);
  } finally {
    await app.quit();
  }
});
