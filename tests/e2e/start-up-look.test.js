// The window at the end of start-up with a document of every heavier kind (math, code with
// a language, a table, an image), compared pixel for pixel with a reference taken from the
// program before the editor was assembled from its parts and its heavier features loaded
// when needed: the user sees the same page.
//
// The reference is tests/e2e/references/start-up-look.png. After an intended change of the
// look, take it again with VELTRIN_WRITE_REFERENCE=1 (the test then writes it and passes).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { artifactsDir, launchApp, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);
const reference = path.join(path.dirname(fileURLToPath(import.meta.url)), 'references', 'start-up-look.png');

const TEXT = `# Every kind

A paragraph with *emphasis*, **strong** text, \`code\`, a [link](https://example.com/) and $e^{i\\pi} + 1 = 0$ inline.

$$
\\int_0^1 x^2 \\, dx = \\frac{1}{3}
$$

\`\`\`python
def greet(name):
    return f"hi {name}"  # a comment
\`\`\`

| Fruit | Count |
| ----- | ----: |
| apple | 3 |
| pear | 12 |

![A square](square.png)

The end.
`;

// Every part of the document in its final look: formulas typeset, the code highlighted,
// the image loaded, fonts loaded, the page wired (title, sidebar, word count).
function settled(app) {
  return app.script(`
    const editor = document.querySelector('#editor .ProseMirror');
    if (!editor || performance.getEntriesByName('veltrin:page-wired').length === 0) return false;
    const image = editor.querySelector('img');
    const tokens = [...editor.querySelectorAll('.cm-editor .cm-line span[class]')].map((span) => span.textContent);
    return editor.querySelectorAll('.katex').length >= 2 && tokens.includes('def') && !!editor.querySelector('table td')
      && !!image && image.complete && image.naturalWidth > 0 && document.fonts.status === 'loaded'
      && !/\\u2026/.test(document.getElementById('word-count')?.textContent ?? '\\u2026');`);
}

test('the window at the end of start-up looks as it did before: math, code, a table and an image', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'kinds.md', TEXT);
  await run('convert', ['-size', '160x90', 'xc:#3a7bd5', '-fill', '#f5c542', '-draw', 'rectangle 40,20 120,70', path.join(dir, 'square.png')]);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'kinds.md — veltrin');
    await waitFor(() => settled(app), { timeout: 30000, what: 'every part of the document in its final look' });
    // The caret's blink and the page's idle work (menus built when idle) are no part of it.
    await app.script('document.querySelector("#editor .ProseMirror").style.caretColor = "transparent"; return true;');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const shot = await app.pageScreenshot('start-up-look');
    if (process.env.VELTRIN_WRITE_REFERENCE === '1') {
      mkdirSync(path.dirname(reference), { recursive: true });
      copyFileSync(shot, reference);
      return;
    }
    assert.ok(existsSync(reference), `no reference at ${reference}`);
    const difference = path.join(artifactsDir, 'start-up-look-difference.png');
    // compare exits with 1 when the images differ; its count goes to the error stream.
    const differing = await run('compare', ['-metric', 'AE', shot, reference, difference]).then(
      ({ stderr }) => Number(stderr),
      (error) => Number(error.stderr),
    );
    assert.equal(differing, 0, `pixels that differ from the reference (see ${difference})`);
  } finally {
    await app.quit();
  }
});
