// Raw HTML of a README in the real window: rendered as a README is shown on the web (a
// centred logo at its own size, a disclosure that opens, a comment as a small marker, not as
// prose), its source in a field on a click or an arrow key, written byte for byte when
// untouched; and nothing in it runs: scripts, event handlers and script addresses are gone.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchApp, moveMouse, openedByDesktop, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const run = promisify(execFile);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

const README = `<p align="center">
  <img src="logo.svg" alt="the logo">
</p>

<h1 align="center">Trailmix</h1>

<!-- badges: generated, do not edit -->

Press <kbd>Ctrl</kbd>+<kbd>C</kbd> to stop.

<details>
<summary>Every option</summary>
<p>The hidden options.</p>
</details>

Plain prose.
`;

async function centre(app, selector) {
  return waitFor(
    () =>
      app.script(
        `const element = document.querySelector(arguments[0]);
         if (!element) return null;
         const box = element.getBoundingClientRect();
         return box.width > 0 ? [box.left + box.width / 2, box.top + box.height / 2] : null;`,
        selector,
      ),
    { what: selector },
  );
}

async function click([x, y], modifier = null) {
  await moveMouse(x, y);
  if (modifier) await run('xdotool', ['keydown', modifier]);
  await run('xdotool', ['click', '1']);
  if (modifier) await run('xdotool', ['keyup', modifier]);
}

const key = (...names) => run('xdotool', ['key', '--clearmodifiers', ...names]);

test('a README header renders centred at its own size, a disclosure opens, a comment is a marker; a click shows the source', async () => {
  const dir = tempDir();
  copyFileSync(path.join(root, 'desktop/com.orvanta.veltrin.svg'), path.join(dir, 'logo.svg'));
  const file = writeFixture(dir, 'README.md', README);
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'README.md — veltrin');
    const logo = await waitFor(
      () =>
        app.script(`const img = document.querySelector('#editor .raw-html-rendered img');
          if (!img || !img.complete || img.naturalWidth === 0) return null;
          const box = img.getBoundingClientRect();
          const page = document.querySelector('#editor .ProseMirror').getBoundingClientRect();
          return { width: box.width, natural: img.naturalWidth, offCentre: Math.abs(box.left + box.width / 2 - (page.left + page.width / 2)), src: img.getAttribute('src') };`),
      { what: 'the logo loaded' },
    );
    assert.equal(logo.width, logo.natural, 'shown at its own size');
    assert.ok(logo.offCentre < 2, `centred (${logo.offCentre} px off)`);
    assert.match(logo.src, /^veltrin-image:\/\/localhost\/.*\/logo\.svg$/);
    assert.equal(await app.script('return getComputedStyle(document.querySelector("#editor .raw-html-rendered h1")).textAlign'), 'center');
    assert.deepEqual(
      await app.script('return [...document.querySelectorAll("#editor kbd")].map((k) => k.textContent)'),
      ['Ctrl', 'C'],
    );

    // The comment is a small marker, and its words are nowhere in the text.
    assert.equal(await app.script('return document.querySelectorAll("#editor .raw-html-comment").length'), 1);
    assert.equal(await app.script('return document.querySelector("#editor .ProseMirror").innerText.includes("do not edit")'), false);

    // The disclosure opens on its summary, and shows what it holds.
    assert.equal(await app.script('return document.querySelector("#editor details").open'), false);
    await click(await centre(app, '#editor summary'));
    await waitFor(() => app.script('return document.querySelector("#editor details").open'), { what: 'the disclosure open' });
    assert.equal(await app.script('return !!document.querySelector("#editor .raw-html-field")'), false, 'the summary opens no field');
    assert.ok(await app.script('return document.querySelector("#editor details p").getBoundingClientRect().height > 0'));

    // A click on the logo shows its block's source; a click elsewhere renders it again.
    await click(await centre(app, '#editor .raw-html-rendered img'));
    const source = await waitFor(() => app.script('return document.querySelector("#editor .raw-html-field")?.value ?? null'), { what: 'the field' });
    assert.equal(source, '<p align="center">\n  <img src="logo.svg" alt="the logo">\n</p>');
    assert.equal(await app.script('return document.activeElement.classList.contains("raw-html-field")'), true);
    await click(await centre(app, '#editor p:last-of-type'));
    await waitFor(() => app.script('return !document.querySelector("#editor .raw-html-field") && !!document.querySelector("#editor .raw-html-rendered img")'), {
      what: 'the block rendered again',
    });

    // An arrow key from the text above enters the disclosure's block as source; the arrow
    // past its last line leaves it.
    await click(await centre(app, '#editor kbd'));
    await key('End', 'Down');
    const entered = await waitFor(() => app.script('return document.querySelector("#editor .raw-html-field")?.value ?? null'), { what: 'the field by key' });
    assert.match(entered, /^<details>/);
    for (let i = 0; i < 4; i++) await key('Down');
    await waitFor(() => app.script('return !document.querySelector("#editor .raw-html-field")'), { what: 'the field left by key' });
    await key('End', 'x');
    await waitForWindowTitle(app, '● README.md — veltrin');
    await key('ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8').includes('prose.x'), { what: 'the save' });
    assert.equal(readFileSync(file, 'utf8'), README.replace('Plain prose.', 'Plain prose.x'), 'the HTML is written byte for byte');
  } finally {
    await app.quit();
  }
});

