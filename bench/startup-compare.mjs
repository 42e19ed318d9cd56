// Start-up stages of two builds side by side: each document is opened as the startup file by
// the build before a change (BEFORE, a veltrin executable) and by this one, alternately in one
// run, so that load on the machine falls on both alike. Prints, per build, the median of each
// stage in ms from the page's own start: the first screen in the page, the text painted, the
// rest of the script having run, the editor started, the document in the editor and painted
// (the page's "veltrin:" marks; see startup-targets.mjs for what each means). The figures to
// read are the differences between the two rows.
//
// FILES names real documents to open instead of generated ones (a README full of HTML).
//
//   BEFORE=/path/to/old/build/native/veltrin [SIZES=4096,102400] [FILES=a.md,b.md] [RUNS=7] \
//     xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/startup-compare.mjs
import { existsSync } from 'node:fs';
import { binary, launchApp, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { generateMarkdown } from './fixtures.js';
import { median } from './probes.js';

const before = process.env.BEFORE;
if (!before || !existsSync(before)) {
  console.log('startup-compare: set BEFORE to the executable of the build to compare with');
  process.exit(0);
}
const programs = { before, now: binary };
const runs = Number(process.env.RUNS ?? 7);
const sizes = (process.env.SIZES ?? '4096,102400').split(',').map(Number);
const stages = ['first-screen', 'text-painted', 'script-end', 'editor-start', 'document-shown', 'document-painted'];
const dir = tempDir('veltrin-compare-');

async function stagesOf(program, file) {
  const app = await launchApp({ args: [file], program, env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
  try {
    await waitFor(() => app.script('return performance.getEntriesByName("veltrin:document-painted").length > 0'), { what: 'the document painted' });
    return await app.script(`return ${JSON.stringify(stages)}.map((name) => performance.getEntriesByName('veltrin:' + name)[0]?.startTime ?? null)`);
  } finally {
    await app.quit();
  }
}

const documents = process.env.FILES
  ? process.env.FILES.split(',').map((file) => [file, file])
  : sizes.map((bytes) => [`${bytes} bytes`, writeFixture(dir, `doc-${bytes}.md`, generateMarkdown(bytes))]);

for (const [name, file] of documents) {
  const rows = { before: [], now: [] };
  for (let i = 0; i < runs; i++) {
    for (const which of i % 2 ? ['now', 'before'] : ['before', 'now']) rows[which].push(await stagesOf(programs[which], file));
  }
  const line = (which) =>
    stages
      .map((stage, k) => {
        const values = rows[which].map((row) => row[k]).filter((value) => value !== null);
        return `${stage} ${values.length ? Math.round(median(values)) : '-'}`;
      })
      .join(', ');
  console.log(`${name}, ms from the page's start, medians of ${runs}:`);
  console.log(`  before: ${line('before')}`);
  console.log(`  now:    ${line('now')}`);
}
