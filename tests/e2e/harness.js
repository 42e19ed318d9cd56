// Drives the real veltrin window: the harness starts the executable itself (so it sees its
// output and exit status), lets WebKitWebDriver attach to it through WebKit's remote
// inspector, and hands tests a selenium-webdriver session plus helpers. The suite runs
// under Xvfb and a D-Bus session (scripts/test-e2e.sh).

import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { Builder } from 'selenium-webdriver';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = process.env.VELTRIN_BUILD_DIR ?? path.join(root, 'build/native');
export const binary = path.join(buildDir, 'veltrin');
export const artifactsDir = path.join(root, 'tests/artifacts');
const run = promisify(execFile);

// A folder of the test's own, removed by nobody: the OS cleans its temp dir.
export function tempDir(prefix = 'veltrin-e2e-') {
  return mkdtempSync(path.join(os.tmpdir(), prefix));
}

// HOME and XDG folders of its own for every app, so no run sees another's state.
export function isolatedEnv(extra = {}) {
  const home = tempDir('veltrin-home-');
  for (const sub of ['config', 'data', 'cache', 'runtime', 'state']) mkdirSync(path.join(home, sub));
  installRecordingBrowser(home);
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    XDG_STATE_HOME: path.join(home, 'state'),
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    GTK_USE_PORTAL: '0',
    NO_AT_BRIDGE: '1',
    ...extra,
  };
}

// Makes a desktop entry that records what it was asked to open the default handler for
// web addresses and Markdown files in the app's own XDG folders, so tests can see what the
// app handed to the desktop without starting a real browser.
function installRecordingBrowser(home) {
  const log = path.join(home, 'opened.txt');
  const apps = path.join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  const recorder = path.join(home, 'record-opened.sh');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  writeFileSync(
    path.join(apps, 'recording-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Recording browser',
      `Exec=${recorder} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;text/plain;',
      '',
    ].join('\n'),
  );
  const handlers = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'x-scheme-handler/tel', 'text/plain'];
  writeFileSync(
    path.join(home, 'config', 'mimeapps.list'),
    `[Default Applications]\n${handlers.map((h) => `${h}=recording-browser.desktop`).join('\n')}\n`,
  );
}

// What the app handed to the desktop's default application so far, one entry a line.
export function openedByDesktop(app) {
  try {
    return readFileSync(path.join(app.env.HOME, 'opened.txt'), 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// Polls `condition` until it has held without a break for `duration` ms; fails as soon
// as it does not hold. For "nothing else happens" checks, in place of a fixed sleep.
export async function holdsFor(condition, duration, what) {
  const start = Date.now();
  while (Date.now() - start < duration) {
    if (!(await condition())) throw new Error(`${what} stopped holding after ${Date.now() - start} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Polls a condition until it holds; the timeout only guards against a hang.
export async function waitFor(condition, { timeout = 20000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await condition();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

function capture(child) {
  let text = '';
  const append = (chunk) => {
    text += chunk.toString();
  };
  child.stdout?.on('data', append);
  child.stderr?.on('data', append);
  return () => text;
}

const crashNote = 'the page\'s web process ended';

export class App {
  constructor({ process: child, output, driver, driverProcess, env, cwd }) {
    this.process = child;
    this.output = output;
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.env = env;
    this.cwd = cwd;
    this.exit = new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) {
        resolve({ code: child.exitCode, signal: child.signalCode });
      } else {
        child.once('exit', (code, signal) => resolve({ code, signal }));
      }
    });
  }

  // Runs a script in the page; async when it takes a callback (the last argument).
  async script(source, ...args) {
    this.assertAlive();
    return this.driver.executeScript(source, ...args);
  }

  // Sends a message over the real channel as its JSON text, as the page's bridge does, and
  // answers { ok } or { error } as the native side encoded them.
  post(message) {
    return this.postRaw(JSON.stringify(message));
  }

  // Posts `value` itself over the real channel (text or not), for messages the bridge would
  // never send.
  async postRaw(value) {
    this.assertAlive();
    const raw = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.veltrin.postMessage(arguments[0]).then(done, (e) => done(JSON.stringify({ rejected: String(e) })));`,
      value,
    );
    return JSON.parse(raw);
  }

  invoke(cmd, args = {}) {
    return this.post({ cmd, args });
  }

  facility(facility, args = {}) {
    return this.post({ facility, args });
  }

  title() {
    return this.driver.getTitle();
  }

  // The title the window manager sees (the page's <title> stays "veltrin").
  async windowTitle() {
    const id = await this.windowId();
    const { stdout } = await run('xdotool', ['getwindowname', id]);
    return stdout.replace(/\n$/, '');
  }

  async windowId() {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(this.process.pid)]);
    const ids = stdout.trim().split('\n').filter(Boolean);
    if (ids.length === 0) throw new Error('no visible window of the app');
    return ids[ids.length - 1];
  }

  // Asks the main window to close, as its close button would.
  async requestClose() {
    const id = await this.windowId();
    await run(path.join(buildDir, 'send_close_request'), [id]);
  }

  assertAlive() {
    if (this.output().includes(crashNote)) {
      throw new Error(`the app's web process crashed:\n${this.output()}`);
    }
  }

  // Saves a screenshot of the whole test display as a test artefact (not compared).
  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = path.join(artifactsDir, `${name}.png`);
    await run('import', ['-window', 'root', file]);
    return file;
  }

  async pageScreenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = path.join(artifactsDir, `${name}.png`);
    writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    return file;
  }

  // Ends the session and the app, whatever state it is in.
  async quit() {
    try {
      await Promise.race([this.driver.quit(), new Promise((r) => setTimeout(r, 3000))]);
    } catch {
      // the app may have closed already
    }
    this.driverProcess.kill();
    if (this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill('SIGTERM');
    }
    return this.exit;
  }
}

