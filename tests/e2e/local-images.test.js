// A document's local images in the real window: addresses relative to the document's
// folder, absolute paths and file: addresses show the image; a file that is no image, given
// as one, is refused; the saved Markdown keeps every address as written. Files padded far
// past the image they start with cost only the image.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, openSync, readFileSync, writeFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { Key } from 'selenium-webdriver';
import { processTreePss } from '../../bench/memory.js';
import { launchApp, tempDir, writeFixture, waitFor, pressKeys, typeInEditor, waitForWindowTitle } from './harness.js';

const run = promisify(execFile);

// 3 by 2 pixels and 5 by 4 pixels.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAMAAAACAQMAAACnuvRZAAAAA1BMVEX/AAAZ4gk3AAAADElEQVQI12NgYGAAAAAEAAEnNCcKAAAAAElFTkSuQmCC', 'base64');
const GIF = Buffer.from('R0lGODlhBQAEAPAAAAAA/wAAACH5BAAAAAAALAAAAAAFAAQAAAIEhI+ZBQA7', 'base64');
const SVG = '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="7" height="6"><rect width="7" height="6"/></svg>\n';

// Each image of the editor once all have finished loading: its address and natural width.
function loadedImages(app, count) {
  return app.script(
    `const images = [...document.querySelectorAll('#editor img')].filter((image) => image.getAttribute('src'));
     if (images.length < arguments[0] || !images.every((image) => image.complete)) return null;
     return images.map((image) => ({ src: image.getAttribute('src'), width: image.naturalWidth }));`,
    count,
  );
}

test('relative, absolute and file: image addresses show their images; a file that is no image does not', async () => {
  const dir = tempDir();
  const elsewhere = tempDir();
  mkdirSync(path.join(dir, 'img'));
  writeFileSync(path.join(dir, 'img', 'red dot.png'), PNG);
  writeFileSync(path.join(elsewhere, 'blue.gif'), GIF);
  writeFileSync(path.join(elsewhere, 'shape.svg'), SVG);
  writeFileSync(path.join(dir, 'fake.png'), '# a Markdown file, not an image\n');
  const text = [
    '# Pictures',
    '',
    '![Red](<img/red dot.png>)',
    '',
    `![](${path.join(elsewhere, 'blue.gif')})`,
    '',
    `Inline ![a shape](file://${path.join(elsewhere, 'shape.svg')}) in a line.`,
    '',
    '![not an image](fake.png)',
    '',
  ].join('\n');
  const file = writeFixture(dir, 'pictures.md', text);
  const app = await launchApp({ args: [file] });
  try {
    const images = await waitFor(() => loadedImages(app, 4), { what: 'the four images to load or fail' });
    const widths = images.map((image) => image.width);
    assert.deepEqual(widths, [3, 5, 7, 0], JSON.stringify(images));
    assert.ok(images.every((image) => image.src.startsWith('veltrin-image://localhost/')), JSON.stringify(images));

    // An edit elsewhere and a save keep the image addresses as they were written.
    await typeInEditor(app, 'The end.');
    await waitForWindowTitle(app, '● pictures.md — veltrin');
    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => readFileSync(file, 'utf8').includes('The end.'), { what: 'the save' });
    const saved = readFileSync(file, 'utf8');
    for (const line of text.split('\n').filter((l) => l.includes('!['))) assert.ok(saved.includes(line), `${line} in:\n${saved}`);
  } finally {
    await app.quit();
  }
});

test('an untitled document shows no image for a relative address', async () => {
  const app = await launchApp();
  try {
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror")'), { what: 'the editor' });
    // Pasted Markdown is parsed by the editor as a file's text is.
    await app.script(`
      const data = new DataTransfer();
      data.setData('text/plain', '![](pic.png)');
      document.querySelector('#editor .ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`);
    const [image] = await waitFor(() => loadedImages(app, 1), { what: 'the image to fail' });
    assert.equal(image.width, 0);
    assert.equal(image.src, 'about:blank');
  } finally {
    await app.quit();
  }
});

// Thirty files of 63 MB each that start as images (a whole small PNG, or only the PNG
// signature, each padded with a sparse run of zeros): the program serves only each image's
// own bytes, and its processes together stay well under 1 GB while the document shows them.
test('a document naming thirty 63 MB files that start with PNG bytes keeps the program under 1 GB', async () => {
  const dir = tempDir();
  const lines = ['# Large images', ''];
  for (let i = 0; i < 30; i++) {
    const name = `large-${i}.png`;
    const fd = openSync(path.join(dir, name), 'w');
    writeSync(fd, i % 2 === 0 ? PNG : PNG.subarray(0, 8));
    ftruncateSync(fd, 63 * 1024 * 1024);
    closeSync(fd);
    lines.push(`![](${name})`, '');
  }
  const file = writeFixture(dir, 'large-images.md', lines.join('\n'));
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'large-images.md — veltrin');
    let peak = 0;
    const images = await waitFor(
      () => {
        peak = Math.max(peak, processTreePss(app.process.pid).total);
        return loadedImages(app, 30);
      },
      { timeout: 60000, what: 'the thirty images to load or fail' },
    );
    for (let i = 0; i < 20; i++) {
      peak = Math.max(peak, processTreePss(app.process.pid).total);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(images.map((image) => image.width), Array.from({ length: 30 }, (_, i) => (i % 2 === 0 ? 3 : 0)));
    assert.ok(peak < 1024 * 1024, `PSS of the program's processes peaked at ${Math.round(peak / 1024)} MiB`);
  } finally {
    await app.quit();
  }
});

test('an image renamed away in the sidebar no longer shows from what the engine kept of it', async () => {
  const dir = tempDir();
  writeFileSync(path.join(dir, 'pic.png'), PNG);
  const text = '# Pictures\n\n![the picture](pic.png)\n';
  const file = writeFixture(dir, 'pics.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'pics.md — veltrin');
    const [shown] = await waitFor(() => loadedImages(app, 1), { what: 'the picture loaded' });
    assert.equal(shown.width, 3);
    const [x, y] = await waitFor(
      () =>
        app.script(`const span = [...document.querySelectorAll('#sidebar span')].find((s) => s.textContent === 'pic.png');
          if (!span) return null;
          const r = span.getBoundingClientRect();
          return [Math.round(r.left + 10), Math.round(r.top + r.height / 2)];`),
      { what: 'the picture in the sidebar' },
    );
    await run('xdotool', ['mousemove', String(x), String(y), 'click', '3']);
    await waitFor(() => app.script('return !!document.querySelector(".context-menu")'), { what: 'the context menu' });
    await app.script("[...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === 'Rename\\u2026').click(); return true;");
    await waitFor(() => app.script('return document.activeElement?.className === "modal-input"'), { what: 'the rename prompt' });
    await run('xdotool', ['type', '--delay', '5', 'moved.png']);
    await run('xdotool', ['key', 'Return']);
    await waitFor(
      async () => {
        const images = await loadedImages(app, 1);
        return images?.[0].width === 0;
      },
      { what: 'the renamed picture no longer shown' },
    );
    assert.equal(readFileSync(file, 'utf8'), text);
  } finally {
    await app.quit();
  }
});
