// Later starts that come while the first instance is still starting: its page has not run
// yet, and each later start's file is kept for it and handed over once the page listens,
// exactly once. The later starts run as a user's would (no WebDriver); the first one is
// driven, and the page's timeline names every open-path event it received.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { editorText, isolatedEnv, launchApp, runBinary, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);
const applicationId = 'com.orvanta.veltrin';

// The open-path events the page has received, in order.
const receivedOpens = (app) => app.script(`return performance.getEntriesByName('veltrin:event:open-path').map((span) => span.detail)`);

async function nameIsOwned() {
  const { stdout } = await run('dbus-send', [
    '--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.NameHasOwner', `string:${applicationId}`,
  ]);
  return stdout.includes('boolean true');
}

test('a second launch 100 ms after the first start opens its file', async () => {
  const dir = tempDir();
  const first = writeFixture(dir, 'first.md', '# First\n\nthe first file\n');
  const second = writeFixture(dir, 'second.md', '# Second\n\nthe second file\n');
  const starting = launchApp({ args: [first] });
  await new Promise((r) => setTimeout(r, 100));
  const launch = await runBinary([second], { env: isolatedEnv() });
  const app = await starting;
  try {
    assert.equal(launch.code, 0, launch.output);
    await waitFor(async () => (await editorText(app))?.includes('the second file'), { what: 'the second file in the editor' });
    await waitForWindowTitle(app, 'second.md \u2014 veltrin');
    assert.deepEqual(await receivedOpens(app), [second]);
  } finally {
    await app.quit();
  }
});

test('a burst of starts while the first one starts hands every file over exactly once', async () => {
  const dir = tempDir();
  const first = writeFixture(dir, 'file0.md', 'file 0\n');
  const later = Array.from({ length: 19 }, (_, i) => writeFixture(dir, `file${i + 1}.md`, `file ${i + 1}\n`));
  const starting = launchApp({ args: [first] });
  // All at once as soon as the first start holds the name, long before its page is ready.
  await waitFor(nameIsOwned, { interval: 5, what: 'the first start to hold the name' });
  const launches = await Promise.all(later.map((file) => runBinary([file], { env: isolatedEnv() })));
  const app = await starting;
  try {
    for (const launch of launches) assert.equal(launch.code, 0, launch.output);
    const received = await waitFor(async () => {
      const opens = await receivedOpens(app);
      return opens.length >= later.length ? opens : null;
    }, { what: 'every handed-over file' });
    assert.deepEqual([...received].sort(), [...later].sort());
  } finally {
    await app.quit();
  }
});
