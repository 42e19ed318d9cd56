// Measuring helpers shared by the editor benchmarks: a watcher of the X window title, an
// idle detector for the page, an open through the page's event dispatcher timed inside the
// page, and the keystroke and save timings. Times inside the page come from the page's
// own clock; times that cross from the page to the X server or the disk use wall-clock
// milliseconds (Date.now() on both sides, the same system clock).
import { spawn } from 'node:child_process';
import { statSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { SCROLLER_HELPER, pressKeys, waitFor } from '../tests/e2e/harness.js';

// In-page helpers: the scrolling element, and a probe from a key's keydown to the frame
// after its input was handled (painted).
export const PAGE_HELPERS = `
  ${SCROLLER_HELPER}
  if (!window.__paintProbe) {
    window.__paintProbe = [];
    let down = null;
    window.addEventListener('keydown', () => { down = performance.now(); }, true);
    document.addEventListener('input', () => {
      const start = down;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__paintProbe.push(performance.now() - start);
        channel.port2.postMessage(null);
      });
    }, true);
  }
  return true;`;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export const ms = (value) => (value == null || Number.isNaN(value) ? 'n/a' : `${Math.round(value)} ms`);

// "median 123 ms of [120, 123, 140]"
export function summary(values) {
  const known = values.filter((v) => v != null && !Number.isNaN(v));
  if (known.length === 0) return 'n/a';
  if (known.length === 1) return ms(known[0]);
  return `median ${ms(median(known))} of [${known.map((v) => Math.round(v)).join(', ')}]`;
}

export const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
export const mib = (bytes) => `${(bytes / 1048576).toFixed(2)} MiB`;

// Lets page scripts and waits run as long as a large document needs (the harness sets
// 30 s); a script sent while the page is busy only runs once it is free again.
export async function allowLongScripts(app, timeout = 600000) {
  await app.driver.manage().setTimeouts({ script: timeout, pageLoad: 30000, implicit: 0 });
}

// Follows the main window's title through `xprop -spy`, which prints every change as the
// X server reports it, so each title carries the wall-clock time it arrived.
export async function watchTitle(app) {
  const id = await app.windowId();
  const entries = [];
  const waiters = new Set();
  const spy = spawn('xprop', ['-spy', '-id', id, '_NET_WM_NAME'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let pending = '';
  spy.stdout.on('data', (chunk) => {
    const at = Date.now();
    pending += chunk.toString();
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      const match = /= "(.*)"$/.exec(line);
      if (!match) continue;
      entries.push({ at, title: JSON.parse(`"${match[1]}"`) });
      for (const waiter of [...waiters]) waiter();
    }
  });
  await waitFor(() => entries.length > 0, { what: 'the first title from xprop' });

  return {
    entries,
    current: () => entries[entries.length - 1].title,
    // The first title at or after `since` (wall ms) that satisfies `test`: { at, title }.
    waitFor(test, { since = 0, timeout = 180000, what = 'a window title' } = {}) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const hit = entries.find((e) => e.at >= since && test(e.title));
          if (!hit) return;
          waiters.delete(check);
          clearTimeout(timer);
          resolve(hit);
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`timed out waiting for ${what}; titles seen: ${entries.map((e) => e.title).join(' | ')}`));
        }, timeout);
        waiters.add(check);
        check();
      });
    },
    stop: () => spy.kill(),
  };
}

// Waits until the page's main thread has been free for `quiet` ms (timers fire on time),
// so that work started by a load or an edit does not spill into the next measurement.
// Answers how long that took, in ms.
export async function settle(app, { quiet = 1000, limit = 240000 } = {}) {
  return app.driver.executeAsyncScript(
    `const [quiet, limit, done] = arguments;
     const start = performance.now();
     let last = start, calm = 0;
     const tick = () => {
       const now = performance.now();
       calm = now - last < 80 ? calm + (now - last) : 0;
       last = now;
       if (calm >= quiet || now - start > limit) done(now - start);
       else setTimeout(tick, 50);
     };
     setTimeout(tick, 50);`,
    quiet,
    limit,
  );
}

// Installs, in the page, a probe that records (in window.__benchProbe, page ms) when
// `.milkdown .ProseMirror` is a new editor element (not the one present at install when
// `newEditorOnly`) whose last blocks hold `lastText` (any such element when `lastText` is
// empty), then the start of the next animation frame and the first task after that frame
// (the frame has been rendered). ProseMirror renders a whole document synchronously into
// an element it appends to #editor, so an observer of #editor's children runs right after
// the document is in the DOM, before the browser lays it out; a timer check backs it up.
// When the document is there already at install, `late` is set: the time is only an
// upper bound.
const INSTALL_CONTENT_PROBE = `
  const [lastText, newEditorOnly] = arguments;
  const old = newEditorOnly ? document.querySelector('.milkdown .ProseMirror') : null;
  const record = (window.__benchProbe = { sentWall: Date.now(), sent: performance.now() });
  const shows = (pm) => {
    if (!lastText) return true;
    let block = pm.lastElementChild;
    for (let i = 0; block && i < 4; i += 1, block = block.previousElementSibling) {
      if (block.textContent.includes(lastText)) return true;
    }
    return false;
  };
  let observer = null;
  const check = () => {
    if (record.content !== undefined) return true;
    const pm = document.querySelector('.milkdown .ProseMirror');
    if (!(pm && pm !== old && pm.isConnected && shows(pm))) return false;
    record.content = performance.now();
    record.contentWall = Date.now();
    observer?.disconnect();
    requestAnimationFrame(() => {
      record.frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { record.painted = performance.now(); };
      channel.port2.postMessage(null);
    });
    return true;
  };
  if (check()) {
    record.late = true;
  } else {
    observer = new MutationObserver(check);
    observer.observe(document.getElementById('editor'), { childList: true });
    const poll = () => { if (!check()) setTimeout(poll, 5); };
    setTimeout(poll, 5);
  }
`;