const HOSTILE = `# Hostile

<img src="missing.png" onerror="window.__ran = 'onerror'">

<script>window.__ran = 'script'</script>

<p><a href="javascript:window.__ran='link'">a script link</a> <a href="https://example.com/ok" onclick="window.__ran='onclick'">a web link</a></p>

<iframe src="https://example.com/frame"></iframe><style>body { display: none }</style><form action="https://example.com"><input name="q"></form>

Text after.
`;

test('a script, an event handler and a script address in HTML run nothing; a web link in it opens on Ctrl+click', async () => {
  const file = writeFixture(tempDir(), 'hostile.md', HOSTILE);
  const app = await launchApp({ args: [file] });
  try {
    await waitFor(() => app.script('return document.querySelectorAll("#editor .raw-html-rendered a").length === 2'), { what: 'the rendered links' });
    assert.deepEqual(
      await app.script(`const editor = document.querySelector('#editor');
        return {
          script: editor.querySelectorAll('.ProseMirror :is(script, iframe, style, form, input, object)').length,
          handlers: [...editor.querySelectorAll('.raw-html *')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
          hrefs: [...editor.querySelectorAll('.raw-html a')].map((a) => a.getAttribute('href')),
          bodyShown: getComputedStyle(document.body).display !== 'none',
        };`),
      { script: 0, handlers: [], hrefs: [null, 'https://example.com/ok'], bodyShown: true },
    );
    await click(await centre(app, '#editor .raw-html a:not([href])'), 'ctrl');
    await click(await centre(app, '#editor .raw-html a[href]'), 'ctrl');
    await waitFor(() => openedByDesktop(app).includes('https://example.com/ok'), { what: 'the web link opened' });
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await app.script('return window.__ran ?? null'), null);
    assert.equal(await app.script('return location.href'), 'veltrin://localhost/index.html');
    assert.deepEqual(openedByDesktop(app), ['https://example.com/ok']);
    assert.equal(readFileSync(file, 'utf8'), HOSTILE);
  } finally {
    await app.quit();
  }
});

