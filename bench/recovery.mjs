// Cost of one recovery copy of a dirty document at 100 KiB and 1 MiB, in the real window:
// the page's read of the document as Markdown and the round trip of `write_recovery`
// (channel, JSON, native write with fsync), as the page itself records them in its
// performance timeline; beside them, as a peer measured in the same run, the round trip of
// `save_file` with the same text. Then the native write alone (bench/recovery_write.cpp).
// The target: one copy costs the page well under its interval (at most a fifth of it by
// construction, since the interval grows with the read). Run with `make bench`, or alone:
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/recovery.mjs
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launchApp, buildDir, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { allowLongScripts, ms, openThroughDispatcher, settle, watchTitle } from './probes.js';

const dir = tempDir('veltrin-bench-recovery-');

async function measureAt(bytes, label) {
  const app = await launchApp();
  try {
    await allowLongScripts(app);
    const titles = await watchTitle(app);
    const file = writeFixture(dir, `doc-${bytes}.md`, generateMarkdown(bytes, { seed: 7 }));
    await openThroughDispatcher(app, titles, file, { lastText: lastParagraph(bytes), name: path.basename(file), timeout: 600000 });
    await settle(app);
    // One change at the end of the document makes it dirty and schedules a copy.
    await app.script(`
      const blocks = document.querySelectorAll('#editor .ProseMirror > *');
      const last = blocks[blocks.length - 1];
      const range = document.createRange();
      range.selectNodeContents(last);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return true;`);
    const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
    await surface.sendKeys('x');
    const entries = await waitFor(
      () => app.script(`
        const read = performance.getEntriesByName('veltrin-recovery-read');
        const write = performance.getEntriesByName('veltrin-recovery-write');
        return write.length ? { read: read[0].duration, write: write[0].duration } : null;`),
      { what: 'the first recovery copy', timeout: 300000 },
    );
    const peer = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const content = 'x'.repeat(arguments[0]);
      const started = performance.now();
      window.webkit.messageHandlers.veltrin
        .postMessage(JSON.stringify({ cmd: 'save_file', args: { path: arguments[1], content } }))
        .then(() => done(performance.now() - started), (e) => done(String(e)));`, bytes, path.join(dir, `peer-${bytes}.md`));
    console.log(
      `${label}: page read (text of the last change report) ${ms(entries.read)}, write_recovery round trip ${ms(entries.write)}, ` +
        `page total ${ms(entries.read + entries.write)} (target: under the ${ms(Math.max(2000, entries.read * 5))} interval; ` +
        `peer save_file round trip ${ms(peer)}, ratio ${(entries.write / peer).toFixed(2)})`,
    );
  } finally {
    await app.quit();
  }
}

await measureAt(100 * 1024, '100 KiB');
await measureAt(1024 * 1024, '1 MiB');
console.log(execFileSync(path.join(buildDir, 'recovery_write_bench'), [tempDir('veltrin-bench-native-')]).toString().trim());
