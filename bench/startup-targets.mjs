// Start-up targets, each printed beside a floor measured in the same run: the time from
// exec to a document's text painted and to the document editable in the editor, for a
// small document and one of 100 KB; the idle memory of all the app's processes with the
// small document open; the time a second launch takes from exec to exit; and the stripped
// executable. The floor (bench/engine_floor.cpp) is a minimal WebKitGTK window: for the
// times it shows the same document as static HTML (rendered here with markdown-it, served
// from the same veltrin:// scheme, WebKit's default settings); for memory it shows the
// small one with veltrin's web settings; for the second launch it is a process that loads
// the same libraries and exits. Runs are interleaved (floors, then the app) so that load on
// the machine falls on all of them alike; medians of RUNS (5).
//
// What "painted" means: the page marks "veltrin:text-painted" at the first task after the
// animation frame that follows the document's first text put in the page (before the editor
// when the page paints it first), "veltrin:document-shown" once the first editor holds the
// file's text (in the DOM, taking input) and "veltrin:document-painted" after the frame
// that follows; the floor's page records the same two moments for its static text. No
// screen is read, so compositor latency after the web process's paint is not included.
//
// A stage line shows where the app's time goes, each moment from exec: the page requested,
// its script starting, the first screen painted ahead of the editor put in the page and
// painted, the rest of its script having run, the first editor started (the page's own
// "veltrin:script-start", "veltrin:first-screen", "veltrin:script-end" and
// "veltrin:editor-start" marks), the
// document in the editor and painted, and the rest of the page wired with the file
// recorded as the open document ("veltrin:page-wired": title, sidebar, watch).
//
// The entry line shows what the way in costs: the built page run in the floor, its files
// served whole from memory over veltrin:// or read from file://, from the page's request to
// its script having run, beside the same stretch in the app (the asset table's Brotli
// entries over veltrin://; with a startup file the app's stretch also holds the wait for the
// file and the first screen's frame, which the floor, without a native side, does not).
//
// The app runs as the end-to-end tests run it (WebDriver attaches after the page loaded to
// read the marks, which are taken by the page itself); the floor gets the same isolated
// environment including a remote-inspector address, so both pay the same. Neither gets
// WEBKIT_DISABLE_COMPOSITING_MODE: the program chooses its compositing policy itself.
//
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/startup-targets.mjs
import { execFile, execFileSync, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { cpSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import MarkdownIt from 'markdown-it';
import path from 'node:path';
import { launchApp, binary, runBinary, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { benchEnv, floorBinary, floorRun, staticPage } from './floor.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { processTreePss } from './memory.js';
import { processTreeCpuMs } from './cpu.js';
import { median, sleep } from './probes.js';

const runs = Number(process.env.RUNS ?? 5);
const idleWait = 3000; // as the other start-up figures: let the processes settle
const dir = tempDir('veltrin-targets-');
const renderer = new MarkdownIt('default', { html: false, linkify: true });
// The two documents: each with its file, the paragraph it ends with and the folder of its
// static page for the floor.
const documents = [
  { name: 'small document', bytes: 4 * 1024 },
  { name: '100 KB document', bytes: 100 * 1024 },
].map((doc) => {
  const text = generateMarkdown(doc.bytes);
  return {
    ...doc,
    file: writeFixture(dir, `doc-${doc.bytes}.md`, text),
    last: lastParagraph(doc.bytes),
    page: staticPage(renderer.render(text)),
  };
});
const [small] = documents;
// The app's environment without the test suite's compositing switch.
const appEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined };

// One app run with `doc` on the command line, plus, with `more`, its idle memory and one
// second launch against it: { text, content, painted (ms from exec), cpu (ms of CPU time,
// all processes, exec -> painted), pss (KiB once idle), second (ms exec -> exit), stages }.
async function appRun(doc, i, { more = false } = {}) {
  const spawnedAt = Date.now();
  const app = await launchApp({ args: [doc.file], env: appEnv });
  try {
    const marks = await waitFor(
      () =>
        app.script(`
          const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
          if (at('veltrin:document-painted') === undefined || at('veltrin:page-wired') === undefined) return null;
          const nav = performance.getEntriesByType('navigation')[0];
          const wall = (t) => performance.timeOrigin + t;
          const pm = document.querySelector('#editor .ProseMirror');
          const stages = {};
          for (const stage of ['script-start', 'first-screen', 'script-end', 'editor-start', 'page-wired']) {
            const t = at('veltrin:' + stage);
            stages[stage] = t === undefined ? null : wall(t);
          }
          stages['request-start'] = wall(nav.requestStart);
          return {
            stages,
            text: wall(at('veltrin:text-painted') ?? at('veltrin:document-painted')),
            content: wall(at('veltrin:document-shown')),
            painted: wall(at('veltrin:document-painted')),
            hasText: !!pm && pm.isContentEditable && pm.textContent.includes(arguments[0]),
          };`, doc.last),
      { timeout: 120000, interval: 50, what: `the ${doc.name} painted` },
    );
    if (!marks.hasText) throw new Error(`the editor does not hold the ${doc.name}`);
    const run = {
      text: marks.text - spawnedAt,
      content: marks.content - spawnedAt,
      painted: marks.painted - spawnedAt,
      stages: Object.fromEntries(Object.entries(marks.stages).map(([k, v]) => [k, v == null ? null : v - spawnedAt])),
    };
    if (!more) return run;
    run.cpu = processTreeCpuMs(app.process.pid);
    await sleep(idleWait);
    run.pss = processTreePss(app.process.pid).total;
    const second = await runBinary([writeFixture(dir, `second-${i}.md`, generateMarkdown(doc.bytes, { tag: `second ${i}` }))], {
      env: app.env,
    });
    if (second.code !== 0) throw new Error(`second launch ended with ${second.code}: ${second.output}`);
    run.second = second.ms;
    return run;
  } finally {
    await app.quit();
  }
}

// The app's idle memory without WebDriver attached (its inspector agents live in the web
// process): started with the small document, left alone until its window names the file
// and then for the idle wait plus a second for the paint that follows the title.
async function plainAppPss() {
  const run = promisify(execFile);
  const child = spawn(binary, [small.file], { env: await benchEnv(), stdio: 'ignore' });
  const title = `${path.basename(small.file)} — veltrin`;
  try {
    await waitFor(
      async () => {
        const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)]);
        const id = stdout.trim().split('\n').pop();
        return (await run('xdotool', ['getwindowname', id])).stdout.trim() === title;
      },
      { timeout: 120000, interval: 100, what: 'the window titled with the small document' },
    );
    await sleep(idleWait + 1000);
    return processTreePss(child.pid).total;
  } finally {
    child.kill('SIGTERM');
  }
}

