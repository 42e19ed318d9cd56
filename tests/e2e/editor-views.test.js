// The editor's cheap node views in the real window: lists, task boxes, headings and
// inline math look exactly as with the editor's own views (same boxes at the same
// places), a formula far down is typeset once it is scrolled to, a press on a task box
// toggles it and marks the document changed, and a new item of an ordered list gets the
// next number.

import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { launchApp, tempDir, writeFixture, waitFor, waitForWindowTitle } from './harness.js';

const filler = Array.from(
  { length: 120 },
  (_, i) => `Paragraph ${i + 1} of the filler that pushes the last formula far below the first screen.`,
).join('\n\n');

const DOCUMENT = `# Views

## Setup

Inline $a^2 + b^2 = c^2$ math near the top.

## Setup

- bullet one
- bullet **two**
  - nested bullet

3. third
4. fourth

- [ ] open task
- [x] done task

${filler}

Far formula $\\sum_{i=1}^{n} i$ at the end.
`;

// The editor's layout: each heading, list item, label and the first formula as
// "tag.class x,y,w,h" relative to the editor, in document order.
function layout(app) {
  return app.script(`
    const pm = document.querySelector('#editor .ProseMirror');
    const base = pm.getBoundingClientRect();
    const box = (el) => {
      const b = el.getBoundingClientRect();
      return [b.x - base.x, b.y - base.y, b.width, b.height].map(Math.round).join(',');
    };
    const parts = [...pm.querySelectorAll('h1, h2, .milkdown-list-item-block, .label, .label svg')];
    parts.push(pm.querySelector('span[data-type="math_inline"]'));
    return parts.map((el) => el.localName + '.' + (el.getAttribute('class') || '') + ' ' + box(el));`);
}

// The list items' markup, without the framework's marker on its app roots.
function listMarkup(app) {
  return app.script(`
    return [...document.querySelectorAll('#editor .ProseMirror > ul, #editor .ProseMirror > ol')].map((list) => {
      const copy = list.cloneNode(true);
      copy.querySelectorAll('[data-v-app]').forEach((el) => el.removeAttribute('data-v-app'));
      return copy.outerHTML;
    });`);
}

// The number of pixels in which two screenshots differ (ImageMagick's absolute error).
function pixelsDiffering(a, b) {
  const result = spawnSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8' });
  return Number(result.stderr.trim().split(/\s/)[0]);
}

// Opens `file` again through the page's dispatcher and waits for the new editor with
// its first formula typeset.
async function reopen(app, file, { fastViews }) {
  await app.script(
    `window.veltrinFastViews = arguments[1];
     document.querySelector('#editor .ProseMirror').dataset.replaced = 'yes';
     window.__veltrinDispatch('open-path', arguments[0]);
     return true;`,
    file,
    fastViews,
  );
  await waitFor(() => firstScreenShown(app, { replaced: true }), { timeout: 60000, what: 'the document opened again' });
  // An opened document has the caret at its start; the first one, at start-up, has none
  // until the user types or clicks. The screenshots compare the views, not the caret.
  await app.script('document.activeElement?.blur(); return true;');
}

// Waits until no font face is loading, so that a screenshot shows every glyph, and until
// the toolbar's word count has counted the whole document (it counts unparsed chunks in
// idle time, and shows "…" until then) and stays.
async function fontsSettled(app) {
  // Two frames first: a face starts loading only once a laid-out glyph needs it.
  const script = `return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))
    .then(() => document.fonts.ready)
    .then(() => document.fonts.status === "loaded")`;
  await waitFor(() => app.script(script), {
    what: 'the fonts to load',
  });
  // Counted, and still the same a moment later: right after the document is opened again the
  // toolbar may still show the count of the one before, until the new count begins.
  const counted = () => app.script('const count = document.getElementById("word-count"); return count ? (count.textContent !== "" && !count.textContent.includes("…") ? count.textContent : null) : "";');
  await waitFor(
    async () => {
      const first = await counted();
      if (first === null) return false;
      await new Promise((r) => setTimeout(r, 500));
      return (await counted()) === first;
    },
    { what: 'the word count' },
  );
}

