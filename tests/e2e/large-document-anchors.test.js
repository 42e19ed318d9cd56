// A link to a heading of the document ("#id") followed from the link's preview, in the real
// window: the heading sits in a part of a large document that is not parsed yet; following
// the link parses that part in and scrolls the heading into view, without touching the file.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { generateMarkdown } from '../../bench/fixtures.js';
import { launchApp, moveMouse, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);

async function click([x, y]) {
  await moveMouse(x, y);
  await run('xdotool', ['click', '1']);
}

test('following a link to a heading in a part not parsed yet shows that heading', async () => {
  const before = `# Top\n\nJump to [the far part](#far-away-target) from here.\n\n${generateMarkdown(300 * 1024, { seed: 3 })}\n`;
  const text = `${before}## Far away target\n\nThe far text.\n\n${generateMarkdown(200 * 1024, { seed: 4 })}`;
  const file = writeFixture(tempDir(), 'anchors.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'anchors.md — veltrin');
    const link = await waitFor(
      () =>
        app.script(`const a = document.querySelector('#editor .ProseMirror a[href="#far-away-target"]');
          if (!a) return null;
          const r = a.getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2];`),
      { what: 'the link' },
    );
    assert.equal(await app.script('return document.getElementById("far-away-target")'), null, 'the heading is not parsed yet');

    // The preview shows while the editor has the focus and the pointer rests on the link.
    // The window sits at the display's origin, so page and display coordinates agree.
    const heading = await app.script(`const r = document.querySelector('#editor .ProseMirror h1').getBoundingClientRect();
      return [r.left + 10, r.top + r.height / 2];`);
    await click(heading);
    await waitFor(() => app.script('return document.activeElement?.classList.contains("ProseMirror")'), { what: 'the editor focused' });
    for (const dx of [0, 4, 8]) await moveMouse(link[0] + dx, link[1]);
    const preview = await waitFor(
      () =>
        app.script(`const a = document.querySelector('.milkdown .link-preview a.link-display');
          if (!a || !a.textContent.includes('#far-away-target')) return null;
          const r = a.getBoundingClientRect();
          return r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2] : null;`),
      { what: 'the link preview' },
    );
    await click(preview);

    const shown = await waitFor(
      () =>
        app.script(`const h = document.getElementById('far-away-target');
          if (!h) return null;
          const r = h.getBoundingClientRect();
          return r.top >= 0 && r.bottom <= window.innerHeight ? { text: h.textContent, top: r.top } : null;`),
      { timeout: 30000, what: 'the heading in view' },
    );
    assert.equal(shown.text, 'Far away target');
    assert.equal(await app.script('return location.href'), 'veltrin://localhost/index.html', 'the page stayed where it was');
    assert.equal(await app.windowTitle(), 'anchors.md — veltrin', 'following a link changes nothing');
    assert.equal(readFileSync(file, 'utf8'), text);
  } finally {
    await app.quit();
  }
});
