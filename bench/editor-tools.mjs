// Find, word count and outline on large documents in the real window, at 1 MiB and 20 MiB of
// generated mixed Markdown (bench/fixtures.js):
// - find: time from typing the query to the first match shown and to the full count, and the
//   longest pause of the page's thread meanwhile (the longest gap between frames), for a word
//   found all through the document and for a phrase found only at its end; the floor is the
//   same search run in one go over the editor's text (placeholders show their source), which
//   holds the thread for as long as it runs;
// - keystroke to paint at the top, with the word count and the outline on (the outline shown
//   in the sidebar), beside the same keystrokes with both off in the same run (the page's
//   `veltrinWordCount` false and the file tree shown): the target is within 10 %;
// - Replace All of a word found all through the document: how long the click holds the
//   page's thread and then how long writing the document takes, beside the floor of one
//   replace over the file's text.
// Run alone (SIZES=1 limits the sizes, in MiB):
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/editor-tools.mjs
import { readFileSync, statSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { launchApp, pressKeys, tempDir, writeFixture } from '../tests/e2e/harness.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { PAGE_HELPERS, allowLongScripts, median, ms as fmt, openThroughDispatcher, settle, sleep, watchTitle } from './probes.js';

// The outline's item height (page/outline.js).
const ROW_PX = 20;
// The page's spans that can hold its thread while find runs: the longest of each.
const SPANS = ['veltrin-find-search', 'veltrin-find-show', 'veltrin-outline', 'veltrin-word-count', 'veltrin-chunk-parse-page', 'veltrin-chunk-build', 'veltrin-chunk-expand', 'veltrin-chunk-collapse'];

const sizes = (process.env.SIZES ?? '1,20').split(',').map(Number);
const keys = Number(process.env.KEYS ?? 10);
const dir = tempDir('veltrin-bench-tools-');
const TARGETS = { firstMatch: 100, pause: 50 };


async function caretAtTop(app) {
  return app.script(`
    const pm = document.querySelector('#editor .ProseMirror');
    const block = [...pm.querySelectorAll(':scope > p')].find((p) => p.textContent.length > 20);
    pm.focus();
    window.__scroller().scrollTop = 0;
    const range = document.createRange();
    range.selectNodeContents(block);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;`);
}

async function keystrokesToPaint(app) {
  await caretAtTop(app);
  await sleep(300);
  await app.script('window.__paintProbe.length = 0; return true;');
  for (let i = 0; i < keys; i++) {
    await app.driver.actions({ async: true }).sendKeys('k').perform();
    await sleep(250);
  }
  await sleep(500);
  return app.script('return window.__paintProbe.slice();');
}

// Types `query` into the find field (as one input) and answers the times to the first
// match highlighted and to the final count, and the longest gap between frames meanwhile.
async function findFigures(app, query) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const query = arguments[0];
     const bar = document.getElementById('find-bar');
     const field = bar.querySelector('.find-field');
     const count = bar.querySelector('.find-count');
     const start = performance.now();
     let last = start;
     let pause = 0;
     let first = null;
     let running = true;
     const frame = () => {
       const now = performance.now();
       pause = Math.max(pause, now - last);
       last = now;
       if (first === null && /^[1-9][\d,]* of/.test(count.textContent)) first = now - start;
       if (!running) return;
       const text = count.textContent;
       if (text && !text.endsWith('\\u2026') && !text.startsWith('Searching')) {
         running = false;
         done({ first: first ?? now - start, full: now - start, pause, count: text });
         return;
       }
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);
     field.value = query;
     field.dispatchEvent(new Event('input'));
     if (first === null && /^[1-9][\d,]* of/.test(count.textContent)) first = performance.now() - start;`,
    query,
  );
}

async function openFind(app) {
  await app.script(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true })); return true;`);
  await sleep(300);
}

async function closeFind(app) {
  await app.script(`const bar = document.getElementById('find-bar'); bar.querySelector('.find-close').click(); return true;`);
  await sleep(500);
}

// The same search in one go over the editor's text: the floor.
async function findFloor(app, query) {
  return app.script(
    `const start = performance.now();
     const text = document.getElementById('editor').textContent;
     const pattern = new RegExp(arguments[0].replace(/[.*+?^\${}()|[\\]\\\\]/g, '\\\\$&'), 'giu');
     let n = 0;
     while (pattern.exec(text)) n++;
     return { ms: performance.now() - start, n };`,
    query,
  );
}

