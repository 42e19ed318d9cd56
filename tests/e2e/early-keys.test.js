// Keys typed the moment the window appears, as a user who starts `veltrin notes.md` and
// types at once: the window shows before its page has run a line of script, and every key
// typed into it from then on is in the document, in order. Real key events through the X
// server into the focused window; the program runs as a user starts it (no WebDriver).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { binary, isolatedEnv, tempDir, waitFor, writeFixture } from './harness.js';

const run = promisify(execFile);

// The program's window as soon as it is mapped: looked for every few milliseconds
// (`xdotool search --sync` looks only twice a second, long after the page is ready).
async function windowWhenMapped(pid) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ({ stdout: '' }));
    const ids = stdout.trim().split('\n').filter(Boolean);
    if (ids.length > 0) return ids[ids.length - 1];
    if (Date.now() > deadline) throw new Error('the window never showed');
    await new Promise((r) => setTimeout(r, 2));
  }
}

const windowName = async (id) => (await run('xdotool', ['getwindowname', id])).stdout.replace(/\n$/, '');

// Three launches: keys typed at once, and keys typed over the moment the page takes them
// from the window (the first ones held natively, the later ones straight into the page),
// with a Return among them. The caret is at the start of the first heading.
const launches = [
  { keys: [['type', '--delay', '1', 'abc']], saved: '# abcNotes\n\nsome text\n' },
  { keys: [['type', '--delay', '1', 'abc']], saved: '# abcNotes\n\nsome text\n' },
  {
    keys: [['type', '--delay', '20', 'Typed over'], ['key', 'Return'], ['type', '--delay', '20', 'the hand-over ']],
    saved: '# Typed over\n\n# the hand-over Notes\n\nsome text\n',
  },
];

test('keys typed as soon as the window is mapped are all in the saved document, in order', async () => {
  for (const [index, { keys, saved }] of launches.entries()) {
    const file = writeFixture(tempDir(), 'notes.md', '# Notes\n\nsome text\n');
    const child = spawn(binary, [file], { env: isolatedEnv(), stdio: 'ignore' });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    try {
      const id = await windowWhenMapped(child.pid);
      for (const step of keys) await run('xdotool', step);
      await waitFor(async () => (await windowName(id)) === '\u25CF notes.md \u2014 veltrin', { what: `launch ${index + 1}: the dirty mark` });
      // Ctrl+S comes after every key typed, in the same order, so it saves them all.
      await run('xdotool', ['key', 'ctrl+s']);
      await waitFor(async () => (await windowName(id)) === 'notes.md \u2014 veltrin', { what: `launch ${index + 1}: the save` });
      assert.equal(readFileSync(file, 'utf8'), saved, `launch ${index + 1}`);
    } finally {
      child.kill('SIGTERM');
      await exited;
    }
  }
});
