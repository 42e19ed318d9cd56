// Edits made inside the editor's 200 ms pause, in the real window: the close guard must
// know about them although the editor has not reported them yet.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir, chooseInModal, launchApp, waitFor, waitForWindowTitle } from './harness.js';

const run = promisify(execFile);

test('a close request made while the user is still typing asks about the unsaved text', async () => {
  const app = await launchApp();
  try {
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror")'), { what: 'the editor' });
    const windowId = await app.windowId();
    const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
    await surface.click();
    // Counts the editor's change reports from here on, to prove the request came first.
    await app.script('window.__typed = 0; document.querySelector("#editor .ProseMirror").addEventListener("input", () => window.__typed++); return true;');

    // A burst of keystrokes with no pause of 200 ms in it; the close request arrives in the
    // middle of it, before the editor has reported anything.
    const typing = surface.sendKeys('the quick brown fox jumps over the lazy dog '.repeat(3));
    await waitFor(() => app.script('return window.__typed >= 3'), { interval: 5, what: 'the first keystrokes' });
    assert.doesNotMatch(await app.windowTitle(), /●/);
    await run(path.join(buildDir, 'send_close_request'), [windowId]);

    assert.equal(
      await waitFor(() => app.script('return document.querySelector(".modal p")?.textContent'), { what: 'the question' }),
      'You have unsaved changes.',
    );
    await typing.catch(() => {});
    await chooseInModal(app, 'cancel');
    assert.equal(app.process.exitCode, null);
    await waitForWindowTitle(app, '● Untitled — veltrin');
  } finally {
    await app.quit();
  }
});
