// Chunks parsed by the worker in the real window: the worker is served from the program's
// own scheme and runs, the chunks it parsed show reference links resolved against
// definitions at the other end of the file, the file saves back byte for byte, and an edit
// in a chunk the worker parsed changes only that block's line. A fling past chunks parses
// none of them. The startup file's first chunk is parsed ahead by the worker while the
// page's script loads.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { generateMarkdown } from '../../bench/fixtures.js';
import { SCROLLER_HELPER, launchApp, pressKeys, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

async function saveAndRead(app, file) {
  const before = statSync(file).mtimeMs;
  await pressKeys(app, [Key.CONTROL], 's');
  await waitFor(() => statSync(file).mtimeMs !== before, { timeout: 60000, what: 'the save on disk' });
  return readFileSync(file, 'utf8');
}

// Clicks the top-level paragraph whose text holds `part`, puts the caret at its end and
// types `keys`.
async function typeAtParagraphEnd(app, part, keys) {
  const paragraph = await app.driver.executeScript(
    `return [...document.querySelectorAll('#editor .ProseMirror > p')].find((p) => p.textContent.includes(arguments[0]));`,
    part,
  );
  await paragraph.click();
  await app.script(`
    const range = document.createRange();
    range.selectNodeContents(arguments[0]);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return true;`, paragraph);
  await (await app.driver.findElement({ css: '#editor .ProseMirror' })).sendKeys(keys);
}

test('chunks parsed in the worker show and save as the editor parses them', async () => {
  // Generated text around a marked section that uses definitions given only at the end.
  const section = [
    '## Worker section',
    '',
    'A [guide link][guide] and a footnote[^w] in the worker section.',
    '',
    '| Name | Value |',
    '| ---- | ----: |',
    '| one  | 1     |',
    '',
    'Inline $x^2$ here.',
    '',
  ].join('\n');
  const text = `${generateMarkdown(200 * 1024, { seed: 3 })}\n${section}\n${generateMarkdown(200 * 1024, { seed: 4 })}\n[guide]: https://example.com/worker-guide\n\n[^w]: The worker footnote.\n`;
  const file = writeFixture(tempDir(), 'worker.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'worker.md — veltrin');
    await app.script(`${SCROLLER_HELPER} return true;`);
    assert.equal(await saveAndRead(app, file), text);

    // Scroll the section into view: its chunk is parsed ahead by the worker.
    const heading = await waitFor(
      () =>
        app.script(`
          const editor = document.querySelector('#editor .ProseMirror');
          const heading = [...editor.querySelectorAll(':scope > h2')].find((h) => h.textContent === 'Worker section');
          if (heading) { heading.scrollIntoView({ block: 'center' }); return heading; }
          // The placeholder box of the section's own chunk (not the group around it).
          const chunk = [...editor.querySelectorAll('.md-chunk-part, .md-chunk:not(.md-chunk-group)')].find((e) => e.textContent.includes('## Worker section'));
          chunk?.scrollIntoView({ block: 'center' });
          return null;`),
      { timeout: 60000, what: 'the section parsed' },
    );
    assert.ok(heading);
    // The worker starts with the first scroll; on a busy machine the chunk on screen may be
    // parsed on the page's thread before it answers, but the chunks ahead come from it.
    await waitFor(() => app.script("return performance.getEntriesByName('veltrin-chunk-parse-worker').length > 0"), {
      timeout: 60000,
      what: 'chunks parsed by the worker',
    });
    const shown = await app.script(`
      const editor = document.querySelector('#editor .ProseMirror');
      const link = [...editor.querySelectorAll('a')].find((a) => a.textContent === 'guide link');
      return {
        worker: performance.getEntriesByName('veltrin-chunk-parse-worker').length,
        failed: performance.getEntriesByName('veltrin-chunk-parse-worker-failed').length,
        href: link?.getAttribute('href') ?? null,
        table: [...editor.querySelectorAll('td, th')].some((cell) => cell.textContent.trim() === 'one'),
      };`);
    assert.ok(shown.worker > 0, 'chunks were parsed by the worker');
    assert.equal(shown.failed, 0);
    assert.equal(shown.href, 'https://example.com/worker-guide');
    assert.equal(shown.table, true);

    await typeAtParagraphEnd(app, 'in the worker section', ' Edited');
    await waitForWindowTitle(app, '● worker.md — veltrin');
    const edited = await saveAndRead(app, file);
    const before = text.split('\n');
    const after = edited.split('\n');
    assert.equal(after.length, before.length);
    const changed = before.flatMap((line, i) => (line === after[i] ? [] : [[line, after[i]]]));
    // Only the edited paragraph's line changed (it is written by the editor's serializer,
    // which spells the link out).
    assert.equal(changed.length, 1, JSON.stringify(changed));
    assert.equal(changed[0][0], section.split('\n')[2]);
    assert.match(changed[0][1], /^A \[guide link\]\S* and a footnote\[\^w\] in the worker section\. Edited$/);
  } finally {
    await app.quit();
  }
});

test('a fling parses nothing it passes, and the chunks where it stops come in once it settles', async () => {
  const file = writeFixture(tempDir(), 'fling.md', generateMarkdown(1024 * 1024, { seed: 5 }));
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'fling.md — veltrin');
    await app.script(`${SCROLLER_HELPER} return true;`);
    // Scrolling in steps under a screen starts the worker once chunks come near; then let
    // it finish what it was asked.
    await waitFor(
      () =>
        app.script(`
          if (performance.getEntriesByName('veltrin-chunk-parse-worker').length > 0) return true;
          window.__scroller().scrollTop += 400;
          return false;`),
      { timeout: 60000, interval: 200, what: 'the worker started' },
    );
    // Jumps of two screens every 30 ms. A run in which the page stalled long enough to
    // count as settled between two jumps proves nothing, and is made again.
    let fling = null;
    for (let attempt = 0; attempt < 5 && !fling?.steady; attempt++) {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      fling = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const count = () => ({
          expanded: performance.getEntriesByName('veltrin-chunk-expand').length,
          parsed: performance.getEntriesByName('veltrin-chunk-parse-worker').length + performance.getEntriesByName('veltrin-chunk-parse-page').length,
        });
        const scroller = window.__scroller();
        const before = count();
        let last = performance.now();
        let steady = true;
        let jumps = 0;
        const jump = () => {
          const now = performance.now();
          if (now - last > 90) steady = false;
          last = now;
          scroller.scrollTop += 2 * window.innerHeight;
          if (++jumps < 12) setTimeout(jump, 30);
          else setTimeout(() => done({ before, after: count(), steady }), 30);
        };
        jump();`);
    }
    assert.ok(fling.steady, 'a fling without stalls');
    assert.equal(fling.after.expanded, fling.before.expanded, 'nothing swapped in during the fling');
    // A parse already running when the fling began may still answer.
    assert.ok(fling.after.parsed - fling.before.parsed <= 1, `${fling.after.parsed - fling.before.parsed} chunks parsed during the fling`);

    // Where it stopped, the text comes in as parsed blocks.
    await waitFor(
      () =>
        app.script(`
          const editor = document.querySelector('#editor .ProseMirror');
          return [...editor.querySelectorAll(':scope > p')].some((p) => {
            const rect = p.getBoundingClientRect();
            return rect.bottom > 0 && rect.top < window.innerHeight;
          });`),
      { timeout: 30000, what: 'parsed blocks where the fling stopped' },
    );
  } finally {
    await app.quit();
  }
});

test("the startup file's first chunk comes parsed from the worker, and the file saves as it was but for the edit", async () => {
  // A BOM, CRLF lines and a reference whose definition is at the far end of the file.
  const lines = ['# Parsed ahead', '', 'The first paragraph has a [guide link][far] in it.', '', ...generateMarkdown(30 * 1024, { seed: 6 }).split('\n'), '', '[far]: https://example.com/far-guide', ''];
  const text = `\uFEFF${lines.join('\r\n')}`;
  const file = writeFixture(tempDir(), 'ahead.md', text);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'ahead.md — veltrin');
    const shown = await app.script(`
      const editor = document.querySelector('#editor .ProseMirror');
      const link = [...editor.querySelectorAll('a')].find((a) => a.textContent === 'guide link');
      const shownAt = performance.getEntriesByName('veltrin:document-shown')[0].startTime;
      return {
        ahead: performance.getEntriesByName('veltrin-chunk-parse-ahead').length,
        onPage: performance.getEntriesByName('veltrin-chunk-parse-page').filter((span) => span.startTime < shownAt).length,
        href: link?.getAttribute('href') ?? null,
      };`);
    assert.deepEqual(shown, { ahead: 1, onPage: 0, href: 'https://example.com/far-guide' });

    await typeAtParagraphEnd(app, 'The first paragraph', ' Edited');
    await waitForWindowTitle(app, '● ahead.md — veltrin');
    const saved = await saveAndRead(app, file);
    assert.ok(saved.startsWith('\uFEFF# Parsed ahead\r\n'), 'the BOM and CRLF stay');
    const after = saved.slice(1).split('\r\n');
    assert.equal(after.length, lines.length);
    const changed = lines.flatMap((line, i) => (line === after[i] ? [] : [[line, after[i]]]));
    assert.equal(changed.length, 1, JSON.stringify(changed));
    assert.match(changed[0][1], /^The first paragraph has a \[guide link\]\S* in it\. Edited$/);
  } finally {
    await app.quit();
  }
});