// exec -> exit of a process that loads the same libraries and does nothing.
async function noopRun() {
  const started = Date.now();
  execFileSync(floorBinary, ['--noop']);
  return Date.now() - started;
}

function stripped(file) {
  const copy = path.join(dir, `${path.basename(file)}.stripped`);
  execFileSync('strip', ['-o', copy, file]);
  return statSync(copy).size;
}

// The built page as the floor serves it: a copy whose index.html also reports, to the
// floor, when the page was requested and when its script had run (its own marks).
function entryPage() {
  const pageDir = tempDir('veltrin-entry-page-');
  cpSync(path.join(path.dirname(binary), '..', 'page'), pageDir, { recursive: true });
  const index = path.join(pageDir, 'index.html');
  const report = `<script>
    const timer = setInterval(() => {
      const end = performance.getEntriesByName('veltrin:script-end')[0];
      if (!end) return;
      clearInterval(timer);
      const wall = (t) => (performance.timeOrigin + t).toFixed(1);
      const nav = performance.getEntriesByType('navigation')[0];
      window.webkit.messageHandlers.floor.postMessage('content ' + wall(nav.requestStart) + ' painted ' + wall(end.startTime));
    }, 2);
  </script>`;
  writeFileSync(index, readFileSync(index, 'utf8').replace('</head>', `${report}</head>`));
  return pageDir;
}

const entry = entryPage();
const floors = documents.map(() => []);
const floorTuned = [];
const apps = documents.map(() => []);
const noop = [];
const plainPss = [];
const entryServed = [];
const entryFile = [];
for (let i = 0; i < runs; i++) {
  for (const [d, doc] of documents.entries()) floors[d].push(await floorRun(['--page', doc.page], { idleWait: d === 0 ? idleWait : 0 }));
  floorTuned.push(await floorRun(['--editor-settings', '--page', small.page]));
  for (const [d, doc] of documents.entries()) apps[d].push(await appRun(doc, i, { more: d === 0 }));
  noop.push(await noopRun());
  plainPss.push(await plainAppPss());
  entryServed.push(await floorRun(['--editor-settings', '--page', entry], { idleWait: 0 }));
  entryFile.push(await floorRun(['--editor-settings', '--page', entry, '--file-url'], { idleWait: 0 }));
}

