// Large documents in the real window, at 100 KiB, 1 MiB, 5 MiB, 20 MiB and 50 MiB of generated mixed
// Markdown (bench/fixtures.js): open to editable and painted, keystroke to paint at the top
// and right after a jump to the end, the dirty mark after the first keystroke, save time
// after one edit, PSS after opening and after scrolling through (also split by process),
// and the scroll-through frames (in steps of more than a screen, and up to 1 MiB again in
// steps under a screen, twice, with PSS after each pass).
// Each figure is printed beside its target and beside the floor measured in the same run:
// the same document rendered to static HTML (markdown-it) in the same web view; for the
// save, writing the saved bytes to a new file and flushing it (what a save cannot go below).
// Two 1 MiB outlines (one bullet list, one numbered list) are opened last (OUTLINE=0 skips
// them).
// Run alone (SIZES=0.1,1 limits the sizes, in MiB; QUICK=1 skips the scroll-through and the
// floor, NOFLOOR=1 the floor only; WORKER=0 parses every chunk on the page's thread):
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/large-documents.mjs
// Progress goes to the standard error stream.
import { closeSync, fsyncSync, openSync, readFileSync, unlinkSync, writeSync } from 'node:fs';
import MarkdownIt from 'markdown-it';
import { launchApp, tempDir, writeFixture } from '../tests/e2e/harness.js';
import { generateMarkdown, generateOutline, lastItem, lastParagraph } from './fixtures.js';
import { processTreePss } from './memory.js';
import { PAGE_HELPERS, allowLongScripts, keystrokeToDirty, median, openThroughDispatcher, saveWithShortcut, settle, sleep, watchTitle } from './probes.js';

const sizes = (process.env.SIZES ?? '0.1,1,5,20,50').split(',').map(Number);
const keys = Number(process.env.KEYS ?? 8);
// QUICK=1 skips the scroll-through and the floor (the slow parts at 20 MiB).
const quick = process.env.QUICK === '1';
// NOFLOOR=1 skips only the floor.
const noFloor = quick || process.env.NOFLOOR === '1';
const dir = tempDir('veltrin-bench-large-');
const mibOf = (kib) => (kib / 1024).toFixed(0);
const fmt = (v, unit = 'ms') => (v == null || Number.isNaN(v) ? 'n/a' : `${Math.round(v)} ${unit}`);
const p95 = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.95)] ?? NaN;

const TARGETS = {
  0.1: { editable: 300, keystroke: 16 },
  1: { editable: 1000, painted: 1200, keystroke: 50, dirty: 100, save: 200, pss: 300 },
  5: { editable: 2000, scrollFrame: 50 },
  20: { editable: 2000, scrollFrame: 50 },
  50: { editable: 3000, save: 1000, scrollFrame: 50 },
};

// Writing `file`'s bytes to a new file and flushing it to disk, in ms (the best of three).
function writeFloor(file) {
  const bytes = readFileSync(file);
  const copy = `${file}.floor`;
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    const started = performance.now();
    const fd = openSync(copy, 'w');
    writeSync(fd, bytes);
    fsyncSync(fd);
    closeSync(fd);
    best = Math.min(best, performance.now() - started);
    unlinkSync(copy);
  }
  return best;
}


async function caretInBlock(app, where) {
  return app.script(
    `const where = arguments[0];
     const pm = document.querySelector('#editor .ProseMirror');
     const blocks = [...pm.querySelectorAll(':scope > p')].filter((p) => p.textContent.length > 20);
     const block = where === 'end' ? blocks[blocks.length - 1] : blocks[0];
     if (!block) return false;
     pm.focus();
     block.scrollIntoView({ block: 'center' });
     const range = document.createRange();
     range.selectNodeContents(block);
     range.collapse(false);
     const selection = window.getSelection();
     selection.removeAllRanges();
     selection.addRange(range);
     return true;`,
    where,
  );
}

async function keystrokesToPaint(app) {
  await app.script('window.__paintProbe.length = 0; return true;');
  for (let i = 0; i < keys; i++) {
    await app.driver.actions({ async: true }).sendKeys('k').perform();
    await sleep(120);
  }
  await sleep(500);
  return app.script('return window.__paintProbe.slice();');
}

async function jumpToEnd(app, lastText) {
  const started = Date.now();
  for (;;) {
    const ready = await app.script(
      `const s = window.__scroller(); s.scrollTop = s.scrollHeight;
       const pm = document.querySelector('#editor .ProseMirror');
       return [...pm.querySelectorAll(':scope > p')].some((p) => p.textContent.includes(arguments[0]));`,
      lastText,
    );
    if (ready) return Date.now() - started;
    await sleep(50);
  }
}