// Starts the app with the given arguments and attaches a WebDriver session to it once
// the page has loaded.
// `program` starts another copy of the executable, e.g. the installed /usr/bin/veltrin.
export async function launchApp({ args = [], cwd = root, env = {}, program = binary, untilScriptRan = true } = {}) {
  const inspectorPort = await freePort();
  const driverPort = await freePort();
  const appEnv = isolatedEnv({ ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` });
  const child = spawn(program, ['--automation', ...args], { cwd, env: appEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = capture(child);
  let exited = false;
  child.once('exit', () => {
    exited = true;
  });

  await waitFor(async () => {
    if (exited) throw new Error(`the app exited early:\n${output()}`);
    return canConnect(inspectorPort);
  }, { what: 'the app to start' }).catch((error) => {
    child.kill();
    throw error;
  });

  const driverProcess = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
    env: appEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const driverOutput = capture(driverProcess);
  await waitFor(() => canConnect(driverPort), { what: 'WebKitWebDriver' });

  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${driverPort}`)
    .withCapabilities({ browserName: 'veltrin' })
    .build()
    .catch((error) => {
      child.kill();
      driverProcess.kill();
      throw new Error(`no WebDriver session: ${error.message}\n${output()}\n${driverOutput()}`);
    });
  await driver.manage().setTimeouts({ script: 30000, pageLoad: 30000, implicit: 0 });
  const app = new App({ process: child, output, driver, driverProcess, env: appEnv, cwd });
  // The page has loaded once its script has run: the load event comes after its first part
  // (first-paint.js), which runs the rest (main.js) once the first screen is painted.
  // `untilScriptRan` false: only until the load event (for a look at the first screen).
  const loaded = untilScriptRan ? ' && performance.getEntriesByName("veltrin:script-end").length > 0' : '';
  await waitFor(() => app.script(`return document.readyState === "complete"${loaded}`), { what: 'the page to load' });
  return app;
}

// Writes a file of the test's own and answers its path.
export function writeFixture(dir, name, content) {
  const file = path.join(dir, name);
  writeFileSync(file, content);
  return file;
}

// Starts the app on a new file `name` holding `content`, in a folder of the test's own, and
// waits until the editor shows the text `shows` and the title names the file. Answers
// { app, dir, file }; `options` go to launchApp (the file comes first among its arguments).
export async function launchWithFile(name, content, { shows, args = [], ...options } = {}) {
  const dir = tempDir();
  const file = writeFixture(dir, name, content);
  const app = await launchApp({ ...options, args: [file, ...args] });
  try {
    if (shows !== undefined) {
      await waitFor(async () => (await editorText(app))?.includes(shows), { what: `"${shows}" in the editor` });
    }
    await waitForWindowTitle(app, `${path.basename(file)} \u2014 veltrin`);
  } catch (error) {
    await app.quit();
    throw error;
  }
  return { app, dir, file };
}

// Types `text` at the end of the document and waits until the title carries the dirty mark
// before `name` (the document's file name, or "Untitled").
export async function makeDirty(app, text, name = 'Untitled') {
  await typeInEditor(app, text);
  await waitForWindowTitle(app, `\u25CF ${name} \u2014 veltrin`);
}

// From here on, records every native event the page receives; recordedEvents answers them
// as [name, payload] pairs.
export function recordEvents(app) {
  return app.script(`
    const dispatch = window.__veltrinDispatch;
    window.__seenEvents = [];
    window.__veltrinDispatch = (name, payload) => {
      window.__seenEvents.push([name, payload]);
      return dispatch(name, payload);
    };
    return true;`);
}

export function recordedEvents(app) {
  return app.script('return window.__seenEvents');
}

// The Markdown the page's editor currently holds, as it would be saved.
export function editorText(app) {
  return app.script('return document.querySelector("#editor .ProseMirror")?.innerText ?? null');
}

// Focuses the editor's text and types at its end.
export async function typeInEditor(app, text) {
  const surface = await app.driver.findElement({ css: '#editor .ProseMirror' });
  await surface.click();
  await app.script(`
    const surface = document.querySelector('#editor .ProseMirror');
    const range = document.createRange();
    range.selectNodeContents(surface);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;`);
  await surface.sendKeys(text);
}

// Real key events into the app's window (xdotool), once the window has the keyboard: what a
// user types, which reaches whatever has the focus (WebDriver's sendKeys types into an element
// whether or not it has the focus). `delay` is xdotool's: half of it after a key goes down,
// half after it comes up.
export async function focusAppWindow(app) {
  const id = await app.windowId();
  await run('xdotool', ['windowactivate', '--sync', id]).catch(() => {});
  await run('xdotool', ['windowfocus', '--sync', id]);
}

export async function typeKeys(app, text, delay = 20) {
  await focusAppWindow(app);
  await run('xdotool', ['type', '--delay', String(delay), text]);
}

export async function pressKey(app, ...keys) {
  await focusAppWindow(app);
  await run('xdotool', ['key', '--clearmodifiers', ...keys]);
}

// The recovery copies under a state folder, as { name: text }.
export function recoveryCopiesIn(stateDir) {
  const folder = path.join(stateDir, 'veltrin', 'recovery');
  try {
    return Object.fromEntries(
      readdirSync(folder)
        .filter((name) => name.endsWith('.recovery'))
        .map((name) => [name, readFileSync(path.join(folder, name), 'utf8')]),
    );
  } catch {
    return {};
  }
}

// Presses a key with modifiers held, e.g. pressKeys(app, [Key.CONTROL, Key.SHIFT], 's').
export async function pressKeys(app, modifiers, key) {
  let actions = app.driver.actions({ async: true });
  for (const modifier of modifiers) actions = actions.keyDown(modifier);
  actions = actions.sendKeys(key);
  for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(modifier);
  await actions.perform();
}

// The app's visible windows other than the main one: its native dialogs.
export async function dialogWindows(app) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.process.pid)]).catch(() => ({ stdout: '' }));
  const main = await app.windowId();
  return stdout.trim().split('\n').filter((id) => id && id !== main);
}

