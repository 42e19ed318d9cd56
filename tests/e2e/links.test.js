// Links in the real window: hovering shows the link preview even while the editor has not
// the focus; Ctrl+click hands a web address to the desktop's default application and scrolls
// to a heading for "#heading"; a plain click only places the caret.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { chooseInModal, launchApp, moveMouse, openedByDesktop, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);

function centre(app, selector) {
  return app.script(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const box = element.getBoundingClientRect();
     return [box.left + box.width / 2, box.top + box.height / 2];`,
    selector,
  );
}

async function click([x, y], modifier = null) {
  await moveMouse(x, y);
  if (modifier) await run('xdotool', ['keydown', modifier]);
  await run('xdotool', ['click', '1']);
  if (modifier) await run('xdotool', ['keyup', modifier]);
}

test('a hovered link shows its preview; Ctrl+click opens a web link and scrolls to a heading', async () => {
  const filler = Array.from({ length: 120 }, (_, i) => `Paragraph ${i} between the links and the heading.`).join('\n\n');
  const text = `# Links\n\nSee [the site](https://example.com/page) or [the end](#far-heading).\n\n${filler}\n\n## Far heading\n\nThe end.\n`;
  const file = writeFixture(tempDir(), 'links.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'links.md — veltrin');
    const web = await waitFor(() => centre(app, '#editor .ProseMirror a[href^="https:"]'), { what: 'the web link' });
    assert.equal(await app.script('return !!document.activeElement?.closest?.("#editor .ProseMirror")'), false, 'the editor has not the focus');
    for (const dx of [0, 3, 6]) await moveMouse(web[0] + dx, web[1]);
    await waitFor(
      () => app.script(`return [...document.querySelectorAll('.milkdown .link-preview a.link-display')].some((a) => a.textContent.includes('https://example.com/page') && a.getBoundingClientRect().width > 0)`),
      { what: 'the link preview' },
    );

    // A plain click places the caret and follows nothing.
    await click(web);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(openedByDesktop(app), []);
    assert.equal(await app.script('return !!document.activeElement?.closest?.("#editor .ProseMirror")'), true);

    await click(web, 'ctrl');
    await waitFor(() => openedByDesktop(app).includes('https://example.com/page'), { what: 'the desktop asked to open the link' });
    assert.equal(await app.script('return location.href'), 'veltrin://localhost/index.html');

    const heading = await centre(app, '#editor .ProseMirror a[href="#far-heading"]');
    await click(heading, 'ctrl');
    await waitFor(
      () =>
        app.script(`const h = document.getElementById('far-heading');
          if (!h) return false;
          const box = h.getBoundingClientRect();
          return box.top >= 0 && box.bottom <= innerHeight;`),
      { what: 'the heading scrolled into view' },
    );
    assert.equal(await app.windowTitle(), 'links.md — veltrin');
    assert.equal(readFileSync(file, 'utf8'), text);
  } finally {
    await app.quit();
  }
});

test('links to headings use GitHub\'s ids, also for a heading in a part not parsed yet and for a repeated heading', async () => {
  const filler = Array.from({ length: 3000 }, (_, i) => `Paragraph ${i} of the filler between the contents and its headings.`).join('\n\n');
  const text = `# Tool\n\n- [Usage](#usage)\n- [General Options](#general-options)\n- [Usage again](#usage-1)\n\n## Usage\n\nFirst.\n\n${filler}\n\n## General Options:\n\nThe options.\n\n${filler}\n\n## Usage\n\nSecond.\n`;
  const file = writeFixture(tempDir(), 'contents.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'contents.md — veltrin');
    await waitFor(() => centre(app, '#editor .ProseMirror a[href="#general-options"]'), { what: 'the contents' });
    assert.equal(await app.script('return !!document.getElementById("general-options")'), false, 'the heading is not parsed yet');
    for (const [id, text, after] of [['general-options', 'General Options:', 'The options.'], ['usage-1', 'Usage', 'Second.']]) {
      await click(await centre(app, `#editor .ProseMirror a[href="#${id}"]`), 'ctrl');
      await waitFor(
        () =>
          app.script(`const h = document.getElementById(arguments[0]);
            if (!h || h.textContent !== arguments[1] || h.nextElementSibling?.textContent !== arguments[2]) return false;
            const box = h.getBoundingClientRect();
            return box.top >= 0 && box.bottom <= innerHeight;`, id, text, after),
        { what: `the heading #${id} scrolled into view` },
      );
      // Back to the contents at the top, once the heading is no longer held at the top while
      // the chunks around it settle (1.5 s).
      await new Promise((resolve) => setTimeout(resolve, 1600));
      await waitFor(async () => {
        await app.script('document.querySelector("#editor").scrollTop = 0; return true;');
        await new Promise((resolve) => setTimeout(resolve, 300));
        return app.script('return document.querySelector("#editor").scrollTop === 0');
      }, { what: 'the contents at the top again' });
    }
    assert.equal(readFileSync(file, 'utf8'), text);
  } finally {
    await app.quit();
  }
});

test('Ctrl+click on a link to a sibling Markdown file opens it after the unsaved-changes question and scrolls to its heading; a missing file says so', async () => {
  const dir = tempDir();
  mkdirSync(path.join(dir, 'docs'));
  const filler = Array.from({ length: 80 }, (_, i) => `Paragraph ${i} before the colours.`).join('\n\n');
  writeFixture(dir, 'docs/options.md', `# More options\n\n${filler}\n\n## Colours\n\nThe colour options.\n`);
  const readme = `# Tool\n\nSee [the colours](docs/options.md#colours) and [the plan](plan.md).\n`;
  const file = writeFixture(dir, 'README.md', readme);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'README.md — veltrin');
    await click(await waitFor(() => centre(app, '#editor .ProseMirror a[href="plan.md"]'), { what: 'the link' }), 'ctrl');
    await waitFor(() => app.script('return document.querySelector("#toast")?.textContent.includes("plan.md does not exist")'), { what: 'the toast' });
    assert.equal(await app.windowTitle(), 'README.md — veltrin');

    // With unsaved changes the question comes first. (The pointer leaves the link first: its
    // preview, shown above it, would take the click meant for the heading.)
    await moveMouse(5, 700);
    await waitFor(() => app.script('return ![...document.querySelectorAll(".milkdown-link-preview")].some((p) => p.dataset.show === "true")'), { what: 'the link preview gone' });
    await click(await centre(app, '#editor .ProseMirror h1'));
    await run('xdotool', ['key', '--clearmodifiers', 'End', 'x']);
    await waitForWindowTitle(app, '● README.md — veltrin');
    await click(await centre(app, '#editor .ProseMirror a[href^="docs/"]'), 'ctrl');
    await chooseInModal(app, 'discard');
    await waitForWindowTitle(app, 'options.md — veltrin');
    await waitFor(
      () =>
        app.script(`const h = document.getElementById('colours');
          if (!h) return false;
          const box = h.getBoundingClientRect();
          return box.top >= 0 && box.bottom <= innerHeight;`),
      { what: 'the heading scrolled into view' },
    );
    assert.equal(readFileSync(file, 'utf8'), readme);
  } finally {
    await app.quit();
  }
});
