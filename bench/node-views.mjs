// Per-node cost of the editor's views, in the real window: the same document opened with
// the editor's own list-item view, eager inline math and whole-document heading-id and
// list-order plugins ("own", the page's `veltrinFastViews` switch off) and with the
// cheap views ("fast", the default). Each mode runs in a fresh app: open through the
// page's dispatcher, DOM elements and typeset formulas once the page is idle, the memory
// of all the app's processes, and keystrokes (keydown -> the editor's DOM changed ->
// the next frame rendered) in the middle and at the end of the document. Each figure is
// printed beside the "own" figure of the same run, with the ratio.
//
// The document is bench/fixtures.js's mixed Markdown with inline formulas added to
// every fourth paragraph (SIZE bytes before they are added, 1 MiB by default).
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- node bench/node-views.mjs
import { launchApp, tempDir, writeFixture } from '../tests/e2e/harness.js';
import { generateMarkdown, lastParagraph } from './fixtures.js';
import { processTreePss } from './memory.js';
import { allowLongScripts, median, openThroughDispatcher, settle, sleep, watchTitle } from './probes.js';

const size = Number(process.env.SIZE ?? 1024 * 1024);
const keystrokes = Number(process.env.KEYS ?? 3);
const dir = tempDir('veltrin-bench-');
const benchStart = Date.now();
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(0)} s`;

// Adds an inline formula to every fourth plain paragraph.
function withFormulas(markdown) {
  let paragraph = 0;
  return markdown
    .split('\n\n')
    .map((block) => {
      if (!/^[A-Z][a-z]/.test(block) || block.includes('\n')) return block;
      paragraph += 1;
      return paragraph % 4 === 0 ? `${block} So $x_{${paragraph}}^2 + \\frac{a}{b}$ holds.` : block;
    })
    .join('\n\n');
}

const tag = 'node views';
const markdown = withFormulas(generateMarkdown(size, { tag }));
const lastText = lastParagraph(size, tag);

// Puts the caret at the end of a paragraph (`where`: 'middle' or 'end' of the document),
// then types one character and answers page ms from keydown to the editor's DOM change
// and to the next rendered frame.
async function keystroke(app, where) {
  await app.script(
    `const where = arguments[0];
     const pm = document.querySelector('#editor .ProseMirror');
     const paragraphs = [...pm.children].filter((el) => el.localName === 'p' && el.textContent.length > 20);
     const block = where === 'end' ? paragraphs[paragraphs.length - 1] : paragraphs[Math.floor(paragraphs.length / 2)];
     pm.focus();
     block.scrollIntoView({ block: 'center' });
     const range = document.createRange();
     range.selectNodeContents(block);
     range.collapse(false);
     getSelection().removeAllRanges();
     getSelection().addRange(range);
     const record = (window.__keyProbe = {});
     const onKey = (event) => {
       if (event.key !== 'x' || record.keydown !== undefined) return;
       record.keydown = performance.now();
       const observer = new MutationObserver(() => {
         observer.disconnect();
         record.changed = performance.now();
         requestAnimationFrame(() => {
           const channel = new MessageChannel();
           channel.port1.onmessage = () => { record.painted = performance.now(); };
           channel.port2.postMessage(null);
         });
       });
       observer.observe(pm, { subtree: true, childList: true, characterData: true });
       removeEventListener('keydown', onKey, true);
     };
     addEventListener('keydown', onKey, true);
     return true;`,
    where,
  );
  await sleep(300);
  await app.driver.actions({ async: true }).sendKeys('x').perform();
  let record;
  for (;;) {
    record = await app.script('return window.__keyProbe');
    if (record.painted !== undefined) break;
    await sleep(20);
  }
  return { changed: record.changed - record.keydown, painted: record.painted - record.keydown };
}

async function measure(mode) {
  const app = await launchApp();
  let titles;
  try {
    await allowLongScripts(app);
    titles = await watchTitle(app);
    await settle(app);
    await app.script('window.veltrinFastViews = arguments[0]; return true;', mode === 'fast');
    const name = `node-views-${mode}.md`;
    const file = writeFixture(dir, name, markdown);
    const open = await openThroughDispatcher(app, titles, file, { lastText, name, timeout: 1800000 });
    const settled = await settle(app);
    console.log(`  (${mode}: opened, ${seconds(benchStart)} since the start; content ${Math.round(open.content)} ms, painted ${Math.round(open.painted)} ms)`);
    const counts = await app.script(`
      const pm = document.querySelector('#editor .ProseMirror');
      return { elements: pm.getElementsByTagName('*').length,
               items: pm.querySelectorAll('.milkdown-list-item-block').length,
               formulas: pm.querySelectorAll('span[data-type="math_inline"]').length,
               typeset: pm.querySelectorAll('span[data-type="math_inline"] .katex').length };`);
    const pss = processTreePss(app.process.pid).total;
    console.log(`  (${mode}: ${JSON.stringify(counts)}, PSS ${(pss / 1024).toFixed(0)} MiB)`);
    const keys = { middle: [], end: [] };
    for (let i = 0; i < keystrokes; i++) {
      for (const where of ['middle', 'end']) {
        keys[where].push(await keystroke(app, where));
        console.log(`  (${mode}: keystroke ${where}: ${JSON.stringify(keys[where].at(-1))})`);
        await settle(app);
      }
    }
    console.log(`  (${mode}: keystrokes done, ${seconds(benchStart)} since the start)`);
    return { open, settled, counts, pss, keys };
  } finally {
    titles?.stop();
    await app.quit();
  }
}

const own = await measure('own');
const fast = await measure('fast');

const row = (label, before, after, unit = 'ms') => {
  const format = (v) => (unit === 'ms' ? `${Math.round(v)} ms` : unit === 'MiB' ? `${(v / 1024).toFixed(0)} MiB` : `${v}`);
  const ratio = before > 0 ? (after / before).toFixed(2) : 'n/a';
  console.log(`  ${label.padEnd(44)} ${format(after).padStart(10)}   own views ${format(before).padStart(10)}   ratio ${ratio}`);
};
const keyMedian = (m, where, key) => median(m.keys[where].map((k) => k[key]));

console.log(`\nnode views, ${markdown.length} bytes of mixed Markdown (${own.counts.items} list items, ${own.counts.formulas} inline formulas); fast views beside the editor's own views:`);
row('open: dispatch -> document in the editor', own.open.content, fast.open.content);
row('open: dispatch -> next frame rendered', own.open.painted, fast.open.painted);
row('open: then idle (1 s quiet) after', own.settled, fast.settled);
row('DOM elements in the editor', own.counts.elements, fast.counts.elements, 'count');
row('inline formulas typeset when idle', own.counts.typeset, fast.counts.typeset, 'count');
row('PSS of all processes, idle after the open', own.pss, fast.pss, 'MiB');
for (const where of ['middle', 'end']) {
  row(`keystroke (${where}): keydown -> DOM changed`, keyMedian(own, where, 'changed'), keyMedian(fast, where, 'changed'));
  row(`keystroke (${where}): keydown -> frame rendered`, keyMedian(own, where, 'painted'), keyMedian(fast, where, 'painted'));
}
console.log(`  (keystrokes: medians of ${keystrokes} each; total ${seconds(benchStart)})`);
