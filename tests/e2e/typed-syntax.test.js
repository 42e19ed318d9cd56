// Typed Markdown and keys that make what they say, in the real window with real keys: typed
// image syntax shows the image, a typed HTML block line becomes a block of HTML, and Ctrl+K
// links the selection to the address in the clipboard or asks for one.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchApp, moveMouse, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const key = (...names) => run('xdotool', ['key', '--clearmodifiers', ...names]);
const type = (text) => run('xdotool', ['type', '--delay', '20', text]);

async function clickEnd(app, selector) {
  const [x, y] = await waitFor(
    () =>
      app.script(
        `const element = document.querySelector(arguments[0]);
         if (!element) return null;
         const box = element.getBoundingClientRect();
         return [box.left + 5, box.top + box.height / 2];`,
        selector,
      ),
    { what: selector },
  );
  await moveMouse(x, y);
  await run('xdotool', ['click', '1']);
  await key('End');
}

// Selects `text` in the editor's text as the user would with the mouse (the DOM selection).
function selectInEditor(app, text) {
  return app.script(
    `const walker = document.createTreeWalker(document.querySelector('#editor .ProseMirror'), NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const at = node.data.indexOf(arguments[0]);
       if (at < 0) continue;
       const range = document.createRange();
       range.setStart(node, at);
       range.setEnd(node, at + arguments[0].length);
       getSelection().removeAllRanges();
       getSelection().addRange(range);
       return true;
     }
     return false;`,
    text,
  );
}

async function saved(app, file, marker) {
  await key('ctrl+s');
  await waitFor(() => readFileSync(file, 'utf8').includes(marker), { what: `the save with ${marker}` });
  return readFileSync(file, 'utf8');
}

test('typed image syntax shows the image; a typed HTML block line becomes a block of HTML', async () => {
  const dir = tempDir();
  copyFileSync(path.join(root, 'desktop/com.orvanta.veltrin.svg'), path.join(dir, 'pic.svg'));
  const file = writeFixture(dir, 'typed.md', '# Typed\n\nFirst line.\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'typed.md — veltrin');
    await clickEnd(app, '#editor .ProseMirror p');
    await type(' ![the icon](pic.svg)');
    await waitFor(() => app.script('const img = document.querySelector("#editor .ProseMirror img"); return !!img && img.complete && img.naturalWidth > 0'), {
      what: 'the image shown',
    });
    assert.equal(await app.script('return document.querySelector("#editor .ProseMirror p").textContent.includes("!")'), false);

    await key('Return');
    await type('<details>');
    await key('Return');
    await type('After.');
    await waitFor(() => app.script('return !!document.querySelector("#editor .raw-html-block")'), { what: 'the HTML block' });
    const text = await saved(app, file, 'After.');
    assert.equal(text, '# Typed\n\nFirst line. ![the icon](pic.svg)\n\n<details>\n\nAfter.\n');
  } finally {
    await app.quit();
  }
});

test('Ctrl+K links the selection to the web address in the clipboard, or asks for the address', async () => {
  const file = writeFixture(tempDir(), 'links.md', '# Links\n\nThe address https://example.com/docs here.\n\nSee the docs and the guide.\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'links.md — veltrin');
    await clickEnd(app, '#editor .ProseMirror h1');
    assert.ok(await selectInEditor(app, 'https://example.com/docs'));
    await key('ctrl+c');
    assert.ok(await selectInEditor(app, 'the docs'));
    await key('ctrl+k');
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror a[href=\'https://example.com/docs\']")'), { what: 'the link' });
    let text = await saved(app, file, '[the docs]');
    assert.equal(text, '# Links\n\nThe address https://example.com/docs here.\n\nSee [the docs](https://example.com/docs) and the guide.\n');

    // With words in the clipboard, the link field asks for the address.
    assert.ok(await selectInEditor(app, 'The address'));
    await key('ctrl+c');
    assert.ok(await selectInEditor(app, 'the guide'));
    await key('ctrl+k');
    await waitFor(() => app.script('const input = document.querySelector(".milkdown-link-edit input"); return !!input && input.getBoundingClientRect().width > 0 && document.activeElement === input'), {
      what: 'the link field',
    });
    await type('https://example.com/guide');
    await key('Return');
    text = await saved(app, file, '[the guide]');
    assert.equal(text, '# Links\n\nThe address https://example.com/docs here.\n\nSee [the docs](https://example.com/docs) and [the guide](https://example.com/guide).\n');
  } finally {
    await app.quit();
  }
});
