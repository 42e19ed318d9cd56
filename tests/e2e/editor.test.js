// The editor in the real window: the dirty mark of the first keystroke, rich content
// (table, task list, highlighted code, math) rendered with all its lazily loaded assets,
// and an unedited file that saves back byte for byte.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, utimesSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import {
  launchApp,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  typeInEditor,
  pressKeys,
  runBinary,
  moveMouse,
  dragWithMouse,
  waitForWindowTitle,
  holdsFor,
} from './harness.js';


test('the first keystroke in an empty window marks the untitled document as changed in the title', async () => {
  const app = await launchApp();
  try {
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror")'), { what: 'the editor' });
    assert.doesNotMatch(await app.windowTitle(), /●/);

    await typeInEditor(app, 'a');
    await waitForWindowTitle(app, '● Untitled — veltrin');
    assert.equal(await app.title(), '● Untitled — veltrin');
    assert.equal((await editorText(app)).trim(), 'a');
  } finally {
    await app.quit();
  }
});

// True once the editor shows a table, both task-list check boxes, a code block whose
// `keyword` is a highlighted token (its language mode was loaded) and typeset math.
function richDocumentShown(app, { heading, keyword, formulas }) {
  return app.script(
    `const [heading, keyword, formulas] = arguments;
     const editor = document.querySelector('#editor .ProseMirror');
     if (editor?.querySelector('h1')?.textContent !== heading) return false;
     const tokens = [...editor.querySelectorAll('.cm-editor .cm-line span[class]')].map((span) => span.textContent);
     return !!editor.querySelector('table td')
       && !!editor.querySelector('.label.checked') && !!editor.querySelector('.label.unchecked')
       && tokens.includes(keyword)
       && editor.querySelectorAll('.katex').length >= formulas;`,
    heading,
    keyword,
    formulas,
  );
}

// The state of the KaTeX font faces once every pending font load has settled.
function katexFonts(app) {
  return app.script(`
    return document.fonts.ready.then((fonts) => [...fonts]
      .filter((face) => face.family.replace(/"/g, '').startsWith('KaTeX_'))
      .map((face) => ({ family: face.family.replace(/"/g, ''), status: face.status })));`);
}

const fontsLoaded = (families) => async (app) => {
  const faces = await katexFonts(app);
  return families.every((family) => faces.some((face) => face.family === family && face.status === 'loaded'));
};

// Records, inside the page, console errors, uncaught errors and rejections, and failed
// loads of elements and font faces, from now on.
function watchPageErrors(app) {
  return app.script(`
    const seen = (window.__pageErrors = []);
    const original = console.error;
    console.error = (...args) => {
      seen.push('console.error: ' + args.map(String).join(' '));
      original.apply(console, args);
    };
    addEventListener('error', (event) => {
      const target = event.target;
      seen.push(target === window ? 'uncaught: ' + event.message : 'failed load: ' + (target.src || target.href || target.localName));
    }, true);
    addEventListener('unhandledrejection', (event) => seen.push('unhandled rejection: ' + String(event.reason)));
    document.fonts.addEventListener('loadingerror', (event) => {
      seen.push('failed font: ' + event.fontfaces.map((face) => face.family).join(', '));
    });
    return true;`);
}

test('a document with a table, a task list, highlighted code and math renders with its lazily loaded modes and fonts, without page errors', async () => {
  const dir = tempDir();
  const first = writeFixture(
    dir,
    'rich.md',
    [
      '# Rich',
      '',
      '| Fruit | Count |',
      '| ----- | ----: |',
      '| apple | 3 |',
      '',
      '- [ ] open task',
      '- [x] done task',
      '',
      '```python',
      'def greet(name):',
      '    return f"hi {name}"  # a comment',
      '```',
      '',
      '$$',
      'E = mc^2',
      '$$',
      '',
      'Inline $x^2$ math.',
      '',
    ].join('\n'),
  );
  // Another language and symbols from other KaTeX fonts, so that a language mode and
  // font faces are fetched while the page is watched.
  const second = writeFixture(
    dir,
    'other.md',
    [
      '# Other',
      '',
      '| Key | Value |',
      '| --- | ----- |',
      '| a | 1 |',
      '',
      '- [x] checked',
      '- [ ] unchecked',
      '',
      '```rust',
      'fn main() { let x = 1; }',
      '```',
      '',
      '$$',
      '\\mathbb{R} \\to \\mathcal{L}',
      '$$',
      '',
      'Inline $\\mathfrak{g}$ math.',
      '',
    ].join('\n'),
  );

  const app = await launchApp({ args: [first] });
  try {
    await waitFor(() => richDocumentShown(app, { heading: 'Rich', keyword: 'def', formulas: 2 }), {
      what: 'the table, task list, highlighted Python and math of the file named at start',
    });
    await waitFor(() => fontsLoaded(['KaTeX_Main', 'KaTeX_Math'])(app), { what: 'the KaTeX fonts to load' });
    await app.screenshot('editor-rich-document');

    await watchPageErrors(app);
    const handOver = await runBinary([second], { env: app.env });
    assert.equal(handOver.code, 0, handOver.output);
    await waitFor(() => richDocumentShown(app, { heading: 'Other', keyword: 'fn', formulas: 2 }), {
      what: 'the table, task list, highlighted Rust and math of the second file',
    });
    await waitFor(() => fontsLoaded(['KaTeX_Main', 'KaTeX_Math', 'KaTeX_AMS', 'KaTeX_Caligraphic', 'KaTeX_Fraktur'])(app), {
      what: 'the KaTeX fonts of the second file to load',
    });

    const failedFaces = (await katexFonts(app)).filter((face) => face.status === 'error');
    assert.deepEqual(failedFaces, []);
    assert.deepEqual(await app.script('return window.__pageErrors'), []);
  } finally {
    await app.quit();
  }
});

