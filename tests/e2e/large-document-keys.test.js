// Moving through a 1.2 MB book (real Markdown from ../shared/corpus, put together at test
// time) in the real window with real keys: Ctrl+End and Ctrl+Home reach its end and its
// start after typing at the end, PageUp goes up a screen at a time and reaches the top, the
// scroll bar dragged to its top shows the start, and a heading chosen in the outline is put
// at the top of the view.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { installedMarkdownFiles } from '../page/installed-markdown.js';
import { SCROLLER_HELPER, launchApp, moveMouse, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const corpus = path.resolve(import.meta.dirname, '../../../shared/corpus');

// The real documents a book is made of: ../shared/corpus beside the project, or, when a
// clone has none beside it, the installed packages' READMEs and change logs.
function realDocuments() {
  if (existsSync(corpus)) {
    return readdirSync(corpus)
      .filter((n) => n.endsWith('.md') && n !== 'SOURCES.md')
      .sort()
      .map((name) => path.join(corpus, name));
  }
  return installedMarkdownFiles();
}

// Chapters of real documents up to 1.2 MB, then three appendices of short paragraphs.
function book() {
  const chapters = [];
  let length = 0;
  for (const file of realDocuments()) {
    if (length >= 1.2e6) break;
    const name = path.basename(file);
    const text = readFileSync(file, 'utf8').trimEnd();
    chapters.push(`# Chapter ${chapters.length + 1}: ${name}\n\n${text}\n\n`);
    length += text.length;
  }
  for (const letter of ['A', 'B', 'C']) {
    const paragraphs = Array.from({ length: 30 }, (_, i) => `Appendix ${letter}, paragraph ${i + 1}, with words enough to fill a line of the view.`);
    chapters.push(`# Appendix ${letter}\n\n${paragraphs.join('\n\n')}\n\n`);
  }
  return chapters.join('');
}

// The editor's scrolling, the block that holds the caret and whether the editor has the
// keyboard.
const STATE = `
  const s = window.__scroller();
  const node = getSelection().anchorNode;
  const block = (node?.nodeType === 1 ? node : node?.parentElement)?.closest('#editor .ProseMirror > *');
  return {
    top: Math.round(s.scrollTop),
    end: Math.round(s.scrollHeight - s.clientHeight),
    caret: block?.textContent.slice(0, 60) ?? null,
    last: Boolean(block) && block === document.querySelector('#editor .ProseMirror').lastElementChild,
    focused: document.activeElement?.classList.contains('ProseMirror') ?? false,
  };`;

async function key(name, times = 1) {
  for (let i = 0; i < times; i++) {
    await run('xdotool', ['key', name]);
    await sleep(150);
  }
}

async function openBook() {
  const text = book();
  assert.ok(text.length > 1.2e6, `the book has ${text.length} characters`);
  const file = writeFixture(tempDir(), 'book.md', text);
  const app = await launchApp({ args: [file] });
  await waitForWindowTitle(app, 'book.md — veltrin');
  await app.script(`${SCROLLER_HELPER} return true;`);
  const heading = await waitFor(
    () => app.script(`const h = document.querySelector('#editor .ProseMirror h1');
      if (!h) return null;
      const r = h.getBoundingClientRect();
      return [r.left + 5, r.top + r.height / 2];`),
    { what: 'the first heading' },
  );
  await run('xdotool', ['windowfocus', '--sync', await app.windowId()]);
  await moveMouse(...heading);
  await run('xdotool', ['click', '1']);
  await waitFor(() => app.script('return document.activeElement?.classList.contains("ProseMirror")'), { what: 'the editor focused' });
  return app;
}

const state = (app) => app.script(STATE);

test('in a 1.2 MB book, Ctrl+End, typing, Ctrl+Home, PageUp and PageDown and the scroll bar reach every part', async () => {
  const app = await openBook();
  try {
    await key('ctrl+End');
    await waitFor(async () => {
      const now = await state(app);
      return now.top >= now.end - 2 && now.last;
    }, { what: 'the end in view with the caret in its last block' });
    await run('xdotool', ['type', '--delay', '40', ' Typed at the end.']);
    await waitForWindowTitle(app, '● book.md — veltrin');

    await key('ctrl+Home');
    await waitFor(async () => {
      const now = await state(app);
      return now.top === 0 && now.caret?.startsWith('Chapter 1:') && now.focused;
    }, { what: 'the start in view with the caret in it' });
    await sleep(1000);
    assert.equal((await state(app)).top, 0, 'the view stays at the start');

    // A screen at a time down, and up again to the top, the caret on screen each time.
    const tops = [];
    for (let i = 0; i < 6; i++) {
      await key('Next');
      tops.push((await state(app)).top);
    }
    for (let i = 1; i < tops.length; i++) assert.ok(tops[i] > tops[i - 1] + 300, `PageDown moves down a screen each time: ${tops}`);
    await key('Prior', 8);
    await waitFor(async () => {
      const now = await state(app);
      return now.top === 0 && now.caret?.startsWith('Chapter 1:');
    }, { what: 'PageUp back at the start' });

    // PageUp from the end goes up a screen each time, never back to where the caret was.
    await key('ctrl+End');
    await waitFor(async () => (await state(app)).caret?.includes('Typed at the end.'), { what: 'the caret at the end' });
    const ups = [(await state(app)).top];
    for (let i = 0; i < 5; i++) {
      await key('Prior');
      ups.push((await state(app)).top);
    }
    await sleep(500);
    ups.push((await state(app)).top);
    for (let i = 1; i < ups.length - 1; i++) assert.ok(ups[i] < ups[i - 1] - 300, `PageUp moves up a screen each time: ${ups}`);
    assert.ok(ups[ups.length - 1] <= ups[ups.length - 2] + 2, `the view stays where PageUp put it: ${ups}`);
    assert.equal((await state(app)).focused, true, 'the editor keeps the keyboard');

    // The scroll bar's thumb, dragged from the end to above the top of its track.
    await key('ctrl+End');
    await sleep(1000);
    const bar = await app.script(`const r = window.__scroller().getBoundingClientRect(); return { x: r.right - 5, top: r.top, bottom: r.bottom };`);
    await moveMouse(bar.x, bar.bottom - 4);
    await run('xdotool', ['mousedown', '1']);
    for (let y = bar.bottom - 4; y > bar.top - 60; y -= 40) {
      await moveMouse(bar.x, y);
      await sleep(30);
    }
    await sleep(300);
    await run('xdotool', ['mouseup', '1']);
    await sleep(1500);
    assert.equal((await state(app)).top, 0, 'the scroll bar reaches the start');
    assert.equal(await app.script('return document.querySelector("#editor .ProseMirror h1")?.textContent'), `Chapter 1: ${path.basename(realDocuments()[0])}`);
  } finally {
    await app.quit();
  }
});

test('in a 1.2 MB book, a heading chosen in the outline is put at the top of the view', async () => {
  const app = await openBook();
  try {
    await app.driver.findElement({ css: '.sidebar-tab-outline' }).click();
    await waitFor(() => app.script('return document.querySelectorAll(".outline-item").length > 10'), { what: 'the outline' });
    await app.script("const sidebar = document.getElementById('sidebar'); sidebar.scrollTop = sidebar.scrollHeight; return true;");
    const item = await waitFor(
      () => app.script(`const item = [...document.querySelectorAll('.outline-item')].find((i) => i.textContent === 'Appendix C');
        if (!item) return null;
        const r = item.getBoundingClientRect();
        return [r.left + 10, r.top + r.height / 2];`),
      { what: 'Appendix C in the outline' },
    );
    await moveMouse(...item);
    await run('xdotool', ['click', '1']);
    const headingTop = `const h = [...document.querySelectorAll('#editor .ProseMirror h1')].find((h) => h.textContent === 'Appendix C');
      return h ? Math.round(h.getBoundingClientRect().top - window.__scroller().getBoundingClientRect().top) : null;`;
    await waitFor(async () => (await app.script(headingTop)) === 0, { what: 'Appendix C at the top of the view' });
    // It stays there while the chunks around it are parsed in.
    for (let i = 0; i < 6; i++) {
      await sleep(250);
      assert.equal(await app.script(headingTop), 0);
    }
    assert.equal(await app.script('return document.querySelector(".outline-current")?.textContent'), 'Appendix C');
  } finally {
    await app.quit();
  }
});