async function probeResult(app, what, timeout) {
  return waitFor(() => app.script('const r = window.__benchProbe; return r && r.painted !== undefined ? r : null;'), {
    timeout,
    interval: 100,
    what,
  });
}

// Opens `file` in the running app the way a second launch does, through the page's
// dispatcher ("open-path"), and answers, in ms from the dispatch: the document in the
// editor's DOM (`content`), the next animation frame (`frame`), that frame rendered
// (`painted`) and the window title naming the file (`title`, the open finished).
export async function openThroughDispatcher(app, titles, file, { lastText = '', name, timeout = 180000 } = {}) {
  await app.script(`${INSTALL_CONTENT_PROBE}\n window.__veltrinDispatch('open-path', arguments[2]); return true;`, lastText, true, file);
  const record = await probeResult(app, `${file} in the editor`, timeout);
  const expected = `${name} — veltrin`;
  const title = await titles.waitFor((t) => t === expected, { since: record.sentWall, timeout, what: `the title "${expected}"` });
  return {
    content: record.content - record.sent,
    frame: record.frame - record.sent,
    painted: record.painted - record.sent,
    title: title.at - record.sentWall,
  };
}

// For a page that loads a document on its own (a startup file): installs the probe;
// call as early as possible, then documentShown.
export async function installDocumentProbe(app, lastText) {
  await app.script(`${INSTALL_CONTENT_PROBE}\n return true;`, lastText, false);
}

// Answers wall-clock ms { contentWall, paintedWall, late } of the probe installed by
// installDocumentProbe (`late`: the document was there when the probe was installed, so
// its time is an upper bound).
export async function documentShown(app, { timeout = 180000 } = {}) {
  const record = await probeResult(app, 'the document in the editor', timeout);
  return {
    contentWall: record.contentWall,
    paintedWall: record.contentWall + (record.painted - record.content),
    late: Boolean(record.late),
  };
}

// Puts the caret at the end of the editor block holding `lastText`, and records the
// wall-clock time of the next keydown of a key other than a modifier that the page sees
// (window.__benchKeydown).
async function caretAtEnd(app, lastText) {
  await app.script(
    `const lastText = arguments[0];
     const pm = document.querySelector('.milkdown .ProseMirror');
     let block = pm.lastElementChild;
     while (block && !block.textContent.includes(lastText)) block = block.previousElementSibling;
     block = block || pm.lastElementChild;
     pm.focus();
     block.scrollIntoView({ block: 'end' });
     const range = document.createRange();
     range.selectNodeContents(block);
     range.collapse(false);
     const selection = window.getSelection();
     selection.removeAllRanges();
     selection.addRange(range);
     window.__benchKeydown = null;
     if (!window.__benchKeyListener) {
       window.__benchKeyListener = true;
       window.addEventListener('keydown', (event) => {
         if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
         window.__benchKeydown ??= Date.now();
       }, true);
     }
     return true;`,
    lastText,
  );
}

// Types one character at the end of the document and answers, in ms, the time from the
// page's keydown (and from sending the key) to the window title's "● " mark, which the
// page sets on the editor's first change report.
export async function keystrokeToDirty(app, titles, lastText, { timeout = 180000 } = {}) {
  await caretAtEnd(app, lastText);
  await sleep(300); // the caret move is not an edit; let its selection report pass
  const sent = Date.now();
  await app.driver.actions({ async: true }).sendKeys('x').perform();
  const dirty = await titles.waitFor((t) => t.startsWith('\u25CF '), { since: sent, timeout, what: 'the "● " mark' });
  const keydown = await app.script('return window.__benchKeydown');
  return { fromKeydown: dirty.at - keydown, fromSend: dirty.at - sent };
}

function fileStamp(file) {
  const s = statSync(file);
  return `${s.ino}:${s.size}:${s.mtimeMs}`;
}

// Presses Ctrl+S and answers, in ms from the page's keydown: the file replaced on disk
// (`disk`) and the title without the "● " mark (`clean`), plus the saved size.
export async function saveWithShortcut(app, titles, file, name, { timeout = 180000 } = {}) {
  const before = fileStamp(file);
  await app.script('window.__benchKeydown = null; return true;');
  const sent = Date.now();
  // Watched from before the key is sent: the WebDriver call returns only once the page
  // has handled the key, and the page serialises the document inside its key handler.
  const onDiskPromise = waitFor(() => (fileStamp(file) !== before ? Date.now() : null), {
    timeout,
    interval: 2,
    what: 'the save on disk',
  });
  await pressKeys(app, [Key.CONTROL], 's');
  const onDisk = await onDiskPromise;
  const expected = `${name} — veltrin`;
  const clean = await titles.waitFor((t) => t === expected, { since: sent, timeout, what: `the title "${expected}"` });
  const keydown = (await app.script('return window.__benchKeydown')) ?? sent;
  return { disk: onDisk - keydown, clean: clean.at - keydown, size: statSync(file).size };
}
