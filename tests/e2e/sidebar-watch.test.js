// The sidebar follows its folders and can be widened, in the real window: files created,
// renamed and removed by another program show in the tree with open folders left open; the
// divider drags; a narrow window narrows the editor's margins.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchApp, tempDir, writeFixture, waitFor, editorText, dragWithMouse } from './harness.js';

const run = promisify(execFile);

function treeLabels(app) {
  return app.script(`return [...document.querySelectorAll('#sidebar span')].map((s) => s.textContent)`);
}

function waitForLabels(app, expected) {
  return waitFor(async () => JSON.stringify(await treeLabels(app)) === JSON.stringify(expected), {
    what: `the tree ${JSON.stringify(expected)}`,
  });
}

test('files created, renamed and removed by another program show in the tree; an open folder stays open', async () => {
  const dir = tempDir();
  mkdirSync(path.join(dir, 'docs'));
  writeFixture(path.join(dir, 'docs'), 'inner.md', 'inner\n');
  const file = writeFixture(dir, 'notes.md', '# Notes\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitForLabels(app, ['\u25B8 docs', 'notes.md']);
    await app.script(`[...document.querySelectorAll('#sidebar span')].find((s) => s.textContent.endsWith('docs')).click()`);
    await waitForLabels(app, ['\u25BE docs', 'inner.md', 'notes.md']);

    writeFileSync(path.join(dir, 'added.md'), 'new\n');
    await waitForLabels(app, ['\u25BE docs', 'inner.md', 'added.md', 'notes.md']);
    writeFileSync(path.join(dir, 'docs', 'deeper.md'), 'new\n');
    renameSync(path.join(dir, 'added.md'), path.join(dir, 'renamed.md'));
    await waitForLabels(app, ['\u25BE docs', 'deeper.md', 'inner.md', 'notes.md', 'renamed.md']);
    rmSync(path.join(dir, 'renamed.md'));
    await waitForLabels(app, ['\u25BE docs', 'deeper.md', 'inner.md', 'notes.md']);
  } finally {
    await app.quit();
  }
});

test('the divider widens the sidebar; a narrow window narrows the editor\'s side margins', async () => {
  const dir = tempDir();
  const file = writeFixture(dir, 'notes.md', '# Notes\n\nSome words to see how wide the text column is.\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(async () => (await editorText(app))?.includes('Some words'), { what: 'the file' });
    const margin = () => app.script('return parseFloat(getComputedStyle(document.querySelector("#editor .ProseMirror")).paddingLeft)');
    assert.equal(await margin(), 120);
    const divider = await app.script('const box = document.getElementById("sidebar-divider").getBoundingClientRect(); return [box.left + box.width / 2, box.top + 100];');
    const before = await app.script('return document.getElementById("sidebar").getBoundingClientRect().width');
    await dragWithMouse(divider, [divider[0] + 120, divider[1]]);
    const after = await app.script('return document.getElementById("sidebar").getBoundingClientRect().width');
    assert.ok(Math.abs(after - before - 120) <= 4, `the sidebar went from ${before} to ${after} px`);

    const id = await app.windowId();
    await run('xdotool', ['windowsize', '--sync', id, '640', '600']);
    await waitFor(async () => (await app.script('return innerWidth')) <= 640, { what: 'the narrow window' });
    await app.script('document.getElementById("sidebar").style.width = ""');
    const narrow = await margin();
    const column = await app.script('return document.querySelector("#editor .ProseMirror p").getBoundingClientRect().width');
    assert.ok(narrow < 70, `the margin at 640 px is ${narrow} px`);
    assert.ok(column > 250, `the text column at 640 px is ${column} px wide`);
  } finally {
    await app.quit();
  }
});
