// The outline in the real window: the sidebar's switch shows the headings of a 1 MiB file,
// a click on a heading in its last chunk (not parsed yet) scrolls the editor there and marks
// it; switching back shows the file tree as it was, with the open document marked. The
// toolbar keeps its buttons in their order, with the word count at its right end.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateMarkdown } from '../../bench/fixtures.js';
import { launchApp, tempDir, waitFor, writeFixture } from './harness.js';

const LAST = 'The heading at the very end';
// Enough text after it for the heading to reach the top of the view.
const CLOSING = Array.from({ length: 40 }, (_, i) => `Closing paragraph ${i + 1}.\n\n`).join('');

test('the outline jumps to a heading in the last chunk of a 1 MiB file, and the tree comes back as it was', async () => {
  const dir = tempDir();
  writeFixture(dir, 'other.md', '# Other\n');
  const file = writeFixture(dir, 'large.md', `${generateMarkdown(1024 * 1024)}\n## ${LAST}\n\n${CLOSING}`);
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(() => app.script('return document.querySelectorAll("#sidebar > .tree .tree-file").length === 2'), { what: 'the tree' });
    const tree = await app.script(`
      return {
        labels: [...document.querySelectorAll('#sidebar > .tree .tree-file')].map((label) => label.textContent),
        open: [...document.querySelectorAll('#sidebar > .tree .tree-open')].map((label) => label.textContent),
        toolbar: [...document.querySelectorAll('#toolbar > *')].map((element) => element.id || element.className),
      };`);
    assert.deepEqual(tree, {
      labels: ['large.md', 'other.md'],
      open: ['large.md'],
      toolbar: ['btn-open', 'btn-save', 'btn-save-as', 'export-menu', 'view-switch', 'word-count'],
    });
    await waitFor(() => app.script('return /^[\\d,]+ words$/.test(document.getElementById("word-count").textContent)'), { what: 'the word count' });

    await app.driver.findElement({ css: '.sidebar-tab-outline' }).click();
    await waitFor(() => app.script('return document.querySelectorAll(".outline-item").length > 10'), { what: 'the outline' });
    const placeholderBefore = await app.script(
      `return [...document.querySelectorAll('#editor .md-chunk')].some((box) => box.textContent.includes(arguments[0]))`,
      LAST,
    );
    assert.equal(placeholderBefore, true, 'the last heading starts in an unparsed chunk');
    // The list puts in only the items near the sidebar's view: scroll it to its end.
    await app.script(`const sidebar = document.getElementById('sidebar'); sidebar.scrollTop = sidebar.scrollHeight; return true;`);
    await waitFor(
      () => app.script(`const items = [...document.querySelectorAll('.outline-item')]; return items[items.length - 1]?.textContent === arguments[0];`, LAST),
      { what: 'the last heading in the outline' },
    );
    const items = await app.driver.findElements({ css: '.outline-item' });
    const lastItem = items[items.length - 1];
    assert.equal(await app.script('return arguments[0].textContent', lastItem), LAST);
    await lastItem.click();
    await waitFor(
      () =>
        app.script(
          `const heading = [...document.querySelectorAll('#editor .ProseMirror h2')].find((h) => h.textContent === arguments[0]);
           if (!heading) return false;
           const top = heading.getBoundingClientRect().top - document.getElementById('editor').getBoundingClientRect().top;
           return Math.abs(top) < 40;`,
          LAST,
        ),
      { what: 'the heading at the top of the editor' },
    );
    const marked = await app.script('return document.querySelector(".outline-current")?.textContent');
    assert.equal(marked, LAST);
    await app.screenshot('outline');

    await app.driver.findElement({ css: '.sidebar-tab-files' }).click();
    const back = await app.script(`
      return {
        treeShown: getComputedStyle(document.querySelector('#sidebar > .tree')).display !== 'none',
        outlineShown: !document.querySelector('.outline').hidden,
        open: [...document.querySelectorAll('#sidebar > .tree .tree-open')].map((label) => label.textContent),
      };`);
    assert.deepEqual(back, { treeShown: true, outlineShown: false, open: ['large.md'] });
    await app.screenshot('outline-after');
  } finally {
    await app.quit();
  }
});