// Answers the open native file dialog with a path typed into its location field.
export async function answerFileDialog(app, filePath) {
  const [dialog] = await waitFor(async () => {
    const ids = await dialogWindows(app);
    return ids.length ? ids : null;
  }, { what: 'a native file dialog' });
  await run('xdotool', ['windowfocus', '--sync', dialog]);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  await run('xdotool', ['type', '--delay', '5', filePath]);
  await run('xdotool', ['key', 'Return']);
  await waitFor(async () => (await dialogWindows(app)).length === 0, { what: 'the dialog to close' });
}

// Cancels the open native file dialog.
export async function cancelFileDialog(app) {
  const [dialog] = await waitFor(async () => {
    const ids = await dialogWindows(app);
    return ids.length ? ids : null;
  }, { what: 'a native file dialog' });
  await run('xdotool', ['windowfocus', '--sync', dialog]);
  await run('xdotool', ['key', 'Escape']);
  await waitFor(async () => (await dialogWindows(app)).length === 0, { what: 'the dialog to close' });
}

// Clicks the button of the open in-page modal whose data-choice is `choice`.
export async function chooseInModal(app, choice) {
  await waitFor(() => app.script(`return !!document.querySelector('.modal-overlay button[data-choice="${choice}"]')`), {
    what: `the modal's ${choice} button`,
  });
  const overlays = await app.driver.findElements({ css: '.modal-overlay' });
  const button = await overlays[overlays.length - 1].findElement({ css: `button[data-choice="${choice}"]` });
  await button.click();
}

