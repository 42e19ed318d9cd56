// Export figures: for a 100 KiB and a 1 MiB document, the time from choosing "Word (docx)"
// in the Export menu to the toast "Exported: ...", split into its parts, beside a bare
// Pandoc run on the same file (the floor); and the page time of the HTML export at 1 MiB,
// beside markdown-it rendering the same text in Node. Targets: Word export "the window
// stays responsive while Pandoc runs" (no figure); HTML export at 1 MiB "well under a
// second of page time". One run each (the 1 MiB document takes long to load). Run with
// `make bench`, or alone:
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/export.mjs
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { binary, launchApp, tempDir, waitFor, writeFixture } from '../tests/e2e/harness.js';
import { answerSaveDialog } from '../tests/e2e/save-dialog.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { allowLongScripts, documentShown, installDocumentProbe, ms, settle } from './probes.js';
import { exportRenderer } from '../page/export/export-renderer.js';

const dir = tempDir('veltrin-bench-export-');
const pandoc = path.join(path.dirname(binary), 'pandoc');

// Records, in page ms, when each message to the native side was sent and answered, and
// when the toast's text changed.
async function installChannelProbe(app) {
  await app.script(`
    const probe = (window.__exportProbe = { messages: [], toasts: [] });
    const channel = window.webkit.messageHandlers.veltrin;
    const post = channel.postMessage.bind(channel);
    channel.postMessage = (text) => {
      const message = JSON.parse(text);
      const entry = { name: message.cmd ?? message.facility, sent: performance.now() };
      probe.messages.push(entry);
      const answer = post(text);
      answer.then(() => (entry.answered = performance.now()), () => (entry.answered = performance.now()));
      return answer;
    };
    new MutationObserver(() => {
      probe.toasts.push({ text: document.getElementById('toast').textContent, at: performance.now() });
    }).observe(document.getElementById('toast'), { childList: true, characterData: true, subtree: true });
    return true;`);
}

const probeNow = (app) => app.script('return performance.now()');
const probeRecord = (app) => app.script('return window.__exportProbe');

async function choose(app, format) {
  await app.driver.findElement({ css: '#btn-export' }).click();
  const chosenAt = await probeNow(app);
  await app.driver.findElement({ css: `#export-dropdown button[data-format="${format}"]` }).click();
  return chosenAt;
}

async function exportOnce(app, format, out) {
  await app.script('window.__exportProbe.messages = []; window.__exportProbe.toasts = []; return true;');
  const chosenAt = await choose(app, format);
  await answerSaveDialog(app, out);
  const expected = `Exported: ${out}`;
  await waitFor(async () => (await probeRecord(app)).toasts.some((t) => t.text === expected), {
    what: 'the export toast',
    timeout: 600000,
    interval: 20,
  });
  const record = await probeRecord(app);
  const dialog = record.messages.find((m) => m.name === 'save_dialog');
  const command = record.messages.find((m) => m.name === (format === 'html' ? 'save_file' : 'export_pandoc'));
  const toast = record.toasts.find((t) => t.text === expected);
  return { chosenAt, dialog, command, toast };
}

function barePandoc(file, out) {
  const started = process.hrtime.bigint();
  execFileSync(pandoc, ['-f', 'gfm', '-t', 'docx', '-s', '-o', out, file]);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

async function withDocument(bytes, work) {
  const name = `export-${bytes}.md`;
  const file = writeFixture(dir, name, generateMarkdown(bytes));
  const app = await launchApp({ args: [file] });
  try {
    await allowLongScripts(app);
    await installDocumentProbe(app, lastParagraph(bytes));
    await documentShown(app);
    await settle(app);
    await installChannelProbe(app);
    await work(app, file);
  } finally {
    await app.quit();
  }
}

async function wordExport(bytes, label) {
  await withDocument(bytes, async (app, file) => {
    const out = path.join(dir, `word-${bytes}.docx`);
    const { chosenAt, dialog, command, toast } = await exportOnce(app, 'docx', out);
    const floor = barePandoc(file, path.join(dir, `floor-${bytes}.docx`));
    const pandocPart = command.answered - command.sent;
    console.log(`Word export of a ${label} document (${bytes} bytes, 1 run):`);
    console.log(`  choosing "Word (docx)" -> toast: ${ms(toast.at - chosenAt)} (includes driving the save dialog with xdotool)`);
    console.log(`  dialog answered -> toast: ${ms(toast.at - dialog.answered)}`);
    console.log(`    of which export_pandoc sent -> answered: ${ms(pandocPart)}`);
    console.log(`  floor, bare pandoc -f gfm -t docx on the same file: ${ms(floor)}; ratio ${(pandocPart / floor).toFixed(2)}`);
  });
}

async function htmlExport(bytes, label) {
  await withDocument(bytes, async (app, file) => {
    const out = path.join(dir, `page-${bytes}.html`);
    const { dialog, command, toast } = await exportOnce(app, 'html', out);
    const text = readFileSync(file, 'utf8');
    const started = process.hrtime.bigint();
    exportRenderer.render(text);
    const nodeRender = Number(process.hrtime.bigint() - started) / 1e6;
    const pageTime = command.sent - dialog.answered + (toast.at - command.answered);
    console.log(`HTML export of a ${label} document (${bytes} bytes, 1 run; target: well under 1000 ms of page time):`);
    console.log(`  page time (read the editor, render, build; then the toast): ${ms(pageTime)}`);
    console.log(`    dialog answered -> save_file sent: ${ms(command.sent - dialog.answered)}`);
    console.log(`    save_file sent -> answered (native write): ${ms(command.answered - command.sent)}`);
    console.log(`  floor, markdown-it rendering the file's text in Node: ${ms(nodeRender)}; ratio ${(pageTime / nodeRender).toFixed(2)}`);
  });
}

// ONLY=html or ONLY=word runs just that part.
const only = process.env.ONLY;
if (only !== 'html') {
  await wordExport(100 * 1024, '100 KiB');
  await wordExport(1024 * 1024, '1 MiB');
}
if (only !== 'word') await htmlExport(1024 * 1024, '1 MiB');
