// Keys typed as soon as the window shows, before the editor is ready, reach the document in
// order, in the real window: a large startup file keeps the editor from being ready for a
// while after the page has loaded.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateMarkdown } from '../../bench/fixtures.js';
import { launchApp, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

test('keys typed before the editor is ready are in the document, in order, and mark it changed', async () => {
  const file = writeFixture(tempDir(), 'early.md', `# Start here\n\n${generateMarkdown(8 * 1024 * 1024, { seed: 5 })}`);
  // As soon as the window has its page, before the page's script has run to the editor.
  const app = await launchApp({ args: [file], untilScriptRan: false });
  try {
    const before = await app.script('return !document.querySelector("#editor .ProseMirror")');
    await app.driver.actions({ async: true }).sendKeys('abc').perform();
    await waitForWindowTitle(app, '● early.md — veltrin');
    const heading = await waitFor(() => app.script('return document.querySelector("#editor .ProseMirror h1")?.textContent ?? null'), { what: 'the first heading' });
    assert.equal(heading, 'abcStart here');
    assert.ok(before, 'the keys were typed before the editor was there');
    // The editor has the focus: what is typed next goes on from there.
    await app.driver.actions({ async: true }).sendKeys('d').perform();
    await waitFor(async () => (await app.script('return document.querySelector("#editor .ProseMirror h1").textContent')) === 'abcdStart here', { what: 'the next key' });
  } finally {
    await app.quit();
  }
});
