// The document's first screen, painted before the editor is ready, in the real window: the
// editor takes its place without moving anything (the window just before and just after
// the swap shows the painted text pixel for pixel the same). A large startup file keeps the
// editor from being ready for a while after the first screen is painted. (Keys typed
// meanwhile: early-input.test.js.)

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { generateMarkdown } from '../../bench/fixtures.js';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { artifactsDir, launchApp, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);

// Keeps `rgb` (raw bytes of `box`) as a test artefact.
async function keep(name, rgb, box) {
  mkdirSync(artifactsDir, { recursive: true });
  const raw = path.join(tempDir(), `${name}.rgb`);
  writeFileSync(raw, rgb);
  await run('convert', ['-size', `${box.width}x${box.height}`, '-depth', '8', `rgb:${raw}`, path.join(artifactsDir, `${name}.png`)]);
}

const TOP = `# Start here

A first paragraph with *emphasis*, **strong** text, \`code\` and [a link](https://example.com/a).

> A quoted line
> over two lines.

- one item
- another **item**

1. first
2. second

`;

// The display's pixels in `box` (screen coordinates) as raw RGB bytes; the X server's
// own copy, which does not wait for the page.
async function pixels(box) {
  const { stdout } = await run('import', ['-window', 'root', '-depth', '8', '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, 'rgb:-'], {
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

for (const [appearance, env] of [
  ['light', {}],
  ['dark', { GTK_THEME: 'Adwaita:dark' }],
]) {
  test(`the first screen painted before the editor is ready is replaced by the editor without a visible change (${appearance})`, async () => {
    const file = writeFixture(tempDir(), 'first.md', `${TOP}${generateMarkdown(8 * 1024 * 1024, { seed: 5 })}`);
    const app = await launchApp({ args: [file], env, untilScriptRan: false });
    try {
      // The window's place on the display, to read its pixels there.
      const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', await app.windowId()]);
      const geometry = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
      const origin = { x: Number(geometry.X), y: Number(geometry.Y) };

      const painted = await waitFor(
        () =>
          app.script(`const layer = document.getElementById('first-paint');
            if (!layer || document.querySelector('#editor .ProseMirror')) return null;
            const blocks = [...layer.querySelector('.ProseMirror').children];
            const first = blocks[0].getBoundingClientRect();
            const last = blocks[blocks.length - 1].getBoundingClientRect();
            const pane = document.getElementById('editor').getBoundingClientRect();
            return { count: blocks.length, x: Math.round(pane.left), y: Math.round(first.top), width: Math.round(pane.width - 20), height: Math.round(last.bottom - first.top) };`),
        { interval: 5, what: 'the first screen painted ahead of the editor' },
      );
      assert.ok(painted.count >= 5, `the blocks at the top are painted (${painted.count})`);
      const box = { x: origin.x + painted.x, y: origin.y + painted.y, width: painted.width, height: painted.height };
      // The display shows the layer a moment after the page has rendered it.
      let before = await pixels(box);
      for (let tries = 0; before.every((byte) => byte === before[0]) && tries < 100; tries++) before = await pixels(box);
      // The page answers scripts only between its tasks, so whether the shot came before the
      // swap is told by the clock: the swap is when the editor holds the document.
      const shotAt = Date.now();

      await waitForWindowTitle(app, 'first.md — veltrin');
      await waitFor(() => app.script('return !document.getElementById("first-paint") && performance.getEntriesByName("veltrin:document-painted").length > 0'), {
        what: 'the editor in place',
      });
      const swappedAt = await app.script('return performance.timeOrigin + performance.getEntriesByName("veltrin:document-shown")[0].startTime');
      assert.ok(shotAt < swappedAt, `the first shot was taken ${Math.round(swappedAt - shotAt)} ms before the swap`);
      // The caret's blink is no part of the look.
      await app.script('document.querySelector("#editor .ProseMirror").style.caretColor = "transparent"; return true;');
      await new Promise((resolve) => setTimeout(resolve, 300));
      const after = await pixels(box);
      await keep(`first-screen-${appearance}-before-swap`, before, box);
      await keep(`first-screen-${appearance}-after-swap`, after, box);
      let differing = 0;
      for (let i = 0; i < before.length; i += 3) {
        if (before[i] !== after[i] || before[i + 1] !== after[i + 1] || before[i + 2] !== after[i + 2]) differing++;
      }
      assert.equal(differing, 0, `pixels of the painted text that changed with the swap (of ${before.length / 3})`);
    } finally {
      await app.quit();
    }
  });
}
