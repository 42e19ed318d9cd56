// A 1 MiB document in the real window: it opens with most of it unparsed, saves back byte
// for byte, takes keystrokes in the middle and at the end, survives a scroll through the
// whole text with a bounded page, undoes across the chunks parsed in meanwhile, and never
// lets a placeholder reach the file or the clipboard. A long outline (one bullet list, or one
// numbered list) opens in parts as well. A 50 MB document saves after one edit and is marked clean.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, utimesSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { generateMarkdown, generateOutline, lastParagraph } from '../../bench/fixtures.js';
import {
  SCROLLER_HELPER,
  launchApp,
  moveMouse,
  pressKeys,
  tempDir,
  waitFor,
  waitForWindowTitle,
  writeFixture,
} from './harness.js';

const run = promisify(execFile);

// Page helpers, installed once: the editor's scrolling element, and the first parsed
// paragraph shown in the viewport.
const HELPERS = `
  ${SCROLLER_HELPER}
  window.__visibleParagraph = (text) => {
    const editor = document.querySelector('#editor .ProseMirror');
    const height = window.innerHeight;
    for (const p of editor.querySelectorAll(':scope > p')) {
      const rect = p.getBoundingClientRect();
      if (rect.top > 80 && rect.bottom < height - 40 && p.textContent.length > 20 && (!text || p.textContent.includes(text))) return p;
    }
    return null;
  };
  window.__caretAtEnd = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;
  };
  return true;`;

async function saveAndRead(app, file, since) {
  const before = statSync(file).mtimeMs;
  await pressKeys(app, [Key.CONTROL], 's');
  await waitFor(() => statSync(file).mtimeMs !== before && statSync(file).mtimeMs !== since, { timeout: 60000, what: 'the save on disk' });
  return readFileSync(file, 'utf8');
}

// Places the caret at the end of `element` (a WebElement of a paragraph) and types.
async function typeAtEndOf(app, element, text) {
  await element.click();
  await app.script('return window.__caretAtEnd(arguments[0]);', element);
  const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
  await surface.sendKeys(text);
}

function differingLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  assert.equal(b.length, a.length, 'the number of lines');
  return a.flatMap((line, i) => (line === b[i] ? [] : [[line, b[i]]]));
}