export function runBinary(args, { env, cwd, program = binary } = {}) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const output = capture(child);
    const started = Date.now();
    child.on('exit', (code, signal) => resolve({ code, signal, output: output(), ms: Date.now() - started }));
  });
}

// Drags a file from another program's window (at x, y) onto the point (toX, toY) of the
// display, as a user dragging from a file manager would. Answers what the dragging
// program saw: "drag-begin" and then "drag-failed" when the drop was refused.
export async function dragFileFromOutside(app, fileUri, { x = 1150, y = 100, toX = 600, toY = 300, text = null, link = null } = {}) {
  const offered = link !== null ? ['--link', link] : text === null ? [fileUri] : ['--text', text];
  const source = spawn(path.join(buildDir, 'drag_source'), [String(x), String(y), ...offered], {
    env: app.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let seen = '';
  source.stdout.on('data', (chunk) => (seen += chunk));
  try {
    await waitFor(() => seen.includes('ready'), { what: 'the drag source window' });
    const grabX = x + 90;
    const grabY = y + 90;
    await run('xdotool', ['mousemove', String(grabX), String(grabY), 'mousedown', '1']);
    const steps = 20;
    for (let i = 1; i <= steps; i++) {
      const px = Math.round(grabX + ((toX - grabX) * i) / steps);
      const py = Math.round(grabY + ((toY - grabY) * i) / steps);
      await run('xdotool', ['mousemove', String(px), String(py)]);
    }
    await run('xdotool', ['mouseup', '1']);
    await waitFor(() => seen.includes('drag-end'), { what: 'the drag to end' });
    return seen.trim().split('\n');
  } finally {
    source.kill();
  }
}

// Presses the left button at one point of the display, moves in small steps to another and
// releases it: a real drag, through the X server, as a user's hand would make it.
export async function dragWithMouse([fromX, fromY], [toX, toY], steps = 15) {
  await run('xdotool', ['mousemove', String(Math.round(fromX)), String(Math.round(fromY))]);
  await run('xdotool', ['mousedown', '1']);
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(fromX + ((toX - fromX) * i) / steps);
    const y = Math.round(fromY + ((toY - fromY) * i) / steps);
    await run('xdotool', ['mousemove', String(x), String(y)]);
  }
  // A hand rests a moment where it lets go: a release right on the last motion can reach the
  // page before that motion does, and the drag then ends a step short.
  await new Promise((r) => setTimeout(r, 100));
  await run('xdotool', ['mouseup', '1']);
}

export async function moveMouse(x, y) {
  await run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y))]);
}

// Waits until the main window's title (as the window manager sees it) is `expected`.
export function waitForWindowTitle(app, expected) {
  return waitFor(async () => (await app.windowTitle()) === expected, { what: `the title "${expected}"` });
}

// A page script that defines window.__scroller(): the element that scrolls the editor (the
// nearest scrolling ancestor of the editable text, or the document's).
export const SCROLLER_HELPER = `
  window.__scroller = () => {
    const editor = document.querySelector('#editor .ProseMirror');
    for (let node = editor.parentElement; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (/(auto|scroll)/.test(style.overflowY) && node.scrollHeight > node.clientHeight) return node;
    }
    return document.scrollingElement;
  };`;

// The WebKitWebProcess among the app's children (read from /proc: its parent and name).
export function webProcessOf(app) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (parent === app.process.pid && name.startsWith('WebKitWebProces')) return Number(entry);
  }
  throw new Error('no web process');
}