// Front matter, "*" bullets, an ordered list and an image with alt text alone on its
// line, written the way the editor writes them back.
const AS_THE_EDITOR_WRITES = `---
title: "Trip notes: day 1"
tags: [travel, draft]
---

# Day one

We left *early* and reached the coast by **noon**.

![A lighthouse at dusk](images/lighthouse.jpg)

1. Pack the bags
2. Check the tides

* bread
* cheese
`;

test('an unedited file in the editor\'s own form stays clean and saves back byte for byte', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'trip.md', AS_THE_EDITOR_WRITES);
  // An old modification time, so the save shows however coarse the clock of the file system.
  const old = new Date('2001-01-01T00:00:00Z');
  utimesSync(file, old, old);

  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('Check the tides'), { what: 'the file in the editor' });
    await waitForWindowTitle(app, 'trip.md — veltrin');
    // Well past the editor's 200 ms change report: no report may count as a change.
    await holdsFor(async () => (await app.windowTitle()) === 'trip.md — veltrin', 1000, 'the clean title');

    await pressKeys(app, [Key.CONTROL], 's');
    await waitFor(() => statSync(file).mtimeMs !== old.getTime(), { what: 'the save on disk' });
    assert.equal(readFileSync(file, 'utf8'), AS_THE_EDITOR_WRITES);
    assert.equal(await app.windowTitle(), 'trip.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('typing "/" on a new line opens the slash menu, which Escape closes; a selected word shows the toolbar', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'menu.md', 'first paragraph\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('first paragraph'), { what: 'the document' });
    await typeInEditor(app, Key.ENTER + '/');
    const shownMenu = () =>
      app.script(`const menu = document.querySelector('.milkdown-slash-menu[data-show="true"]');
        return menu ? menu.innerText : null;`);
    const items = await waitFor(shownMenu, { what: 'the slash menu' });
    assert.match(items, /Heading 1/);
    await pressKeys(app, [], Key.ESCAPE);
    await waitFor(async () => (await shownMenu()) === null, { what: 'the slash menu to close' });

    // A word selected with the mouse brings up the selection toolbar.
    const paragraph = await app.driver.findElement({ css: '#editor .ProseMirror p' });
    await app.driver.actions({ async: true }).doubleClick(paragraph).perform();
    await waitFor(() => app.script('return !!document.querySelector(\'.milkdown-toolbar[data-show="true"]\')'), {
      what: 'the selection toolbar',
    });
  } finally {
    await app.quit();
  }
});

test('dragging a paragraph by its block handle moves it: drags inside the page still work', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'order.md', 'first paragraph\n\nsecond paragraph\n\nthird paragraph\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('third paragraph'), { what: 'the document' });
    const paragraph = (index) =>
      app.script(
        `const r = document.querySelectorAll('#editor .ProseMirror p')[arguments[0]].getBoundingClientRect();
         return [r.left, r.top, r.bottom, r.height];`,
        index,
      );
    // The window sits at the display's origin, so page and display coordinates agree.
    const [left, top, , height] = await paragraph(0);
    await moveMouse(left + 20, top + height / 2);
    const handle = await waitFor(
      () =>
        app.script(`const handle = document.querySelector('.milkdown-block-handle[data-show="true"]');
          if (!handle) return null;
          const items = handle.querySelectorAll('.operation-item');
          const r = items[items.length - 1].getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2];`),
      { what: 'the block handle' },
    );
    const [targetLeft, , targetBottom] = await paragraph(2);
    await dragWithMouse(handle, [targetLeft + 40, targetBottom - 2]);
    await waitFor(async () => (await editorText(app)).trim().startsWith('second paragraph'), {
      what: 'the paragraph to move',
    });
    assert.deepEqual((await editorText(app)).trim().split('\n'), [
      'second paragraph',
      'third paragraph',
      'first paragraph',
    ]);
  } finally {
    await app.quit();
  }
});
