// The source view in the real window, with real keys: Ctrl+/ shows a real README (with a
// byte-order mark and CRLF line ends) as its Markdown text at the place the caret was, an edit
// there is saved as only that change, and Ctrl+/ back shows the rich view with the edit.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, tempDir, writeFixture, waitFor, editorText, waitForWindowTitle, typeKeys, pressKey } from './harness.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const sourceShown = (app) => app.script('return !document.getElementById("source-view").hidden && !!document.querySelector("#source-view .cm-content")');
const richShown = (app) => app.script('return !document.getElementById("editor").hidden && document.getElementById("source-view").hidden');

test('Ctrl+/ shows the source of a README with a byte-order mark and CRLF, an edit there saves only that change, and Ctrl+/ goes back', async () => {
  const readme = readFileSync(path.join(root, 'node_modules/markdown-it/README.md'), 'utf8').replace(/\r?\n/g, '\r\n');
  const original = `\uFEFF${readme}`;
  const dir = tempDir();
  const file = writeFixture(dir, 'README.md', original);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'README.md — veltrin');
    // The caret in the first heading.
    await pressKey(app, 'ctrl+slash');
    await waitFor(() => sourceShown(app), { what: 'the source view' });
    const firstLine = readme.split('\r\n')[0];
    const shownLines = await app.script('return [...document.querySelectorAll("#source-view .cm-line")].slice(0, 3).map((l) => l.textContent)');
    assert.equal(shownLines[0], firstLine);
    // The caret is at the start of the first line, where it was in the rich view.
    await typeKeys(app, 'Edited ');
    await waitForWindowTitle(app, '● README.md — veltrin');
    await pressKey(app, 'ctrl+s');
    await waitForWindowTitle(app, 'README.md — veltrin');
    assert.equal(readFileSync(file, 'utf8'), `\uFEFFEdited ${readme}`);

    await pressKey(app, 'ctrl+slash');
    await waitFor(() => richShown(app), { what: 'the rich view' });
    // "Edited " typed before "# markdown-it" made the heading a paragraph, as the text reads.
    assert.match(await editorText(app), /^Edited # markdown-it/);
    // Clean: the rich view shows what was saved.
    assert.equal(await app.windowTitle(), 'README.md — veltrin');
    await typeKeys(app, 'X');
    await waitForWindowTitle(app, '● README.md — veltrin');
    await pressKey(app, 'ctrl+s');
    await waitForWindowTitle(app, 'README.md — veltrin');
    // The caret came back to the first block, where it was in the source view.
    assert.equal(readFileSync(file, 'utf8'), `\uFEFFXEdited ${readme}`);
  } finally {
    await app.quit();
  }
});

test('the place is kept both ways in a long document', async () => {
  const sections = Array.from({ length: 200 }, (_, i) => `## Section ${i}\n\n${'Some words of the section. '.repeat(20)}\n`).join('\n');
  const dir = tempDir();
  const file = writeFixture(dir, 'long.md', `# Long\n\n${sections}`);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'long.md — veltrin');
    // The rich view scrolled down until section 120 is parsed and shown.
    const section120 = `[...document.querySelectorAll('#editor h2')].find((h) => h.textContent === 'Section 120')`;
    await waitFor(
      () =>
        app.script(`
          const target = ${section120};
          if (target) { target.scrollIntoView({ block: 'start' }); return true; }
          document.getElementById('editor').scrollTop += 2500;
          return false;`),
      { what: 'section 120 parsed', interval: 200, timeout: 60000 },
    );
    const heading = await app.driver.findElement({ xpath: "//div[@id='editor']//h2[text()='Section 120']" });
    await heading.click();
    await pressKey(app, 'ctrl+slash');
    await waitFor(() => sourceShown(app), { what: 'the source view' });
    const caretLine = () => app.script('return document.querySelector("#source-view .cm-activeLine")?.textContent ?? null');
    await waitFor(async () => (await caretLine()) === '## Section 120', { what: 'the caret on the section line' });

    await pressKey(app, 'ctrl+slash');
    await waitFor(() => richShown(app), { what: 'the rich view' });
    const topHeading = () =>
      app.script(`
        const box = document.getElementById('editor').getBoundingClientRect();
        const heads = [...document.querySelectorAll('#editor h2')].filter((h) => h.getBoundingClientRect().bottom > box.top);
        return heads[0]?.textContent ?? null;`);
    await waitFor(async () => (await topHeading()) === 'Section 120', { what: 'section 120 at the top again' });
  } finally {
    await app.quit();
  }
});
