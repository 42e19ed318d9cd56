// The command line: --help and --version answer on their own, with no display, no session
// bus and no hand-over to a running copy; other options still pass over as before.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  launchApp,
  runBinary,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  waitForWindowTitle,
  recordEvents,
  recordedEvents,
} from './harness.js';

// Nothing to show a window on and no bus to find a running copy through.
function bareEnv() {
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

test('--help and --version print, exit 0 and need no display', async () => {
  const cases = [
    { args: ['--help'], stdout: /^Usage: veltrin \[OPTION\.\.\.\] \[FILE\]\n[\s\S]*--version/ },
    { args: ['-h'], stdout: /^Usage: veltrin / },
    { args: ['--version'], stdout: /^veltrin 0\.1\.0\n$/ },
    { args: ['notes.md', '--version'], stdout: /^veltrin 0\.1\.0\n$/ },
    { args: ['--unknown', '--help'], stdout: /^Usage: veltrin / },
  ];
  for (const { args, stdout } of cases) {
    const result = await runBinary(args, { env: bareEnv() });
    assert.equal(result.code, 0, `${args.join(' ')}: ${result.output}`);
    assert.match(result.output, stdout, args.join(' '));
  }
});

test('an unknown option still starts the program, which then needs a display', async () => {
  const result = await runBinary(['--unknown-option'], { env: bareEnv() });
  assert.equal(result.code, 101, result.output);
  assert.match(result.output, /error while running the application: /);
});

test('--help and --version next to a running copy answer themselves and hand nothing over', async () => {
  const dir = tempDir();
  const skipped = writeFixture(dir, 'skipped.md', 'never opened\n');
  const handed = writeFixture(dir, 'handed.md', 'handed over\n');
  const app = await launchApp();
  try {
    await recordEvents(app);
    for (const option of ['--help', '--version']) {
      const result = await runBinary([option, skipped], { env: app.env });
      assert.equal(result.code, 0, result.output);
      assert.match(result.output, option === '--help' ? /^Usage: veltrin / : /^veltrin 0\.1\.0\n$/);
    }
    // A real hand-over afterwards arrives, and is the only one.
    const launch = await runBinary([handed], { env: app.env });
    assert.equal(launch.code, 0, launch.output);
    await waitFor(async () => (await editorText(app))?.includes('handed over'), { what: 'the handed-over file' });
    assert.deepEqual(await recordedEvents(app), [['open-path', handed]]);
  } finally {
    await app.quit();
  }
});

test('a relative path is taken from the launching folder, at the start and in a second launch', async () => {
  const dir = tempDir();
  writeFixture(dir, 'rel.md', 'the relative file\n');
  writeFixture(dir, 'beside.md', 'beside it\n');
  const other = path.join(dir, 'other');
  mkdirSync(other);
  const handed = writeFixture(other, 'handed.md', 'handed over from another folder\n');
  const app = await launchApp({ args: ['rel.md'], cwd: dir });
  try {
    await waitFor(async () => (await editorText(app))?.includes('the relative file'), { what: 'the relative file' });
    await waitFor(
      async () =>
        JSON.stringify(await app.script(`return [...document.querySelectorAll('#sidebar span')].map((s) => s.textContent)`)) ===
        JSON.stringify(['\u25B8 other', 'beside.md', 'rel.md']),
      { what: "the folder's tree" },
    );
    await recordEvents(app);
    // From a folder where no handed.md lies beside the running instance's own folder.
    const launch = await runBinary(['handed.md'], { env: app.env, cwd: other });
    assert.equal(launch.code, 0, launch.output);
    await waitFor(async () => (await editorText(app))?.includes('handed over from another folder'), { what: 'the handed-over file' });
    await waitForWindowTitle(app, 'handed.md \u2014 veltrin');
    assert.deepEqual(await recordedEvents(app), [['open-path', handed]]);
  } finally {
    await app.quit();
  }
});
