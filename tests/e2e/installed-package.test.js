// The Debian package on this machine: installed with apt, the program on the PATH starts
// from /usr/bin/veltrin with a file, its window belongs to the desktop entry, Markdown can be
// given to it as the default application, and removing the package leaves nothing behind.
// Runs only when VELTRIN_PACKAGE names a built .deb and the test runs as root
// (scripts/check-package.sh does both); otherwise it is skipped.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, lstatSync, readFileSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchApp, runBinary, tempDir, writeFixture, waitFor, editorText } from './harness.js';

const run = promisify(execFile);
const deb = process.env.VELTRIN_PACKAGE;
const skip = !deb
  ? 'VELTRIN_PACKAGE does not name a package to install'
  : process.getuid() !== 0
    ? 'installing a package needs root'
    : false;
const aptEnv = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };

function apt(...args) {
  return run('apt-get', ['-y', '-q', '-o', 'DPkg::Lock::Timeout=600', ...args], { env: aptEnv, maxBuffer: 1 << 24 });
}

function desktopEntryValue(key) {
  const entry = readFileSync('/usr/share/applications/com.orvanta.veltrin.desktop', 'utf8');
  return entry.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1];
}

test('the installed package starts from the PATH, belongs to its desktop entry and is removed without a trace', { skip }, async () => {
  await apt('install', '--no-install-recommends', path.resolve(deb));
  let files = [];
  try {
    files = (await run('dpkg-query', ['-L', 'veltrin'])).stdout.split('\n').filter(Boolean);

    // The layout: a link on the PATH, the executable and its Pandoc link in lib/veltrin.
    assert.equal(lstatSync('/usr/bin/veltrin').isSymbolicLink(), true);
    assert.equal(realpathSync('/usr/bin/veltrin'), '/usr/lib/veltrin/veltrin');
    assert.equal(realpathSync('/usr/lib/veltrin/pandoc'), realpathSync('/usr/bin/pandoc'));
    const version = await runBinary(['--version'], { program: 'veltrin' });
    assert.equal(version.output, 'veltrin 0.1.0\n');
    assert.equal(version.code, 0);

    const dir = tempDir();
    const file = writeFixture(dir, 'installed.md', '# Installed\n\nOpened by the installed program.\n');
    const app = await launchApp({ program: '/usr/bin/veltrin', args: [file] });
    try {
      await waitFor(async () => (await editorText(app))?.includes('Opened by the installed program.'), {
        what: 'the document in the installed program',
      });
      assert.equal(await app.script('return document.querySelector("#editor h1")?.textContent'), 'Installed');
      await app.screenshot('installed-package');

      const id = await app.windowId();
      const { stdout: wmClass } = await run('xprop', ['-id', id, 'WM_CLASS']);
      const [instance, windowClass] = [...wmClass.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
      assert.equal(instance, 'veltrin');
      assert.equal(windowClass, desktopEntryValue('StartupWMClass'));
      assert.equal(windowClass, 'com.orvanta.veltrin');
      const { stdout: icon } = await run('xprop', ['-id', id, '-notype', '_NET_WM_ICON'], { maxBuffer: 1 << 26 });
      assert.match(icon, /Icon \(\d+ x \d+\)/, 'the window carries the icon');

      // Markdown files can be handed to it as their default application.
      await run('xdg-mime', ['default', 'com.orvanta.veltrin.desktop', 'text/markdown'], { env: app.env });
      const { stdout: chosen } = await run('xdg-mime', ['query', 'default', 'text/markdown'], { env: app.env });
      assert.equal(chosen.trim(), 'com.orvanta.veltrin.desktop');
    } finally {
      await app.quit();
    }
  } finally {
    await apt('remove', '--purge', 'veltrin');
  }
  const status = await run('dpkg-query', ['-W', '-f', '${Status}', 'veltrin']).then((r) => r.stdout, () => 'unknown');
  assert.doesNotMatch(status, /^install ok/);
  // Shared folders such as /usr/share/applications stay; everything of the package goes.
  const left = files.filter((file) => (file.includes('veltrin') || !isDirectory(file)) && exists(file));
  assert.deepEqual(left, [], 'files of the package left after removal');
  assert.equal(existsSync('/usr/lib/veltrin'), false);
});

function exists(file) {
  try {
    lstatSync(file);
    return true;
  } catch {
    return false;
  }
}

function isDirectory(file) {
  try {
    return lstatSync(file).isDirectory();
  } catch {
    return false;
  }
}