// What each piece of HTML renders as in the web view (img and a say draggable="false", an img
// decoding="async"; a
// relative image address is loaded from the document's folder, written here as DIR/).
const ALLOW_LIST = [
  ['<p align="center"><img src="logo.png" width="96" height="40" alt="Logo" title="T" style="border: url(x)" class="c" id="i"></p>', '<p align="center"><img src="DIR/logo.png" width="96" height="40" alt="Logo" title="T" draggable="false" decoding="async"></p>'],
  ['<div align="right"><b>b</b> <i>i</i> <em>e</em> <strong>s</strong> <code>c</code> <kbd>k</kbd> H<sub>2</sub>O x<sup>2</sup></div>', '<div align="right"><b>b</b> <i>i</i> <em>e</em> <strong>s</strong> <code>c</code> <kbd>k</kbd> H<sub>2</sub>O x<sup>2</sup></div>'],
  ['<details open><summary>S</summary><pre>p  re</pre><hr><br></details>', '<details open=""><summary>S</summary><pre>p  re</pre><hr><br></details>'],
  ['<table><thead><tr><th colspan="2" bgcolor="red">h</th></tr></thead><tbody><tr><td rowspan="2" align="center">c</td></tr></tbody></table>', '<table><thead><tr><th colspan="2">h</th></tr></thead><tbody><tr><td rowspan="2" align="center">c</td></tr></tbody></table>'],
  ['<p><picture><source media="(prefers-color-scheme: dark)" srcset="dark.png 2x, https://example.com/d.png"><img src="light.png"></picture></p>', '<p><picture><source media="(prefers-color-scheme: dark)" srcset="DIR/dark.png 2x, https://example.com/d.png"><img src="DIR/light.png" draggable="false" decoding="async"></picture></p>'],
  ['<p><a href="https://example.com/" target="_blank" rel="opener">web</a> <a href="docs/x.md#y">file</a> <a href="#h">h</a> <a href="mailto:a@b.c">m</a> <a href="javascript:alert(1)">js</a> <a href="vbscript:x">vb</a> <a href="data:text/html,x">data</a></p>', '<p><a href="https://example.com/" draggable="false">web</a> <a href="docs/x.md#y" draggable="false">file</a> <a href="#h" draggable="false">h</a> <a href="mailto:a@b.c" draggable="false">m</a> <a draggable="false">js</a> <a draggable="false">vb</a> <a draggable="false">data</a></p>'],
  ['<h1 align="center" id="x">Title</h1><h3>Sub</h3>', '<h1 align="center">Title</h1><h3>Sub</h3>'],
  ['<p><span title="t" onclick="x()" onmouseover="y()">s</span><font color="red">f</font><small>c</small><u>u</u></p>', '<p><span title="t">s</span>fcu</p>'],
  ['<div>a<script>window.__ran = 1</script><style>p{color:red}</style><iframe src="x"></iframe><object data="x"></object><svg><a href="x">v</a></svg><math><mi>m</mi></math><form><input value="i"><button>b</button></form><img src="x.png" onerror="window.__ran = 2" srcset="y.png"></div>', '<div>ab<img src="DIR/x.png" srcset="DIR/y.png" draggable="false" decoding="async"></div>'],
];

test('HTML renders through the allow-list: these elements and attributes, nothing else', async () => {
  const file = writeFixture(tempDir(), 'allowed.md', `# Allowed\n\n${ALLOW_LIST.map(([input]) => input).join('\n\n')}\n`);
  const app = await launchApp({ args: [file] });
  try {
    const rendered = await waitFor(
      () =>
        app.script(`const dir = arguments[0];
          const pieces = [...document.querySelectorAll('#editor .raw-html-rendered.raw-html-block')];
          return pieces.length >= ${ALLOW_LIST.length} ? pieces.map((piece) => piece.innerHTML.replaceAll(dir, 'DIR/')) : null;`,
        `veltrin-image://localhost${path.dirname(file)}/`),
      { what: 'the rendered HTML' },
    );
    assert.deepEqual(
      rendered.map((html, i) => [ALLOW_LIST[i][0], html]),
      ALLOW_LIST,
    );
    assert.equal(await app.script('return window.__ran ?? null'), null);
  } finally {
    await app.quit();
  }
});