// Replace All of `query` by `text` through the find bar: the time the click holds the page's
// thread, the time from Ctrl+S until the file is written, and the floor (one replace over
// the file's text). Answers too whether every line without a match was written back as it was.
async function replaceAllFigures(app, file, query, text) {
  await app.script(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'h', ctrlKey: true, bubbles: true })); return true;`);
  await sleep(300);
  await findFigures(app, query);
  const before = readFileSync(file, 'utf8');
  const floorStart = performance.now();
  before.replaceAll(query, text);
  const floor = performance.now() - floorStart;
  const { click, count } = await app.script(
    `const bar = document.getElementById('find-bar');
     bar.querySelector('.replace-field').value = arguments[0];
     const start = performance.now();
     bar.querySelector('.replace-all').click();
     return { click: performance.now() - start, count: bar.querySelector('.find-count').textContent };`,
    text,
  );
  await app.script(`document.querySelector('#editor .ProseMirror').focus(); return true;`);
  const mtime = statSync(file).mtimeMs;
  const saveStart = performance.now();
  await pressKeys(app, [Key.CONTROL], 's');
  while (statSync(file).mtimeMs === mtime) await sleep(5);
  const save = performance.now() - saveStart;
  // Every line without a match is written back as it was.
  const lines = before.split('\n');
  const after = readFileSync(file, 'utf8').split('\n');
  const match = new RegExp(query, 'i');
  const kept = lines.length === after.length && lines.every((line, i) => match.test(line) || line === after[i]);
  return { click, save, floor, count, kept, changedLines: after.filter((line, i) => line !== lines[i]).length };
}

async function figures(mib) {
  const bytes = Math.round(mib * 1024 * 1024);
  const name = `tools-${mib}.md`;
  const file = writeFixture(dir, name, generateMarkdown(bytes));
  const last = lastParagraph(bytes);
  const app = await launchApp();
  let titles;
  try {
    await allowLongScripts(app);
    titles = await watchTitle(app);
    await settle(app, { quiet: 500 });
    console.error(`${name}: opening`);
    await openThroughDispatcher(app, titles, file, { lastText: last.slice(0, 40), name });
    await app.script(PAGE_HELPERS);
    await settle(app, { quiet: 2000 });

    // Keystrokes: off, on, off, on, so drift over the run falls on both.
    const off = [];
    const on = [];
    for (let round = 0; round < 2; round++) {
      await app.script(`window.veltrinWordCount = false; document.querySelector('.sidebar-tab-files').click(); return true;`);
      await settle(app, { quiet: 500 });
      off.push(...(await keystrokesToPaint(app)));
      await app.script(`window.veltrinWordCount = true; document.querySelector('.sidebar-tab-outline').click(); return true;`);
      await settle(app, { quiet: 1000 });
      on.push(...(await keystrokesToPaint(app)));
    }
    const words = await app.script('return document.getElementById("word-count").textContent');
    const headings = await app.script(`return document.querySelector('.outline-list').offsetHeight / ${ROW_PX}`);

    console.error(`${name}: find`);
    const find = {};
    for (const [label, query] of [
      ['a word all through it ("outline")', 'outline'],
      ['a phrase only at its end', `${bytes} byte benchmark`],
    ]) {
      await caretAtTop(app);
      await openFind(app);
      await app.script('performance.clearMeasures(); return true;');
      const measured = await findFigures(app, query);
      measured.spans = await app.script(
        `const longest = {};
         for (const name of arguments[0]) {
           const spans = performance.getEntriesByName(name);
           if (spans.length) longest[name.replace('veltrin-', '')] = Math.round(Math.max(...spans.map((span) => span.duration)));
         }
         return longest;`,
        SPANS,
      );
      await closeFind(app);
      await settle(app, { quiet: 500 });
      const floor = await findFloor(app, query);
      find[label] = { ...measured, floor };
    }
    console.error(`${name}: replace all`);
    const replaced = await replaceAllFigures(app, file, 'outline', 'sketch');
    return { off, on, words, headings, find, replaced };
  } finally {
    titles?.stop();
    await app.quit();
  }
}

for (const mib of sizes) {
  console.log(`\n== ${mib} MiB`);
  let f;
  try {
    f = await figures(mib);
  } catch (error) {
    console.log(`run failed: ${error.message}`);
    continue;
  }
  console.log('| figure | veltrin | target | floor | ratio |');
  console.log('|---|---|---|---|---|');
  const offMedian = median(f.off);
  const onMedian = median(f.on);
  console.log(`| keystroke to paint, word count and outline on (median) | ${fmt(onMedian)} | ≤ ${fmt(offMedian * 1.1)} (off + 10 %) | ${fmt(offMedian)} (both off) | ${(onMedian / offMedian).toFixed(2)}x |`);
  for (const [label, m] of Object.entries(f.find)) {
    console.log(`| find ${label}: first match | ${fmt(m.first)} | ≤ ${TARGETS.firstMatch} ms | ${fmt(m.floor.ms)} (one pass over the text) | ${(m.first / m.floor.ms).toFixed(2)}x |`);
    console.log(`| find ${label}: full count (${m.count}) | ${fmt(m.full)} | - | ${fmt(m.floor.ms)} (${m.floor.n} in the page's text) | ${(m.full / m.floor.ms).toFixed(2)}x |`);
    console.log(`| find ${label}: longest pause of the page | ${fmt(m.pause)} | ≤ ${TARGETS.pause} ms | ${fmt(m.floor.ms)} (the one pass holds the thread) | ${(m.pause / m.floor.ms).toFixed(2)}x |`);
  }
  const r = f.replaced;
  console.log(`| Replace All "outline" → "sketch": the click holds the page | ${fmt(r.click)} | - | ${fmt(r.floor)} (one replace over the file's text) | ${(r.click / r.floor).toFixed(2)}x |`);
  console.log(`| Replace All, then Ctrl+S until the file is written | ${fmt(r.save)} | - | ${fmt(r.floor)} | ${(r.save / r.floor).toFixed(2)}x |`);
  console.log(`Replace All left "${r.count}"; ${r.changedLines} lines changed; every line without a match written back as it was: ${r.kept}`);
  for (const [label, m] of Object.entries(f.find)) {
    console.log(`find ${label}, longest spans meanwhile (ms): ${Object.entries(m.spans).map(([name, value]) => `${name} ${value}`).join(', ')}`);
  }
  console.log(`word count: ${f.words}; outline: ${f.headings} headings`);
  console.log(`keystrokes (ms) off: [${f.off.map(Math.round).join(', ')}], on: [${f.on.map(Math.round).join(', ')}]`);
}
