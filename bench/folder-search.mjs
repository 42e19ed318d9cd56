// Prints the figures of bench/folder-search.cpp (the quick open listing and the folder
// search beside grep -r on the same notes), built by `make native` as
// build/native/bench_folder_search, and then the same in the real window: the listing's
// round trip from the page, and a search typed into the sidebar's Search view to its first
// file shown and to its summary. NOTES="1000 10000" chooses the folder sizes.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, launchApp, tempDir, waitFor } from '../tests/e2e/harness.js';

const sizes = (process.env.NOTES ?? '1000 10000').split(/\s+/).filter(Boolean);
process.stdout.write(execFileSync(path.join(buildDir, 'bench_folder_search'), sizes, { encoding: 'utf8' }));

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Notes laid out as the native benchmark lays them out, the word in every tenth.
function makeTree(notes) {
  const root = tempDir('veltrin-bench-search-');
  for (let i = 0; i < notes; i++) {
    const folder = Math.floor(i / 10);
    const dir = path.join(root, `f${Math.floor(folder / 100)}`, `f${Math.floor(folder / 10) % 10}`, `f${folder % 10}`);
    mkdirSync(dir, { recursive: true });
    const body = 'the notes of a meeting plan with a list for the week and tasks. '.repeat(30);
    writeFileSync(path.join(dir, `note-${i}.md`), `# Note ${i}\n\n${body}\n\n${i % 10 === 0 ? 'A lantern in the middle.\n\n' : ''}${body}\n`);
  }
  writeFileSync(path.join(root, 'start.md'), '# Start\n');
  return root;
}

for (const notes of sizes.map(Number)) {
  const root = makeTree(notes);
  const app = await launchApp({ args: [path.join(root, 'start.md')] });
  try {
    await waitFor(() => app.script('return document.querySelectorAll("#sidebar .tree span").length > 0'), { what: 'the tree' });
    const listing = [];
    const first = [];
    const total = [];
    for (let run = 0; run < 5; run++) {
      listing.push(
        await app.driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           const start = performance.now();
           window.webkit.messageHandlers.veltrin.postMessage({ cmd: 'list_markdown_files', args: { root: arguments[0] } })
             .then(() => done(performance.now() - start));`,
          root,
        ),
      );
      const [shown, ended] = await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         document.querySelector('.sidebar-tab-search').click();
         const view = document.querySelector('.folder-search');
         const field = view.querySelector('.folder-search-field');
         const status = view.querySelector('.folder-search-status');
         field.value = 'lantern ' + arguments[0];
         field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
         field.value = 'lantern';
         const start = performance.now();
         field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
         let shown = null;
         const frame = () => {
           const now = performance.now();
           if (shown === null && view.querySelector('.folder-search-file')) shown = now - start;
           if (/matches in/.test(status.textContent)) done([shown ?? now - start, now - start]);
           else requestAnimationFrame(frame);
         };
         requestAnimationFrame(frame);`,
        run,
      );
      first.push(shown);
      total.push(ended);
    }
    const status = await app.script('return document.querySelector(".folder-search-status").textContent');
    console.log(`in the window, ${notes} notes (${status})`);
    console.log(`  quick-open listing round trip  ${median(listing).toFixed(1).padStart(8)} ms`);
    console.log(`  search first file painted      ${median(first).toFixed(1).padStart(8)} ms   (target: under 100 ms)`);
    console.log(`  search summary painted         ${median(total).toFixed(1).padStart(8)} ms`);
  } finally {
    await app.quit();
    rmSync(root, { recursive: true, force: true });
  }
}