test('a 1 MiB document: byte-for-byte save, typing in the middle and at the end, scrolling through, undo', async () => {
  const bytes = 1024 * 1024;
  const text = generateMarkdown(bytes);
  const dir = tempDir();
  const file = writeFixture(dir, 'large.md', text);
  const old = new Date('2001-01-01T00:00:00Z');
  utimesSync(file, old, old);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'large.md — veltrin');
    await app.script(HELPERS);
    // Chunks not parsed yet, counted through the placeholders that stand for them.
    const unparsedChunks = `return [...document.querySelectorAll("#editor .md-chunk")].reduce((sum, e) => sum + Number(e.dataset.count), 0)`;
    const placeholders = await waitFor(() => app.script(unparsedChunks), { what: 'placeholders' });
    assert.ok(placeholders > 50, `${placeholders} chunks in placeholders`);
    // Find-in-page sees the words of unparsed text.
    assert.equal(await app.script('return document.querySelector("#editor .ProseMirror").textContent.includes(arguments[0])', lastParagraph(bytes)), true);

    assert.equal(await saveAndRead(app, file, old.getTime()), text);

    // The middle.
    await app.script('const s = window.__scroller(); s.scrollTop = s.scrollHeight / 2; return true;');
    const middle = await waitFor(() => app.script('return window.__visibleParagraph()'), { timeout: 30000, what: 'a parsed paragraph in the middle' });
    await typeAtEndOf(app, middle, ' MID');
    await waitForWindowTitle(app, '● large.md — veltrin');

    // The end, right after a jump.
    const last = lastParagraph(bytes).slice(0, 30);
    await app.script('const s = window.__scroller(); s.scrollTop = s.scrollHeight; return true;');
    const end = await waitFor(
      () => app.script('const s = window.__scroller(); s.scrollTop = s.scrollHeight; return window.__visibleParagraph(arguments[0]);', last),
      { timeout: 30000, what: 'the last paragraph parsed' },
    );
    await typeAtEndOf(app, end, ' END');

    const edited = await saveAndRead(app, file, old.getTime());
    const changes = differingLines(text, edited);
    assert.equal(changes.length, 2, JSON.stringify(changes).slice(0, 500));
    assert.equal(changes[0][1], `${changes[0][0]} MID`);
    assert.equal(changes[1][1], `${changes[1][0]} END`);
    assert.doesNotMatch(edited, /md-chunk/);

    // Scroll through the whole document, one step of 800 px a frame.
    await app.script('window.__scroller().scrollTop = 0; return true;');
    let peak = 0;
    for (let steps = 0; steps < 2000; steps++) {
      const step = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const s = window.__scroller();
        s.scrollTop += 800;
        requestAnimationFrame(() => done({
          end: s.scrollTop + s.clientHeight >= s.scrollHeight - 2,
          elements: document.querySelectorAll('#editor *').length,
        }));`);
      peak = Math.max(peak, step.elements);
      if (step.end) break;
    }
    const scrolled = { peak };
    await new Promise((r) => setTimeout(r, 1500));
    const after = { elements: await app.script('return document.querySelectorAll("#editor *").length'), placeholders: await app.script(unparsedChunks) };
    // Far chunks were put back: the page holds a fraction of the whole document's 200 k elements.
    assert.ok(after.elements < 60000, `${after.elements} elements after the scroll (peak ${scrolled.peak})`);
    assert.ok(after.placeholders > 20, `${after.placeholders} chunks in placeholders after the scroll`);
    // The DOM of the chunks put back carries a weight the page's collector counts.
    const weighings = await app.script("return performance.getEntriesByName('veltrin-chunk-weigh').length");
    assert.ok(weighings > 0, 'chunks put back were weighed for the collector');

    // Undo both edits, across every swap made since.
    await app.script('const s = window.__scroller(); s.scrollTop = s.scrollHeight; return true;');
    const endAgain = await waitFor(() => app.script('return window.__visibleParagraph(arguments[0]);', last), { timeout: 30000, what: 'the end again' });
    await endAgain.click();
    for (let i = 0; i < 2; i++) await pressKeys(app, [Key.CONTROL], 'z');
    assert.equal(await saveAndRead(app, file, old.getTime()), text);
  } finally {
    await app.quit();
  }
});

test('select-all and copy across placeholders give Markdown text and HTML without placeholders', async () => {
  const bytes = 100 * 1024;
  const text = generateMarkdown(bytes);
  const file = writeFixture(tempDir(), 'copy.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'copy.md — veltrin');
    await waitFor(() => app.script('return [...document.querySelectorAll("#editor .md-chunk")].reduce((sum, e) => sum + Number(e.dataset.count), 0) > 3'), {
      what: 'placeholders',
    });
    await app.script(`
      window.__copied = null;
      document.addEventListener('copy', (event) => {
        setTimeout(() => {}, 0);
        window.__copied = { html: event.clipboardData.getData('text/html'), text: event.clipboardData.getData('text/plain') };
      });
      return true;`);
    const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
    await surface.click();
    await pressKeys(app, [Key.CONTROL], 'a');
    await pressKeys(app, [Key.CONTROL], 'c');
    const copied = await waitFor(() => app.script('return window.__copied'), { timeout: 60000, what: 'the copy' });
    assert.doesNotMatch(copied.html, /md-chunk/);
    assert.ok(copied.html.includes(lastParagraph(bytes).slice(0, 40)), 'the last paragraph in the HTML');
    assert.ok(copied.text.includes(lastParagraph(bytes).slice(0, 40)), 'the last paragraph in the text');
    assert.ok(copied.text.includes('| --- |') || copied.text.includes('```'), 'Markdown in the text');
  } finally {
    await app.quit();
  }
});

