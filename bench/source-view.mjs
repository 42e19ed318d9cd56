// The switch between the rich view and the source view in the real window, at 100 KiB, 1 MiB
// and 20 MiB of generated mixed Markdown (bench/fixtures.js): the time from the switch to the
// next frame with the other view in place, to the source view, back without an edit, and back
// after one edit (the rich view built again from the text: only what is near the screen is
// parsed, the time of those parses printed beside it). The peer is the same document's open
// in the same run (the editor built for the file's text, to the document shown): switching
// back after an edit should cost about that, and far less than parsing the whole file.
// Run alone (SIZES=1 limits the sizes, in MiB):
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/source-view.mjs
import { launchApp, tempDir, writeFixture, waitForWindowTitle } from '../tests/e2e/harness.js';
import { generateMarkdown } from './fixtures.js';
import { allowLongScripts, ms as fmt, settle, sleep } from './probes.js';

const sizes = (process.env.SIZES ?? '0.1,1,20').split(',').map(Number);
const dir = tempDir('veltrin-bench-source-');
const TARGET_MS = { toSource: 200, back: 100 };

// Clicks the switch and answers the time to the first frame after the asked-for view is in
// place, and the chunk parses run meanwhile.
function switchTo(app, wanted) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const wanted = arguments[0];
     const parsesBefore = performance.getEntriesByName('veltrin-chunk-parse-page').length;
     const start = performance.now();
     document.getElementById('btn-source').click();
     const ready = () => wanted === 'source'
       ? !document.getElementById('source-view').hidden && document.querySelector('#source-view .cm-line')
       : document.getElementById('source-view').hidden && !document.getElementById('editor').hidden && document.querySelector('#editor .ProseMirror');
     const check = () => {
       if (!ready()) return requestAnimationFrame(check);
       requestAnimationFrame(() => {
         const parses = performance.getEntriesByName('veltrin-chunk-parse-page').slice(parsesBefore);
         done({ ms: performance.now() - start, parseMs: parses.reduce((sum, e) => sum + e.duration, 0) });
       });
     };
     check();`,
    wanted,
  );
}

// Types one character into the source view at its caret (as an input event would).
function typeInSource(app) {
  return app.script(`
    const content = document.querySelector('#source-view .cm-content');
    content.focus();
    document.execCommand('insertText', false, 'k');
    return true;`);
}

console.log('source view switch (ms to the next frame with the other view in place)');
console.log('size      | to source | back, unedited | back, edited (chunk parses) | peer: open of the file');
for (const size of sizes) {
  const bytes = Math.round(size * 1048576);
  const file = writeFixture(dir, `doc-${size}.md`, generateMarkdown(bytes, { seed: 7 }));
  const app = await launchApp({ args: [file] });
  try {
    await allowLongScripts(app);
    await waitForWindowTitle(app, `doc-${size}.md — veltrin`);
    await settle(app);
    const open = await app.script(`
      const start = performance.getEntriesByName('veltrin:editor-start')[0]?.startTime;
      const shown = performance.getEntriesByName('veltrin:document-shown')[0]?.startTime;
      return start != null && shown != null ? shown - start : null;`);
    const toSource = await switchTo(app, 'source');
    await sleep(500);
    const back = await switchTo(app, 'rich');
    await sleep(500);
    await switchTo(app, 'source');
    await sleep(300);
    await typeInSource(app);
    await sleep(300);
    const edited = await switchTo(app, 'rich');
    console.log(
      `${String(size).padEnd(5)} MiB | ${fmt(toSource.ms).padEnd(9)} | ${fmt(back.ms).padEnd(14)} | ${`${fmt(edited.ms)} (${fmt(edited.parseMs)})`.padEnd(27)} | ${fmt(open)}`,
    );
  } finally {
    await app.quit();
  }
}
console.log(`targets: to source ${TARGET_MS.toSource} ms, back ${TARGET_MS.back} ms at every size; back after an edit about the peer's open`);