// One step a frame from top to bottom: the time from each step to the frame after it.
// Steps are 800 px, longer where that would take more than 1000 steps (5 and 20 MiB), so
// every part of the document is still passed through.
// `stepPx` sets the step instead.
async function scrollThrough(app, stepPx = null) {
  const step = await app.script('const s = window.__scroller(); s.scrollTop = 0; return arguments[0] ?? Math.max(800, Math.ceil(s.scrollHeight / 1000));', stepPx);
  await sleep(500);
  const frames = [];
  frames.stepPx = step;
  for (let steps = 0; steps < 20000; steps++) {
    const step = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const s = window.__scroller();
      const start = performance.now();
      s.scrollTop += arguments[0];
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done({ ms: performance.now() - start, end: s.scrollTop + s.clientHeight >= s.scrollHeight - 2 });
        channel.port2.postMessage(null);
      });`, frames.stepPx);
    frames.push(step.ms);
    if (step.end) break;
  }
  return frames;
}

// The program's PSS in KiB; `into[label]` gets the split by process (the program itself,
// WebKit's network process, its web process), which says which process to look at.
function measurePss(app, into, label) {
  const tree = processTreePss(app.process.pid);
  const of = (test) => mibOf(tree.processes.filter((p) => test(p.name)).reduce((sum, p) => sum + p.pss, 0));
  into[label] = [
    of((name) => !name.startsWith('WebKit')),
    of((name) => name.startsWith('WebKitNetwork')),
    of((name) => name.startsWith('WebKitWeb')),
  ].join(' / ');
  return tree.total;
}

async function editorFigures(mib) {
  const bytes = Math.round(mib * 1024 * 1024);
  const name = `large-${mib}.md`;
  const file = writeFixture(dir, name, generateMarkdown(bytes));
  const last = lastParagraph(bytes);
  const app = await launchApp();
  let titles;
  try {
    await allowLongScripts(app);
    // WORKER=0: chunks parsed on the page's thread only, to compare with the worker.
    if (process.env.WORKER === '0') await app.script('window.veltrinChunkWorker = false; return true;');
    titles = await watchTitle(app);
    await settle(app, { quiet: 500 });
    console.error(`${name}: opening`);
    const open = await openThroughDispatcher(app, titles, file, { lastText: last.slice(0, 40), name });
    await app.script(PAGE_HELPERS);
    await settle(app, { quiet: 1000 });
    const processes = {};
    const pssOpen = measurePss(app, processes, 'after open');
    const elementsOpen = await app.script('return document.querySelectorAll("#editor *").length');
    const viewportHeight = await app.script('return window.innerHeight');

    const dirty = await keystrokeToDirty(app, titles, last.slice(0, 40));
    await settle(app, { quiet: 500 });
    const save = await saveWithShortcut(app, titles, file, name);
    save.floor = writeFloor(file);
    await settle(app, { quiet: 500 });

    const jump = await jumpToEnd(app, last.slice(0, 40));
    await caretInBlock(app, 'end');
    await sleep(300);
    const atEnd = await keystrokesToPaint(app);
    await caretInBlock(app, 'top');
    await app.script('window.__scroller().scrollTop = 0; return true;');
    await sleep(500);
    await caretInBlock(app, 'top');
    const atTop = await keystrokesToPaint(app);

    await settle(app, { quiet: 1000 });
    measurePss(app, processes, 'after the edits, the save and the jump');
    console.error(`${name}: opened in ${Math.round(open.content)} ms; scrolling through`);
    // Steps of at least 800 px (more than the 750 px view: a fling).
    const frames = quick ? [] : await scrollThrough(app);
    await settle(app, { quiet: 1500 });
    const pssScrolled = measurePss(app, processes, 'after scrolling through');
    // Memory the web process gives back once the page has been left alone a while.
    await sleep(10000);
    const pssRested = measurePss(app, processes, '10 s after scrolling through');
    const elementsScrolled = await app.script('return document.querySelectorAll("#editor *").length');
    // Steps of more than a screen count as a fling, in which nothing is parsed. Up to 1 MiB
    // the document is scrolled through again in steps under a screen (600 px), so that every
    // chunk is parsed and swapped in on the way, and put back behind.
    let reading = null;
    if (!quick && mib <= 1) {
      const expandedBefore = await app.script("return performance.getEntriesByName('veltrin-chunk-expand').length");
      const readingFrames = await scrollThrough(app, 600);
      await settle(app, { quiet: 1500 });
      const pss = measurePss(app, processes, 'after the 600 px read-through');
      await sleep(10000);
      const pssRested = measurePss(app, processes, '10 s after the read-through');
      const expanded = (await app.script("return performance.getEntriesByName('veltrin-chunk-expand').length")) - expandedBefore;
      // Read through once more: memory that stays from one pass to the next would show here.
      await scrollThrough(app, 600);
      await settle(app, { quiet: 1500 });
      await sleep(10000);
      const pssAgain = measurePss(app, processes, '10 s after a second read-through');
      reading = { frames: readingFrames, pss, pssRested, pssAgain, expanded };
    }
    // Where the chunks were parsed, and what swapping them cost (the page's timeline).
    const spans = await app.script(`
      const figures = {};
      for (const name of ['veltrin-chunk-parse-worker', 'veltrin-chunk-parse-page', 'veltrin-chunk-build', 'veltrin-chunk-expand', 'veltrin-chunk-collapse', 'veltrin-chunk-weigh']) {
        const spans = performance.getEntriesByName(name).map((entry) => entry.duration).sort((a, b) => a - b);
        figures[name] = { count: spans.length, median: spans[Math.floor(spans.length / 2)] ?? 0 };
      }
      return figures;`);
    return { viewportHeight, spans, open, processes, pssOpen, pssScrolled, pssRested, elementsOpen, elementsScrolled, dirty, save, jump, atEnd, atTop, frames, reading };
  } finally {
    titles?.stop();
    await app.quit();
  }
}

// The floor: the same document as static HTML in the same web view.
async function floorFigures(mib, text = generateMarkdown(Math.round(mib * 1024 * 1024)), { scroll = true } = {}) {
  const html = new MarkdownIt('default', { html: false, linkify: true }).render(text);
  const app = await launchApp();
  try {
    await allowLongScripts(app);
    await settle(app, { quiet: 500 });
    const painted = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const start = performance.now();
       const page = document.createElement('div');
       page.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:10;padding:20px;font:16px serif';
       page.innerHTML = arguments[0];
       document.body.append(page);
       page.getBoundingClientRect();
       requestAnimationFrame(() => {
         const channel = new MessageChannel();
         channel.port1.onmessage = () => { window.__floorPage = page; done(performance.now() - start); };
         channel.port2.postMessage(null);
       });`,
      html,
    );
    await settle(app, { quiet: 1000 });
    const pss = processTreePss(app.process.pid).total;
    const frames = [];
    if (!scroll) return { painted, pss, frames };
    const stepPx = await app.script('return Math.max(800, Math.ceil(window.__floorPage.scrollHeight / 1000));');
    for (let steps = 0; steps < 20000; steps++) {
      const step = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const s = window.__floorPage;
        const start = performance.now();
        s.scrollTop += arguments[0];
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => done({ ms: performance.now() - start, end: s.scrollTop + s.clientHeight >= s.scrollHeight - 2 });
          channel.port2.postMessage(null);
        });`, stepPx);
      frames.push(step.ms);
      if (step.end) break;
    }
    return { painted, pss, frames };
  } finally {
    await app.quit();
  }
}

function row(label, value, target, floor, unit = 'ms') {
  const ratio = floor ? `${(value / floor).toFixed(2)}x` : '-';
  console.log(`| ${label} | ${fmt(value, unit)} | ${target != null ? `≤ ${target} ${unit}` : '-'} | ${floor != null ? fmt(floor, unit) : '-'} | ${ratio} |`);
}

for (const mib of sizes) {
  const label = mib < 1 ? `${Math.round(mib * 1024)} KiB` : `${mib} MiB`;
  console.log(`\n== ${label}`);
  const t = TARGETS[mib] ?? {};
  let e;
  let f;
  try {
    e = await editorFigures(mib);
  } catch (error) {
    console.log(`editor run failed: ${error.message}`);
    continue;
  }
  try {
    f = noFloor ? null : await floorFigures(mib);
  } catch (error) {
    console.log(`floor run failed: ${error.message}`);
    f = null;
  }
  console.log('| figure | veltrin | target | floor (static HTML) | ratio |');
  console.log('|---|---|---|---|---|');
  row('open: document in the DOM (editable)', e.open.content, t.editable, null);
  row('open: painted', e.open.painted, t.painted, f?.painted);
  row('open: title names the file (open finished)', e.open.title, null, null);
  row('keystroke to paint, top (median)', median(e.atTop), t.keystroke, null);
  row('keystroke to paint, after a jump to the end (median)', median(e.atEnd), t.keystroke, null);
  row('jump to the end until the last paragraph is parsed', e.jump, null, null);
  row('dirty mark after the first keystroke', e.dirty.fromKeydown, t.dirty, null);
  row('save after one edit (title clean; floor: writing the file)', e.save.clean, t.save, e.save.floor);
  row('save after one edit (file on disk)', e.save.disk, null, e.save.floor);
  console.log(`| PSS after open | ${mibOf(e.pssOpen)} MiB | ${t.pss ? `≤ ${t.pss} MB` : '-'} | ${f ? `${mibOf(f.pss)} MiB` : '-'} | ${f ? (e.pssOpen / f.pss).toFixed(2) + 'x' : '-'} |`);
  console.log(`| PSS after scrolling through | ${mibOf(e.pssScrolled)} MiB | ${t.pss ? `≤ ${t.pss} MB` : '-'} | - | - |`);
  console.log(`| PSS 10 s after scrolling through | ${mibOf(e.pssRested)} MiB | ${t.pss ? `≤ ${t.pss} MB` : '-'} | - | - |`);
  row('scroll-through frame (median)', median(e.frames), t.scrollFrame ?? 50, f ? median(f.frames) : null);
  row('scroll-through frame (p95)', p95(e.frames), null, f ? p95(f.frames) : null);
  if (e.reading) {
    row(`scroll-through in ${e.reading.frames.length} steps of 600 px: frame (median)`, median(e.reading.frames), t.scrollFrame ?? 50, f ? median(f.frames) : null);
    row('scroll-through in steps of 600 px: frame (p95)', p95(e.reading.frames), null, f ? p95(f.frames) : null);
    console.log(`| PSS after scrolling through in steps of 600 px (${e.reading.expanded} chunk swaps) | ${mibOf(e.reading.pss)} MiB | ${t.pss ? `≤ ${t.pss} MB` : '-'} | - | - |`);
    console.log(`| PSS 10 s after that | ${mibOf(e.reading.pssRested)} MiB | ${t.pss ? `≤ ${t.pss} MB` : '-'} | - | - |`);
    console.log(`| PSS 10 s after a second read-through | ${mibOf(e.reading.pssAgain)} MiB | ${t.pss ? `≤ ${t.pss} MB` : '-'} | - | - |`);
  }
  console.log(`viewport height ${e.viewportHeight} px`);
  console.log(`PSS by process (MiB, UI / network / web): ${Object.entries(e.processes).map(([when, split]) => `${when} ${split}`).join('; ')}`);
  console.log(`editor elements: ${e.elementsOpen} after open, ${e.elementsScrolled} after scrolling through (${e.frames.length} steps of ${e.frames.stepPx} px)`);
  console.log(`chunk work: ${Object.entries(e.spans).map(([name, { count, median }]) => `${name.replace('veltrin-chunk-', '')} ${count} (median ${Math.round(median)} ms)`).join(', ')}`);
  console.log(`keystrokes (ms) top: [${e.atTop.map(Math.round).join(', ')}], end: [${e.atEnd.map(Math.round).join(', ')}]`);
}

// A 1 MiB outline: a document whose blocks are all one list (bullets, or numbers), opened.
async function outlineFigures(text, name) {
  const file = writeFixture(dir, name, text);
  const app = await launchApp();
  let titles;
  try {
    await allowLongScripts(app);
    titles = await watchTitle(app);
    await settle(app, { quiet: 500 });
    console.error(`${name}: opening`);
    const open = await openThroughDispatcher(app, titles, file, { lastText: lastItem(), name });
    await settle(app, { quiet: 1000 });
    const processes = {};
    const pss = measurePss(app, processes, 'after open');
    return { open, pss, processes };
  } finally {
    titles?.stop();
    await app.quit();
  }
}

if (process.env.OUTLINE !== '0') {
  for (const numbered of [false, true]) {
    console.log(`\n== 1 MiB outline (one ${numbered ? 'numbered' : 'bullet'} list)`);
    const text = generateOutline(1024 * 1024, { numbered });
    const t = TARGETS[1];
    try {
      const e = await outlineFigures(text, numbered ? 'numbered-outline-1.md' : 'outline-1.md');
      const f = noFloor ? null : await floorFigures(1, text, { scroll: false });
      console.log('| figure | veltrin | target | floor (static HTML) | ratio |');
      console.log('|---|---|---|---|---|');
      row('open: document in the DOM (editable)', e.open.content, t.editable, null);
      row('open: painted', e.open.painted, t.painted, f?.painted);
      console.log(`| PSS after open | ${mibOf(e.pss)} MiB | ≤ ${t.pss} MB | ${f ? `${mibOf(f.pss)} MiB` : '-'} | ${f ? (e.pss / f.pss).toFixed(2) + 'x' : '-'} |`);
      console.log(`PSS by process (MiB, UI / network / web): ${Object.entries(e.processes).map(([when, split]) => `${when} ${split}`).join('; ')}`);
    } catch (error) {
      console.log(`outline run failed: ${error.message}`);
    }
  }
}