for (const numbered of [false, true]) {
  const kind = numbered ? 'numbered' : 'bullet';
  test(`an outline of 400 KiB (one ${kind} list) opens in parts, saves back byte for byte, and an edited item changes its line only`, async () => {
    const text = generateOutline(400 * 1024, { numbered });
    const dir = tempDir();
    const file = writeFixture(dir, 'outline.md', text);
    const old = new Date('2001-01-01T00:00:00Z');
    utimesSync(file, old, old);
    const app = await launchApp({ args: [file] });
    try {
      await waitForWindowTitle(app, 'outline.md — veltrin');
      await app.script(HELPERS);
      const placeholders = await waitFor(() => app.script('return document.querySelectorAll("#editor .md-chunk").length'), { what: 'placeholders' });
      assert.ok(placeholders > 0, 'parts of the list wait in placeholders');
      assert.equal(await saveAndRead(app, file, old.getTime()), text);

      // An item in the middle of the document.
      await app.script('const s = window.__scroller(); s.scrollTop = s.scrollHeight / 2; return true;');
      const item = await waitFor(
        () =>
          app.script(`
            for (const p of document.querySelectorAll('#editor .ProseMirror > :is(ul, ol) p')) {
              const rect = p.getBoundingClientRect();
              if (rect.top > 80 && rect.bottom < window.innerHeight - 40 && p.lastChild?.nodeType === Node.TEXT_NODE) return p;
            }
            return null;`),
        { timeout: 30000, what: 'a parsed item in the middle' },
      );
      if (numbered) {
        // Each part of the list in the page shows its items with the numbers they have in the
        // file (the whole list's), not counting again from its own start.
        const numberOf = new Map();
        for (const [, number, line] of text.matchAll(/^(\d+)\. (.*)$/gm)) {
          numberOf.set(line.replace(/\[([^\]]*)\]\([^)]*\)/g, '$1').replace(/[*`]/g, ''), Number(number));
        }
        const parts = await app.script(`
          return [...document.querySelectorAll('#editor .ProseMirror > ol')].map((list) =>
            [...list.querySelectorAll(':scope > .milkdown-list-item-block > li')].map((item) => ({
              label: item.querySelector(':scope > .label-wrapper > .label')?.textContent,
              text: item.querySelector('.content-dom > p')?.textContent,
            })));`);
        assert.ok(parts.some((part) => numberOf.get(part[0].text) > 1), 'a part of the list after its start is in the page');
        for (const part of parts) {
          for (const { label, text: line } of part) assert.equal(label, `${numberOf.get(line)}.`, line);
        }
      }
      await typeAtEndOf(app, item, ' MID');
      await waitForWindowTitle(app, '● outline.md — veltrin');
      const changes = differingLines(text, await saveAndRead(app, file, old.getTime()));
      assert.equal(changes.length, 1, JSON.stringify(changes).slice(0, 500));
      assert.equal(changes[0][1], `${changes[0][0]} MID`);
    } finally {
      await app.quit();
    }
  });
}

// A 50 MB document, near the 64 MB the editor opens, edited after its last line with real
// keys: Ctrl+S writes the file with the edit and clears the "●" mark.
test('a 50 MB document saved after one edit at its end is written and marked clean', async () => {
  const bytes = 50 * 1024 * 1024;
  const text = generateMarkdown(bytes);
  const file = writeFixture(tempDir(), 'fifty.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'fifty.md — veltrin');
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
    await run('xdotool', ['key', 'ctrl+End']);
    await waitFor(() => app.script(`return window.getSelection().anchorNode?.parentElement?.closest('#editor')
      && document.querySelector('#editor .ProseMirror').textContent.includes(arguments[0])`, lastParagraph(bytes)), { what: 'the end shown' });
    await run('xdotool', ['type', '--delay', '30', 'Typed after the end.']);
    await waitForWindowTitle(app, '● fifty.md — veltrin');
    await run('xdotool', ['key', 'ctrl+s']);
    await waitFor(() => statSync(file).size > bytes, { timeout: 60000, what: 'the save on disk' });
    await waitForWindowTitle(app, 'fifty.md — veltrin');
    const saved = readFileSync(file, 'utf8');
    assert.equal(saved.slice(0, bytes - 200), text.slice(0, bytes - 200), 'the text before the edit is as it was');
    assert.match(saved.slice(-200), /Typed after the end\.\n$/);
  } finally {
    await app.quit();
  }
});
