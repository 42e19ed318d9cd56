// How the editor shows what is not prose, in the real window: raw HTML rendered, comments and
// pieces that render as nothing as small muted source, kept byte for byte unless changed in
// its own field; and the empty document's placeholder.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { launchApp, tempDir, writeFixture, waitFor, pressKeys, typeInEditor, waitForWindowTitle } from './harness.js';

const TEXT = `# HTML

<details>
<summary>More</summary>

Hidden text.

</details>

A line with <img width="20" src="x.png"> inline and <!-- a comment --> here.

<!-- a block comment -->

Plain prose.
`;

test('raw HTML shows rendered, comments and lone tags as small muted source, stays byte for byte, and changes in its own field', async () => {
  const file = writeFixture(tempDir(), 'html.md', TEXT);
  const app = await launchApp({ args: [file] });
  try {
    const shown = await waitFor(
      () =>
        app.script(`const pieces = [...document.querySelectorAll('#editor .raw-html')];
          if (pieces.length < 5) return null;
          const prose = getComputedStyle([...document.querySelectorAll('#editor p')].find((p) => p.textContent === 'Plain prose.'));
          return pieces.map((piece) => {
            const style = getComputedStyle(piece);
            const how = ['raw-html-rendered', 'raw-html-comment', 'raw-html-source'].find((name) => piece.classList.contains(name));
            const small = parseFloat(style.fontSize) < parseFloat(prose.fontSize);
            return [how, how === 'raw-html-rendered' ? piece.innerHTML.replace(/veltrin-image:[^"]*\\//, '') : piece.textContent, how === 'raw-html-rendered' || (small && style.color !== prose.color && /mono/i.test(style.fontFamily))];
          });`),
      { what: 'the raw HTML' },
    );
    assert.deepEqual(shown, [
      ['raw-html-rendered', '<details>\n<summary>More</summary></details>', true],
      ['raw-html-source', '</details>', true],
      ['raw-html-rendered', '<img width="20" src="x.png" draggable="false" decoding="async">' /* loaded from the document's folder */, true],
      ['raw-html-comment', '<!-- -->', true],
      ['raw-html-comment', '<!-- -->', true],
    ]);

    // An edit elsewhere: every piece of HTML is saved as it was.
    await typeInEditor(app, ' More prose.');
    await waitForWindowTitle(app, '● html.md — veltrin');
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('More prose.'), { what: 'the save' });
    assert.equal(readFileSync(file, 'utf8'), TEXT.replace('Plain prose.', 'Plain prose. More prose.'));

    // A click opens the block comment's text in a field; Ctrl+Enter puts the change in.
    const comment = await app.driver.findElement({ css: '#editor .raw-html-comment.raw-html-block' });
    await comment.click();
    const field = await waitFor(() => app.driver.findElement({ css: '#editor .raw-html-field' }), { what: 'the field' });
    await app.script('const field = document.querySelector("#editor .raw-html-field"); field.select(); return true;');
    await field.sendKeys('<!-- changed -->');
    await pressKeys(app, [Key.CONTROL], Key.ENTER);
    await waitFor(() => app.script('return !document.querySelector("#editor .raw-html-field")'), { what: 'the field closed' });
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('<!-- changed -->'), { what: 'the changed comment saved' });
    assert.equal(
      readFileSync(file, 'utf8'),
      TEXT.replace('Plain prose.', 'Plain prose. More prose.').replace('<!-- a block comment -->', '<!-- changed -->'),
    );
  } finally {
    await app.quit();
  }
});

test('the empty document invites writing', async () => {
  const app = await launchApp();
  try {
    const placeholder = await waitFor(() => app.script('return document.querySelector("#editor [data-placeholder]")?.dataset.placeholder ?? null'), {
      what: 'the placeholder',
    });
    assert.equal(placeholder, 'Start writing\u2026');
  } finally {
    await app.quit();
  }
});
