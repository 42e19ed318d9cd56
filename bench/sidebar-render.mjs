// Time to show a folder of 10,000 entries in the sidebar of the real window: from the click
// on the folder's label to the frame after its last entry is in place (list_dir, the
// channel, building the list in batches, layout and paint), median of 5 folders; and the
// longest time the page's event thread was held meanwhile (how long the window froze). Beside it, the floor:
// the same listing fetched over the channel and parsed, with nothing built. Run with
// `make bench`, or alone:
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/sidebar-render.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchApp, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { processTreePss } from './memory.js';

const entries = Number(process.env.ENTRIES ?? 10000);
const runs = 5;
const dir = tempDir('veltrin-bench-sidebar-');
const doc = writeFixture(dir, 'doc.md', '# Big folders\n');
for (let run = 1; run <= runs; run++) {
  const folder = path.join(dir, `big${run}`);
  mkdirSync(folder);
  for (let i = 0; i < entries; i++) {
    if (i % 50 === 0) mkdirSync(path.join(folder, `Folder ${i}`));
    else writeFileSync(path.join(folder, `note-${i}${i % 3 ? '.md' : '.txt'}`), '');
  }
}

// CPU time (user + system, ms) used so far by the app and the processes it started: on a
// busy machine it tells the work done apart from the time spent waiting for a core.
function cpuMs(pid) {
  let ticks = 0;
  for (const { pid: each } of processTreePss(pid).processes) {
    try {
      const fields = readFileSync(`/proc/${each}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return (ticks * 1000) / 100;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const app = await launchApp({ args: [doc] });
try {
  await waitFor(() => app.script('return document.querySelectorAll("#sidebar span").length === ' + (runs + 1)), {
    what: 'the tree',
    timeout: 60000,
  });
  const shown = [];
  const longestTask = [];
  const cpu = [];
  for (let run = 1; run <= runs; run++) {
    const cpuBefore = cpuMs(app.process.pid);
    const result = await app.driver.executeAsyncScript(
      `const [name, count, done] = arguments;
       const label = [...document.querySelectorAll('#sidebar span')].find((s) => s.textContent === '\\u25B8 ' + name);
       let last = performance.now();
       let longest = 0;
       const beat = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
       const start = performance.now();
       label.click();
       const check = () => {
         const list = label.nextElementSibling;
         if (list && list.children.length === count) {
           list.getBoundingClientRect();
           requestAnimationFrame(() => requestAnimationFrame(() => {
             clearInterval(beat);
             done({ ms: performance.now() - start, longest });
           }));
         } else setTimeout(check, 1);
       };
       check();`,
      `big${run}`,
      entries,
    );
    cpu.push(cpuMs(app.process.pid) - cpuBefore);
    shown.push(result.ms);
    longestTask.push(result.longest);
  }
  const floor = [];
  for (let run = 1; run <= runs; run++) {
    floor.push(
      await app.driver.executeAsyncScript(
        `const [folder, done] = arguments;
         const start = performance.now();
         window.webkit.messageHandlers.veltrin.postMessage(JSON.stringify({ cmd: 'list_dir', args: { path: folder } }))
           .then((text) => { JSON.parse(text); done(performance.now() - start); });`,
        path.join(dir, `big${run}`),
      ),
    );
  }
  const m = median(shown);
  const f = median(floor);
  console.log(`sidebar: click -> ${entries} entries shown and painted (median of ${runs}): ${m.toFixed(0)} ms (target: no freeze beyond a moment)`);
  console.log(`  CPU time of the app's processes over the same span (median): ${median(cpu).toFixed(0)} ms`);
  console.log(`  longest stretch without a 5 ms timer firing meanwhile (median): ${median(longestTask).toFixed(0)} ms`);
  console.log(`  floor, list_dir over the channel and JSON.parse only (median of ${runs}): ${f.toFixed(0)} ms`);
  console.log(`  ratio: ${(m / f).toFixed(1)}x`);
} finally {
  await app.quit();
}
