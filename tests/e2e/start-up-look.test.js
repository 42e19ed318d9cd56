// The window at the end of start-up with a document of every heavier kind (math, code with
// a language, a table, an image), compared pixel for pixel with a reference: the user sees
// the same page however the editor is assembled and its heavier features loaded. The page
// brings its own fonts, so it looks the same whatever fonts the machine has: the second
// test starts the program with a font configuration that offers only one condensed serif
// family, and the window must still match the reference pixel for pixel.
//
// The reference is tests/e2e/references/start-up-look.png. After an intended change of the
// look, take it again with VELTRIN_WRITE_REFERENCE=1 (the test then writes it and passes).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { copyFileSync, existsSync, mkdirSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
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

// The window at the end of start-up, as a screenshot's path; `env` for the program.
async function startUpShot(name, env = {}) {
  const dir = tempDir();
  const file = writeFixture(dir, 'kinds.md', TEXT);
  await run('convert', ['-size', '160x90', 'xc:#3a7bd5', '-fill', '#f5c542', '-draw', 'rectangle 40,20 120,70', path.join(dir, 'square.png')]);
  const app = await launchApp({ args: [file], env });
  try {
    await waitForWindowTitle(app, 'kinds.md — veltrin');
    await waitFor(() => settled(app), { timeout: 30000, what: 'every part of the document in its final look' });
    // The caret's blink and the page's idle work (menus built when idle) are no part of it.
    await app.script('document.querySelector("#editor .ProseMirror").style.caretColor = "transparent"; return true;');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    return await app.pageScreenshot(name);
  } finally {
    await app.quit();
  }
}

// Fails when any pixel of `shot` differs from the reference (a picture of the difference is
// kept beside the shot).
async function assertLooksLikeReference(shot, name) {
  assert.ok(existsSync(reference), `no reference at ${reference}`);
  const difference = path.join(artifactsDir, `${name}-difference.png`);
  // compare exits with 1 when the images differ; its count goes to the error stream.
  const differing = await run('compare', ['-metric', 'AE', shot, reference, difference]).then(
    ({ stderr }) => Number(stderr),
    (error) => Number(error.stderr),
  );
  assert.equal(differing, 0, `pixels that differ from the reference (see ${difference})`);
}

test('the window at the end of start-up looks as it did before: math, code, a table and an image', async () => {
  const shot = await startUpShot('start-up-look');
  if (process.env.VELTRIN_WRITE_REFERENCE === '1') {
    mkdirSync(path.dirname(reference), { recursive: true });
    copyFileSync(shot, reference);
    return;
  }
  await assertLooksLikeReference(shot, 'start-up-look');
});

test('the window looks the same on a machine with other fonts: the page shows its own', async () => {
  // A font configuration of its own: one folder holding DejaVu Serif Condensed alone, so
  // that every family the system is asked for, the generic ones included, comes out in it.
  const dir = tempDir('veltrin-fonts-');
  const fonts = path.join(dir, 'fonts');
  mkdirSync(fonts);
  const system = '/usr/share/fonts/truetype/dejavu';
  const condensed = readdirSync(system).filter((name) => name.startsWith('DejaVuSerifCondensed'));
  assert.ok(condensed.length > 0, `no DejaVu Serif Condensed in ${system}`);
  for (const name of condensed) symlinkSync(path.join(system, name), path.join(fonts, name));
  const config = path.join(dir, 'fonts.conf');
  writeFileSync(
    config,
    `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>${fonts}</dir><cachedir>${path.join(dir, 'cache')}</cachedir></fontconfig>\n`,
  );
  const { stdout } = await run('fc-match', ['sans-serif'], { env: { ...process.env, FONTCONFIG_FILE: config } });
  assert.match(stdout, /^DejaVuSerifCondensed/, 'the system offers nothing else');
  const shot = await startUpShot('start-up-look-other-fonts', { FONTCONFIG_FILE: config });
  await assertLooksLikeReference(shot, 'start-up-look-other-fonts');
});
