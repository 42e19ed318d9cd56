// The real window: its size and title, the built-in page served over veltrin://, the
// command channel, the refused facilities and navigations, and a failed start.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  launchApp,
  binary,
  tempDir,
  writeFixture,
  waitFor,
  openedByDesktop,
  dragFileFromOutside,
  runBinary,
  editorText,
  waitForWindowTitle,
  webProcessOf,
} from './harness.js';

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.quit();
});

test('the main window shows the built-in page at 1100 by 750 titled veltrin', async () => {
  assert.equal(await app.driver.getCurrentUrl(), 'veltrin://localhost/index.html');
  assert.equal(await app.title(), 'veltrin');
  assert.equal(await app.windowTitle(), 'veltrin');
  assert.deepEqual(await app.script('return [window.innerWidth, window.innerHeight]'), [1100, 750]);
  assert.equal(await app.script('return document.querySelector("#btn-export").textContent'), 'Export');
  await app.screenshot('shell-window');
});

test('page files come from the asset table with their MIME types, unknown paths give the entry page', async () => {
  const served = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const script = document.querySelector('script[type="module"]').src;
      const style = document.querySelector('link[rel="stylesheet"]').href;
      const kinds = {};
      for (const url of [script, style]) kinds[url.endsWith('.js') ? 'js' : 'css'] = (await fetch(url)).headers.get('content-type');
      const unknown = await (await fetch('veltrin://localhost/no/such/file.txt')).text();
      return { kinds, unknownIsEntry: unknown.includes('<div id="app">'), moduleRan: typeof window.__veltrinDispatch === 'function' };
    })().then(done, (e) => done({ error: String(e) }));`);
  assert.match(served.kinds.js, /^text\/javascript/);
  assert.match(served.kinds.css, /^text\/css/);
  assert.equal(served.unknownIsEntry, true);
  assert.equal(served.moduleRan, true);
});

test('commands travel over the real channel with exact answers and errors', async () => {
  const dir = tempDir();
  const file = path.join(dir, 'note.md');
  const text = '\uFEFF# Title\r\nline two\rline three\n';
  assert.deepEqual(await app.invoke('save_file', { path: file, content: text }), { ok: null });
  assert.deepEqual(readFileSync(file), Buffer.from(text, 'utf8'));
  assert.deepEqual(await app.invoke('open_file', { path: file }), { ok: text });

  const missing = path.join(dir, 'missing.md');
  assert.deepEqual(await app.invoke('open_file', { path: missing }), {
    error: `Cannot read ${missing}: No such file or directory (os error 2)`,
  });
  const latin1 = writeFixture(dir, 'latin1.md', Buffer.from([0x63, 0x61, 0x66, 0xe9]));
  assert.deepEqual(await app.invoke('open_file', { path: latin1 }), {
    error: `Cannot read ${latin1}: stream did not contain valid UTF-8`,
  });
  assert.match((await app.invoke('save_file', { content: 'x' })).error, /`path`.*save_file/);
  assert.deepEqual(await app.invoke('Open_file', { path: file }), { error: 'command Open_file not found' });
  assert.deepEqual(await app.invoke('get_startup_file', { ignored: 1 }), { ok: null });
});

// The script engine's options reach the page's process through its environment.
test("the page's web process runs without the optimising script compiler, unless the user chose otherwise", async () => {
  const engineOption = (process) =>
    readFileSync(`/proc/${webProcessOf(process)}/environ`, 'utf8')
      .split('\0')
      .find((entry) => entry.startsWith('JSC_useDFGJIT='));
  assert.equal(engineOption(app), 'JSC_useDFGJIT=false');
  const chosen = await launchApp({ env: { JSC_useDFGJIT: 'true' } });
  try {
    assert.equal(engineOption(chosen), 'JSC_useDFGJIT=true');
  } finally {
    await chosen.quit();
  }
});

test('the folder part of a path comes from the shell', async () => {
  assert.deepEqual(await app.facility('dirname', { path: '/home/u/a.md' }), { ok: '/home/u' });
  assert.deepEqual(await app.facility('dirname', { path: 'a.md' }), { ok: '' });
  assert.match((await app.facility('dirname', { path: '/' })).error, /no parent/);
});

test('facilities outside the permission set are refused by name', async () => {
  const refused = await app.facility('read_clipboard', {});
  assert.match(refused.error, /read_clipboard/);
  assert.match((await app.facility('open_default', { target: 'a\nb' })).error, /not allowed/);
  assert.deepEqual(await app.facility('set_title', { title: 'set by test' }), { ok: null });
  assert.equal(await app.windowTitle(), 'set by test');
  await app.facility('set_title', { title: 'veltrin' });
});

test('the view never navigates away; a followed web link goes to the default application', async () => {
  await app.script('window.location.href = "http://127.0.0.1:9/elsewhere"; return true;');
  await app.script('window.open("veltrin://localhost/index.html"); return true;');
  await app.script('const f = document.createElement("iframe"); f.id = "probe"; f.src = "http://127.0.0.1:9/framed"; document.body.append(f); return true;');
  await app.script('window.location.href = "file:///etc/hostname"; return true;');
  await app.script('const a = document.createElement("a"); a.id = "followed"; a.href = "https://example.invalid/followed"; a.textContent = "followed"; document.body.prepend(a); return true;');
  await (await app.driver.findElement({ css: '#followed' })).click();
  await waitFor(() => openedByDesktop(app).length >= 1, { what: 'the followed link handed to the desktop' });
  assert.deepEqual(openedByDesktop(app), ['https://example.invalid/followed']);
  // A page that had left would no longer run the bridge.
  assert.equal(await app.driver.getCurrentUrl(), 'veltrin://localhost/index.html');
  assert.equal(await app.script('return typeof window.__veltrinDispatch'), 'function');
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  await app.script('document.getElementById("probe").remove(); document.getElementById("followed").remove(); return true;');
});

test('a click on a web link that asks for a new window opens it with the default application', async () => {
  const before = openedByDesktop(app).length;
  await app.script(`
    for (const [id, href, target] of [
      ['blank-https', 'https://example.invalid/page', '_blank'],
      ['blank-mailto', 'mailto:someone@example.invalid', '_blank'],
      ['blank-other', 'ftp://example.invalid/file', '_blank'],
    ]) {
      const a = document.createElement('a');
      a.id = id; a.href = href; a.target = target; a.innerHTML = '<span>' + id + '</span>';
      document.body.append(a);
    }
    return true;`);
  for (const id of ['blank-https', 'blank-mailto', 'blank-other']) {
    await app.script(`document.querySelector('#${id} span').click(); return true;`);
  }
  await waitFor(() => openedByDesktop(app).length >= before + 2, { what: 'the links handed to the desktop' });
  // Each link is handed to its own opener process, so they may be recorded in either order.
  assert.deepEqual(openedByDesktop(app).slice(before).sort(), ['https://example.invalid/page', 'mailto:someone@example.invalid']);
  assert.equal(await app.driver.getCurrentUrl(), 'veltrin://localhost/index.html');
  await app.script('for (const a of document.querySelectorAll("a[id^=blank-]")) a.remove(); return true;');
});

test('a file dragged in from another program neither reaches the page nor navigates the view', async () => {
  await app.script(`window.__dragEvents = [];
    for (const type of ['dragenter', 'dragover', 'drop']) document.addEventListener(type, (e) => window.__dragEvents.push(type), true);
    return true;`);
  const seen = await dragFileFromOutside(app, 'file:///etc/hostname');
  assert.deepEqual(seen.filter((line) => line !== 'ready'), ['drag-begin', 'drag-failed', 'drag-end']);
  assert.deepEqual(await app.script('return window.__dragEvents'), []);
  assert.equal(await app.driver.getCurrentUrl(), 'veltrin://localhost/index.html');
  assert.deepEqual(openedByDesktop(app).filter((uri) => uri.startsWith('file:')), []);
});

test('a start that cannot build the shell ends with status 101 and says why', async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  // A bus of its own: with the running test window reachable, the start would hand over.
  env.DBUS_SESSION_BUS_ADDRESS = 'unix:path=/nonexistent/bus';
  const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 101);
  assert.match(stderr, /error while running the application: /);
});

test('a later start needs no display: it hands its file to the running window and exits 0', async () => {
  const file = writeFixture(tempDir(), 'handed-over.md', 'handed over without a display\n');
  const env = { ...app.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const launch = await runBinary([file], { env });
  assert.equal(launch.code, 0, launch.output);
  await waitForWindowTitle(app, 'handed-over.md — veltrin');
  assert.match(await editorText(app), /handed over without a display/);
});

test('closing a clean window ends the program with status 0', async () => {
  const own = await launchApp();
  await own.requestClose();
  const { code } = await waitFor(() => Promise.race([own.exit, new Promise((r) => setTimeout(() => r(null), 100))]), {
    what: 'the app to exit',
  });
  assert.equal(code, 0);
  await own.quit();
});
