// Opening figures: the time a second launch takes from exec to its exit while the first
// window runs (median of 5; the launch hands its file to the running window and ends);
// the time from exec with a 1 MiB file argument to the editor showing the document (one
// run); and the memory of all the app's processes once that document is open and the page
// idle. Run with `make bench`, or alone:
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/open.mjs
import { launchApp, runBinary, tempDir, writeFixture } from '../tests/e2e/harness.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { processTreePss } from './memory.js';
import { allowLongScripts, ms, settle, sleep, summary, documentShown, installDocumentProbe, watchTitle } from './probes.js';

const runs = Number(process.env.RUNS ?? 5);
const dir = tempDir('veltrin-bench-');
const benchStart = Date.now();
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

function printPss(label, memory) {
  console.log(`${label}: ${(memory.total / 1024).toFixed(1)} MiB`);
  for (const p of memory.processes) console.log(`  ${p.name} (${p.pid}): ${(p.pss / 1024).toFixed(1)} MiB`);
}

// Second launches against a running window, each with a small document of its own.
async function secondLaunches() {
  const app = await launchApp();
  let titles;
  try {
    titles = await watchTitle(app);
    await settle(app);
    printPss('PSS of the running app, empty document, idle (before the second launches)', processTreePss(app.process.pid));
    const toExit = [];
    const toTitle = [];
    for (let i = 1; i <= runs; i++) {
      const name = `second-${i}.md`;
      const file = writeFixture(dir, name, generateMarkdown(4 * 1024, { tag: `launch ${i}` }));
      const launchedAt = Date.now();
      const launch = await runBinary([file], { env: app.env });
      if (launch.code !== 0) console.log(`  launch ${i} ended with status ${launch.code} ${launch.signal ?? ''}: ${launch.output.trim()}`);
      toExit.push(launch.ms);
      const title = await titles.waitFor((t) => t === `${name} — veltrin`, { since: launchedAt, what: `the title of ${name}` });
      toTitle.push(title.at - launchedAt);
      await settle(app, { quiet: 500 });
    }
    console.log(`second launch with a 4 KiB file, exec -> exit (${runs} runs): ${summary(toExit)}`);
    console.log(`  exec -> the running window's title names the file: ${summary(toTitle)}`);
  } finally {
    titles?.stop();
    await app.quit();
  }
}

// A first launch with a 1 MiB file argument.
async function startWithLargeFile() {
  const bytes = 1024 * 1024;
  const name = 'start-1mib.md';
  const file = writeFixture(dir, name, generateMarkdown(bytes));
  const lastText = lastParagraph(bytes);
  const spawnedAt = Date.now();
  const app = await launchApp({ args: [file] });
  let titles;
  try {
    const attachedAt = Date.now();
    await allowLongScripts(app);
    // The probe goes in first: a script sent while the page builds the document waits
    // for it to finish.
    const watching = watchTitle(app);
    await installDocumentProbe(app, lastText);
    titles = await watching;
    const shown = await documentShown(app);
    const title = await titles.waitFor((t) => t === `${name} — veltrin`, { what: `the title of ${name}` });
    console.log(`start with a 1 MiB file argument (${bytes} bytes, 1 run):`);
    console.log(`  exec -> WebDriver attached: ${ms(attachedAt - spawnedAt)}`);
    console.log(`  exec -> document in the editor: ${ms(shown.contentWall - spawnedAt)}${shown.late ? ' (already there at the first look: an upper bound)' : ''}`);
    console.log(`  exec -> next frame rendered: ${ms(shown.paintedWall - spawnedAt)}`);
    const titleAlreadySet = titles.entries[0].title === title.title;
    console.log(`  exec -> title names the file: ${titleAlreadySet ? `set before the title was watched (<= ${ms(title.at - spawnedAt)})` : ms(title.at - spawnedAt)}`);
    const settledAfter = await settle(app);
    await sleep(3000); // as the start-up figures do: let the app settle
    console.log(`  settled (page idle 1 s) ${ms(settledAfter)} after the document was shown, then 3 s more`);
    if (titles.current() !== `${name} — veltrin`) console.log(`  note: the title is "${titles.current()}"`);
    printPss('PSS with the 1 MiB document open, idle', processTreePss(app.process.pid));
  } finally {
    titles?.stop();
    await app.quit();
  }
}

let phase = Date.now();
await secondLaunches();
console.log(`  (phase took ${seconds(phase)})`);
phase = Date.now();
await startWithLargeFile();
console.log(`  (phase took ${seconds(phase)})`);
console.log(`total ${seconds(benchStart)}; documents in ${dir}`);