function firstScreenShown(app, { replaced = false } = {}) {
  return app.script(
    `const pm = document.querySelector('#editor .ProseMirror');
     if (!pm || (arguments[0] && pm.dataset.replaced)) return false;
     // The sidebar lists the document's folder after it opened; a screenshot waits for it.
     if (!document.querySelector('#sidebar .tree-file')) return false;
     return pm.querySelector('h1')?.textContent === 'Views'
       && !!pm.querySelector('span[data-type="math_inline"] .katex')
       && pm.querySelectorAll('.label').length === 7;`,
    replaced,
  );
}

test('lists, task boxes, headings and inline math look the same as with the editor\'s own views', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'views.md', DOCUMENT);
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(() => firstScreenShown(app), { timeout: 60000, what: 'the document with its first formula typeset' });
    await fontsSettled(app);
    const fastShot = await app.screenshot('editor-views-fast');
    const fast = { layout: await layout(app), lists: await listMarkup(app) };
    const ids = await app.script('return [...document.querySelectorAll("#editor h1, #editor h2")].map((h) => h.id)');
    assert.deepEqual(ids, ['views', 'setup', 'setup-1']);
    const labels = await app.script('return [...document.querySelectorAll("#editor .label")].map((l) => l.className + " " + l.textContent.trim())');
    assert.deepEqual(labels.slice(3, 5), ['milkdown-icon label ordered 3.', 'milkdown-icon label ordered 4.']);

    // The far formula is not typeset until it is scrolled to (it is still source text in a
    // chunk not yet parsed, or a formula showing its source), then it shows its typeset form.
    const farFormula = 'document.querySelectorAll("#editor span[data-type=math_inline]")[1]';
    assert.equal(await app.script(`return !!${farFormula}?.querySelector('.katex')`), false);
    await app.script('const pane = document.getElementById("editor"); pane.scrollTop = pane.scrollHeight; return true;');
    await waitFor(
      () =>
        app.script(
          `document.getElementById("editor").scrollTop = document.getElementById("editor").scrollHeight;
           return !!${farFormula}?.querySelector('.katex')`,
        ),
      { what: 'the far formula typeset' },
    );
    await fontsSettled(app);
    await app.screenshot('editor-views-fast-end');
    await app.script('document.getElementById("editor").scrollTop = 0; return true;');

    await reopen(app, file, { fastViews: false });
    await fontsSettled(app);
    const ownShot = await app.screenshot('editor-views-own');
    const own = { layout: await layout(app), lists: await listMarkup(app) };

    assert.equal(fast.layout.length, 23);
    assert.deepEqual(fast.layout, own.layout);
    assert.deepEqual(fast.lists, own.lists);
    // The same pixels, up to a blinking caret.
    assert.ok(pixelsDiffering(fastShot, ownShot) <= 50, 'the two screenshots differ');
  } finally {
    await app.quit();
  }
});

test('a press on a task box toggles it and marks the document changed; Enter in an ordered list numbers the new item', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'tasks.md', DOCUMENT);
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(() => firstScreenShown(app), { timeout: 60000, what: 'the document' });
    await waitForWindowTitle(app, 'tasks.md — veltrin');

    const box = await app.driver.findElement({ css: '#editor .label.unchecked' });
    await box.click();
    await waitFor(() => app.script('return document.querySelectorAll("#editor .label.checked").length === 2'), {
      what: 'the open task checked',
    });
    await waitForWindowTitle(app, '● tasks.md — veltrin');

    const fourth = await app.driver.findElement({ xpath: '//div[@id="editor"]//p[text()="fourth"]' });
    await fourth.click();
    await app.driver.actions({ async: true }).sendKeys(Key.END, Key.ENTER, 'fifth').perform();
    await waitFor(
      () => app.script(`
        const item = [...document.querySelectorAll('#editor .milkdown-list-item-block')]
          .find((block) => block.querySelector('.content-dom').textContent === 'fifth');
        return item ? item.querySelector('.label').className + ' ' + item.querySelector('.label').textContent : null;`),
      { what: 'a fifth item' },
    ).then((label) => assert.equal(label, 'milkdown-icon label ordered 5.'));
    await app.screenshot('editor-views-edited');
  } finally {
    await app.quit();
  }
});
