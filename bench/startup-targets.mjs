// Start-up targets, each printed beside the engine floor measured in the same run: the time
// from exec to a small document's text in the editor and painted, the idle memory of all the
// app's processes with that document open, the time a second launch takes from exec to exit,
// and the stripped executable. The floor (bench/engine_floor.cpp) is a minimal WebKitGTK
// window showing one line from the same veltrin:// scheme; it is measured bare (WebKit's
// defaults) and with veltrin's web settings. Runs are interleaved (floor, floor with
// settings, app) so that load on the machine falls on all of them alike; medians of RUNS (5).
//
// What "painted" means: the page marks "veltrin:document-shown" once the first editor holds
// the file's text (in the DOM, taking input; the rest of the page is wired after it) and
// "veltrin:document-painted" at the first task after the next animation frame, which is
// when that frame has been rendered; the floor's page records the same two moments. No
// screen is read, so compositor latency after the web process's paint is not included.
//
// A stage line shows where the app's time goes, each moment from exec: the page requested,
// its script starting and having run, the first editor started (the page's own
// "veltrin:script-start", "veltrin:script-end" and "veltrin:editor-start" marks), the
// document in the editor and painted, and the rest of the page wired with the file
// recorded as the open document ("veltrin:page-wired": title, sidebar, watch).
//
// The app runs as the end-to-end tests run it (WebDriver attaches after the page loaded to
// read the marks, which are taken by the page itself); the floor gets the same isolated
// environment including a remote-inspector address, so both pay the same. Neither gets
// WEBKIT_DISABLE_COMPOSITING_MODE: the program chooses its compositing policy itself.
//
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/startup-targets.mjs
import { execFile, execFileSync, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { statSync } from 'node:fs';
import path from 'node:path';
import { launchApp, binary, runBinary, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { benchEnv, floorBinary, floorRun } from './floor.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { processTreePss } from './memory.js';
import { processTreeCpuMs } from './cpu.js';
import { median, sleep } from './probes.js';

const runs = Number(process.env.RUNS ?? 5);
const idleWait = 3000; // as the other start-up figures: let the processes settle
const dir = tempDir('veltrin-targets-');
const smallBytes = 4 * 1024;
const smallFile = writeFixture(dir, 'small.md', generateMarkdown(smallBytes));
const smallLast = lastParagraph(smallBytes);
// The app's environment without the test suite's compositing switch.
const appEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined };

// One app run with the small document on the command line, plus one second launch against
// it: { dcl, content, painted (ms from exec), cpu (ms of CPU time, all processes, exec ->
// painted), pss (KiB once idle), second (ms exec -> exit) }.
async function appRun(i) {
  const spawnedAt = Date.now();
  const app = await launchApp({ args: [smallFile], env: appEnv });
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
          for (const stage of ['script-start', 'script-end', 'editor-start', 'page-wired']) {
            stages[stage] = wall(at('veltrin:' + stage));
          }
          stages['request-start'] = wall(nav.requestStart);
          return {
            stages,
            dcl: wall(nav.domContentLoadedEventEnd),
            content: wall(at('veltrin:document-shown')),
            painted: wall(at('veltrin:document-painted')),
            hasText: !!pm && pm.isContentEditable && pm.textContent.includes(arguments[0]),
          };`, smallLast),
      { timeout: 120000, interval: 50, what: 'the small document painted' },
    );
    if (!marks.hasText) throw new Error('the editor does not hold the small document');
    const cpu = processTreeCpuMs(app.process.pid);
    await sleep(idleWait);
    const pss = processTreePss(app.process.pid).total;
    const second = await runBinary([writeFixture(dir, `second-${i}.md`, generateMarkdown(smallBytes, { tag: `second ${i}` }))], {
      env: app.env,
    });
    if (second.code !== 0) throw new Error(`second launch ended with ${second.code}: ${second.output}`);
    return {
      dcl: marks.dcl - spawnedAt,
      content: marks.content - spawnedAt,
      painted: marks.painted - spawnedAt,
      pss,
      cpu,
      second: second.ms,
      stages: Object.fromEntries(Object.entries(marks.stages).map(([k, v]) => [k, v - spawnedAt])),
    };
  } finally {
    await app.quit();
  }
}

// The app's idle memory without WebDriver attached (its inspector agents live in the web
// process): started with the small document, left alone until its window names the file
// and then for the idle wait plus a second for the paint that follows the title.
async function plainAppPss() {
  const run = promisify(execFile);
  const child = spawn(binary, [smallFile], { env: await benchEnv(), stdio: 'ignore' });
  try {
    await waitFor(
      async () => {
        const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)]);
        const id = stdout.trim().split('\n').pop();
        return (await run('xdotool', ['getwindowname', id])).stdout.trim() === 'small.md — veltrin';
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

const floor = [];
const floorTuned = [];
const app = [];
const noop = [];
const plainPss = [];
for (let i = 0; i < runs; i++) {
  floor.push(await floorRun([]));
  floorTuned.push(await floorRun(['--editor-settings']));
  app.push(await appRun(i));
  noop.push(await noopRun());
  plainPss.push(await plainAppPss());
}

const of = (list, key) => median(list.map((r) => r[key]));
const list = (values) => `[${values.map((v) => Math.round(v)).join(', ')}]`;
const msText = (v) => `${Math.round(v)} ms`;
const mbText = (kib) => `${((kib * 1024) / 1e6).toFixed(0)} MB`;
const ratio = (a, b) => `${(a / b).toFixed(2)}x`;

console.log(`veltrin: ${binary}; floor: ${floorBinary}; ${runs} runs each, medians; small document ${smallBytes} bytes`);
const painted = of(app, 'painted');
const floorPainted = of(floor, 'painted');
console.log(
  `exec -> small document painted and editable: ${msText(painted)} ${list(app.map((r) => r.painted))} (target <= 600 ms, <= 1.3x floor)` +
    ` | floor ${msText(floorPainted)} ${list(floor.map((r) => r.painted))}, ratio ${ratio(painted, floorPainted)}` +
    ` | floor with veltrin's web settings ${msText(of(floorTuned, 'painted'))}, ratio ${ratio(painted, of(floorTuned, 'painted'))}`,
);
console.log(
  `  exec -> DOMContentLoaded ${msText(of(app, 'dcl'))}; exec -> document in the editor ${msText(of(app, 'content'))}` +
    ` | floor: text in the DOM ${msText(of(floor, 'content'))}`,
);
// Where the app's time goes, medians of each moment from exec.
const stage = (key) => msText(median(app.map((r) => r.stages[key])));
console.log(
  `  stages from exec: page requested ${stage('request-start')}, script starts ${stage('script-start')},` +
    ` script has run ${stage('script-end')}, editor started ${stage('editor-start')},` +
    ` document in the editor ${msText(of(app, 'content'))}, painted ${msText(painted)}, rest of the page wired ${stage('page-wired')}`,
);
const cpu = of(app, 'cpu');
console.log(
  `  CPU time, all processes, exec -> painted: ${msText(cpu)} ${list(app.map((r) => r.cpu))}` +
    ` | floor ${msText(of(floor, 'cpu'))}, ratio ${ratio(cpu, of(floor, 'cpu'))}` +
    ` | floor with veltrin's web settings ${msText(of(floorTuned, 'cpu'))}, ratio ${ratio(cpu, of(floorTuned, 'cpu'))}`,
);
const pss = of(app, 'pss');
console.log(
  `idle PSS, all processes, small document: ${mbText(pss)} ${list(app.map((r) => r.pss / 1024))} MiB (target <= 150 MB)` +
    ` | floor ${mbText(of(floor, 'pss'))}, ratio ${ratio(pss, of(floor, 'pss'))}` +
    ` | floor with veltrin's web settings ${mbText(of(floorTuned, 'pss'))}`,
);
console.log(
  `  the same without WebDriver attached: ${mbText(median(plainPss))} ${list(plainPss.map((k) => k / 1024))} MiB` +
    `, ratio to the floor ${ratio(median(plainPss), of(floor, 'pss'))}`,
);
const second = of(app, 'second');
console.log(
  `second launch, exec -> exit: ${msText(second)} ${list(app.map((r) => r.second))} (target <= 100 ms)` +
    ` | floor (same libraries, exits at once) ${msText(median(noop))} ${list(noop)}, ratio ${ratio(second, median(noop))}`,
);
const size = stripped(binary);
const floorSize = stripped(floorBinary);
console.log(
  `executable, stripped: ${(size / 1048576).toFixed(2)} MiB (target <= 4 MiB)` +
    ` (${size} bytes) | floor ${(floorSize / 1048576).toFixed(2)} MiB (no page built in), ratio ${ratio(size, floorSize)}`,
);
