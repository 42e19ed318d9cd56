// The window as the desktop sees it when run from the build folder: its WM_CLASS names the
// desktop entry's StartupWMClass, and it carries the application icon compiled into the
// executable even with no icon theme installed that has it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchApp, tempDir } from './harness.js';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const entry = readFileSync(path.join(root, 'desktop/com.orvanta.veltrin.desktop'), 'utf8');

test('the window\'s class matches the desktop entry and it has the icon without an installed theme', async () => {
  // A data folder with GLib's schemas and the MIME database but no icons: only the
  // executable's own bundle can answer the icon name.
  const data = tempDir('veltrin-data-');
  for (const shared of ['glib-2.0', 'mime']) symlinkSync(`/usr/share/${shared}`, path.join(data, shared));
  const app = await launchApp({ env: { XDG_DATA_DIRS: data } });
  try {
    const id = await app.windowId();
    const { stdout: wmClass } = await run('xprop', ['-id', id, 'WM_CLASS']);
    const [instance, windowClass] = [...wmClass.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    assert.equal(instance, 'veltrin');
    assert.equal(windowClass, entry.match(/^StartupWMClass=(.*)$/m)[1]);
    assert.match(entry, /^Icon=com\.orvanta\.veltrin$/m);

    const { stdout: icon } = await run('xprop', ['-id', id, '-notype', '_NET_WM_ICON'], { maxBuffer: 1 << 26 });
    const sizes = [...icon.matchAll(/Icon \((\d+) x \d+\)/g)].map((m) => Number(m[1]));
    assert.ok(sizes.length > 0, `no icon on the window: ${icon.slice(0, 200)}`);
  } finally {
    await app.quit();
  }
});