const of = (list, key) => median(list.map((r) => r[key]));
const list = (values) => `[${values.map((v) => Math.round(v)).join(', ')}]`;
const msText = (v) => `${Math.round(v)} ms`;
const mbText = (kib) => `${((kib * 1024) / 1e6).toFixed(0)} MB`;
const ratio = (a, b) => `${(a / b).toFixed(2)}x`;

console.log(`veltrin: ${binary}; floor: ${floorBinary}; ${runs} runs each, medians`);
for (const [d, doc] of documents.entries()) {
  const app = apps[d];
  const floorPainted = of(floors[d], 'painted');
  const text = of(app, 'text');
  const painted = of(app, 'painted');
  console.log(
    `exec -> ${doc.name} (${doc.bytes} bytes) text painted: ${msText(text)} ${list(app.map((r) => r.text))}` +
      ` | floor (the same document as static HTML) ${msText(floorPainted)} ${list(floors[d].map((r) => r.painted))}` +
      `, ratio ${ratio(text, floorPainted)} (target <= 1.1x)`,
  );
  console.log(
    `exec -> ${doc.name} editable (in the editor, painted): ${msText(painted)} ${list(app.map((r) => r.painted))}` +
      ` | floor ${msText(floorPainted)}, ratio ${ratio(painted, floorPainted)} (target <= 1.3x)`,
  );
  // Where the app's time goes, medians of each moment from exec.
  const stage = (key) => (app.some((r) => r.stages[key] == null) ? 'none' : msText(median(app.map((r) => r.stages[key]))));
  console.log(
    `  stages from exec: page requested ${stage('request-start')}, script starts ${stage('script-start')},` +
      ` first screen in the page ${stage('first-screen')}, text painted ${msText(text)},` +
      ` the rest of the script has run ${stage('script-end')}, editor started ${stage('editor-start')},` +
      ` document in the editor ${msText(of(app, 'content'))}, painted ${msText(painted)}, rest of the page wired ${stage('page-wired')}` +
      ` | floor: page requested ${msText(of(floors[d], 'request'))}, text in the DOM ${msText(of(floors[d], 'content'))}, painted ${msText(floorPainted)}`,
  );
}
const appSmall = apps[0];
const cpu = of(appSmall, 'cpu');
console.log(
  `  CPU time, all processes, exec -> small document painted: ${msText(cpu)} ${list(appSmall.map((r) => r.cpu))}` +
    ` | floor ${msText(of(floors[0], 'cpu'))}, ratio ${ratio(cpu, of(floors[0], 'cpu'))}`,
);
const entryStretch = (runsOf) => median(runsOf.map((r) => r.painted - r.content));
const appStretch = median(appSmall.map((r) => r.stages['script-end'] - r.stages['request-start']));
console.log(
  `entry, page requested -> script has run: app (asset table over veltrin://) ${msText(appStretch)}` +
    ` | the built page in the floor with veltrin's web settings: served whole from memory over veltrin:// ${msText(entryStretch(entryServed))}` +
    ` ${list(entryServed.map((r) => r.painted - r.content))}, from file:// ${msText(entryStretch(entryFile))} ${list(entryFile.map((r) => r.painted - r.content))}`,
);
const pss = of(appSmall, 'pss');
const tunedPss = of(floorTuned, 'pss');
console.log(
  `idle PSS, all processes, small document: ${mbText(pss)} ${list(appSmall.map((r) => r.pss / 1024))} MiB` +
    ` | floor with veltrin's web settings ${mbText(tunedPss)} ${list(floorTuned.map((r) => r.pss / 1024))} MiB, ratio ${ratio(pss, tunedPss)} (target <= 1.1x)` +
    ` | bare floor ${mbText(of(floors[0], 'pss'))}`,
);
console.log(
  `  the same without WebDriver attached: ${mbText(median(plainPss))} ${list(plainPss.map((k) => k / 1024))} MiB` +
    `, ratio to the floor with veltrin's web settings ${ratio(median(plainPss), tunedPss)}`,
);
const second = of(appSmall, 'second');
console.log(
  `second launch, exec -> exit: ${msText(second)} ${list(appSmall.map((r) => r.second))}` +
    ` | floor (same libraries, exits at once) ${msText(median(noop))} ${list(noop)}, ratio ${ratio(second, median(noop))} (target <= 1.1x)`,
);
const size = stripped(binary);
const floorSize = stripped(floorBinary);
console.log(
  `executable, stripped: ${(size / 1048576).toFixed(2)} MiB (target <= 4 MiB)` +
    ` (${size} bytes) | floor ${(floorSize / 1048576).toFixed(2)} MiB (no page built in), ratio ${ratio(size, floorSize)}`,
);
