// Editor figures in the real window, with generated documents of varied Markdown
// (bench/fixtures.js): the page bundle built into the executable; the editor's creation
// for an empty document, from exec and through an open; opening a 100 KiB and a 1 MiB
// document through the page's event dispatcher (as a second launch does); the time from a
// keystroke to the editor's change report (the "● " mark in the window title); and the
// save time. Medians of 3 runs, one run at 1 MiB. Run with `make bench`, or alone:
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/editor.mjs
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launchApp, buildDir, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { assetFigures } from './assets.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import {
  allowLongScripts,
  keystrokeToDirty,
  kib,
  mib,
  openThroughDispatcher,
  saveWithShortcut,
  settle,
  summary,
  watchTitle,
} from './probes.js';

const runs = Number(process.env.RUNS ?? 3);
const benchStart = Date.now();
const dir = tempDir('veltrin-bench-');
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

function printBundle() {
  const assets = assetFigures(buildDir);
  const ratio = ((assets.compressed / assets.uncompressed) * 100).toFixed(0);
  console.log(
    `page bundle: ${assets.count} assets, ${mib(assets.uncompressed)} (${assets.uncompressed} bytes), ` +
      `${mib(assets.compressed)} compressed (${assets.compressed} bytes, ${ratio}%)`,
  );
  for (const [kind, k] of Object.entries(assets.kinds)) {
    console.log(`  ${kind}: ${k.count} files, ${kib(k.uncompressed)}, ${kib(k.compressed)} compressed`);
  }
  const entry = assets.entry.reduce((sum, r) => ({ u: sum.u + r.uncompressed, c: sum.c + r.compressed }), { u: 0, c: 0 });
  console.log(`  loaded by index.html: ${assets.entry.length} files, ${kib(entry.u)}, ${kib(entry.c)} compressed`);
  for (const r of assets.entry) console.log(`    ${r.path}: ${kib(r.uncompressed)}, ${kib(r.compressed)} compressed`);
}

// Exec to the first editor of an empty document. WebDriver can attach only once the page
// is up, so the editor element is usually present at the first look: that time is an
// upper bound. The page's own navigation and paint entries give exact points before it.
async function createFromExec() {
  const attached = [];
  const domLoaded = [];
  const firstPaint = [];
  let presentAtFirstLook = 0;
  for (let i = 0; i < runs; i++) {
    const spawnedAt = Date.now();
    const app = await launchApp();
    try {
      const r = await app.script(`
        const nav = performance.getEntriesByType('navigation')[0];
        const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
        return { now: Date.now(), origin: performance.timeOrigin, dcl: nav.domContentLoadedEventEnd,
                 fcp: fcp ? fcp.startTime : null, present: !!document.querySelector('.milkdown .ProseMirror') };`);
      let seenAt = r.now;
      if (r.present) presentAtFirstLook += 1;
      else {
        seenAt = await waitFor(
          () => app.script('return document.querySelector(".milkdown .ProseMirror") ? Date.now() : null'),
          { interval: 5, what: 'the editor element' },
        );
      }
      attached.push(seenAt - spawnedAt);
      domLoaded.push(r.origin + r.dcl - spawnedAt);
      firstPaint.push(r.fcp == null ? null : r.origin + r.fcp - spawnedAt);
    } finally {
      await app.quit();
    }
  }
  console.log(`editor create, empty document, from exec (${runs} launches):`);
  console.log(`  exec -> .milkdown .ProseMirror seen: ${summary(attached)} (present at the first look in ${presentAtFirstLook} of ${runs}: an upper bound, the look waits for WebDriver)`);
  console.log(`  exec -> DOMContentLoaded: ${summary(domLoaded)}`);
  console.log(`  exec -> first contentful paint: ${summary(firstPaint)}`);
}

// One document size: opens, lets the page settle, types one character, saves.
async function documentRound(app, titles, label, bytes, count) {
  const open = [];
  const keys = [];
  const saves = [];
  const settleMs = [];
  for (let i = 1; i <= count; i++) {
    const started = Date.now();
    const tag = `sample ${i}`;
    const name = `doc-${label}-${i}.md`;
    const file = writeFixture(dir, name, generateMarkdown(bytes, { tag }));
    const lastText = lastParagraph(bytes, tag);
    open.push(await openThroughDispatcher(app, titles, file, { lastText, name }));
    settleMs.push(await settle(app));
    if (titles.current() !== `${name} — veltrin`) {
      console.log(`  ${label} run ${i}: after the open the title is "${titles.current()}", not the clean one; no keystroke measured`);
      continue;
    }
    keys.push(await keystrokeToDirty(app, titles, lastText));
    const save = await saveWithShortcut(app, titles, file, name);
    const saved = readFileSync(file, 'utf8');
    if (!saved.includes(`${lastText}x`)) {
      console.log(`  ${label} run ${i}: note: the saved file does not end with the typed character`);
    }
    saves.push(save);
    await settle(app);
    console.log(`  (${label} run ${i} took ${seconds(started)})`);
  }
  const pick = (rows, key) => rows.map((r) => r[key]);
  console.log(`open ${label} (${bytes} bytes) through open-path (${count} run${count > 1 ? 's' : ''}):`);
  console.log(`  dispatch -> document in the editor: ${summary(pick(open, 'content'))}`);
  console.log(`  dispatch -> next frame rendered: ${summary(pick(open, 'painted'))} (frame start ${summary(pick(open, 'frame'))})`);
  console.log(`  dispatch -> title names the file (open finished): ${summary(pick(open, 'title'))}`);
  console.log(`  then settled (page idle 1 s) after: ${summary(settleMs)}`);
  console.log(`keystroke -> "● " in the window title, ${label}: ${summary(pick(keys, 'fromKeydown'))} from keydown; ${summary(pick(keys, 'fromSend'))} from sending the key`);
  console.log(`save ${label} (Ctrl+S after the edit): keydown -> file replaced on disk ${summary(pick(saves, 'disk'))}; -> title clean ${summary(pick(saves, 'clean'))}`);
}

printBundle();

let phase = Date.now();
await createFromExec();
console.log(`  (phase took ${seconds(phase)})`);

const app = await launchApp();
let titles;
try {
  await allowLongScripts(app);
  titles = await watchTitle(app);
  await settle(app);

  phase = Date.now();
  const recreate = [];
  for (let i = 1; i <= runs; i++) {
    const name = `empty-${i}.md`;
    const file = writeFixture(dir, name, '');
    recreate.push(await openThroughDispatcher(app, titles, file, { name }));
    await settle(app);
  }
  console.log(`editor create, empty document, through open-path (${runs} runs; the old editor is destroyed first):`);
  console.log(`  dispatch -> new editor element: ${summary(recreate.map((r) => r.content))}`);
  console.log(`  dispatch -> next frame rendered: ${summary(recreate.map((r) => r.painted))}`);
  console.log(`  dispatch -> title names the file: ${summary(recreate.map((r) => r.title))}`);
  console.log(`  (phase took ${seconds(phase)})`);

  phase = Date.now();
  await documentRound(app, titles, '100 KiB', 100 * 1024, runs);
  console.log(`  (phase took ${seconds(phase)})`);

  phase = Date.now();
  await documentRound(app, titles, '1 MiB', 1024 * 1024, 1);
  console.log(`  (phase took ${seconds(phase)})`);
} finally {
  titles?.stop();
  await app.quit();
}
console.log(`total ${seconds(benchStart)}; documents in ${path.resolve(dir)}`);
