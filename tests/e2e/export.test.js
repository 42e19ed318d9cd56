// Exporting from the real window: HTML through the save dialog, Word through Pandoc, and
// PDF through the web view's print dialog printing to a file.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import {
  artifactsDir,
  binary,
  launchApp,
  tempDir,
  writeFixture,
  waitFor,
  editorText,
  moveMouse,
  waitForWindowTitle,
  launchWithFile,
} from './harness.js';
import { answerSaveDialog } from './save-dialog.js';
import { exportRenderer, exportStylesheet } from '../../page/export/export-renderer.js';

const run = promisify(execFile);

const DOCUMENT = '# Export check\n\nVisit example.com for the veltrinmarker details.\n';

async function openDocument(name = 'notes.md') {
  const dir = tempDir();
  const file = writeFixture(dir, name, DOCUMENT);
  const app = await launchApp({ args: [file] });
  await waitFor(async () => (await editorText(app))?.includes('veltrinmarker'), { what: 'the document in the editor' });
  await waitForWindowTitle(app, `${name} — veltrin`);
  return { app, dir, file };
}

async function chooseEntry(app, format) {
  await app.driver.findElement({ css: '#btn-export' }).click();
  await app.driver.findElement({ css: `#export-dropdown button[data-format="${format}"]` }).click();
}

function toastText(app) {
  return app.script('const t = document.getElementById("toast"); return t.hasAttribute("hidden") ? null : t.textContent;');
}

test('HTML export writes the standalone page through the save dialog and leaves the title alone', async () => {
  const { app, dir } = await openDocument();
  try {
    const out = path.join(dir, 'exported page.html');
    await chooseEntry(app, 'html');
    assert.equal(await app.script('return document.getElementById("export-dropdown").hasAttribute("hidden")'), true);
    await answerSaveDialog(app, out);
    await waitFor(async () => (await toastText(app)) === `Exported: ${out}`, { what: 'the export toast' });

    const expected =
      '<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>notes.md</title>\n' +
      `<style>${exportStylesheet}</style>\n</head>\n<body>\n${exportRenderer.render(DOCUMENT)}\n</body>\n</html>`;
    assert.equal(readFileSync(out, 'utf8'), expected);
    assert.match(expected, /<a href="http:\/\/example.com">example.com<\/a>/);
    assert.equal(await app.windowTitle(), 'notes.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('HTML export leaves the front matter out: no rule and no heading for it', async () => {
  const { app, dir } = await launchWithFile('fm.md', '---\ntitle: Hidden title\nauthor: Ann\n---\n\n# Shown\n\nbody text\n', {
    shows: 'body text',
  });
  try {
    const out = path.join(dir, 'fm.html');
    await chooseEntry(app, 'html');
    await answerSaveDialog(app, out);
    await waitFor(async () => (await toastText(app)) === `Exported: ${out}`, { what: 'the export toast' });
    const body = readFileSync(out, 'utf8').split('<body>\n')[1];
    assert.equal(body, '<h1>Shown</h1>\n<p>body text</p>\n\n</body>\n</html>');
  } finally {
    await app.quit();
  }
});

test('Word export runs Pandoc beside the executable and reports the file it wrote', async () => {
  const { app, dir } = await openDocument();
  try {
    const out = path.join(dir, 'report.docx');
    await chooseEntry(app, 'docx');
    await answerSaveDialog(app, out);
    await waitFor(async () => (await toastText(app)) === `Exported: ${out}`, { what: 'the export toast', timeout: 60000 });
    const { stdout } = await run('unzip', ['-p', out, 'word/document.xml']);
    assert.match(stdout, /veltrinmarker/);
    assert.match(stdout, /Export check/);
    assert.equal(await app.windowTitle(), 'notes.md — veltrin');
  } finally {
    await app.quit();
  }
});

test('Word export finds an image named relative to the document, and says when one is missing', async () => {
  const dir = tempDir();
  mkdirSync(path.join(dir, 'img'));
  // A 1x1 PNG.
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC', 'base64');
  writeFileSync(path.join(dir, 'img', 'dot.png'), png);
  const file = writeFixture(dir, 'pictures.md', '# Pictures\n\n![a dot](img/dot.png)\n');
  const app = await launchApp({ args: [file] });
  try {
    await waitForWindowTitle(app, 'pictures.md — veltrin');
    const out = path.join(dir, 'pictures.docx');
    await chooseEntry(app, 'docx');
    await answerSaveDialog(app, out);
    await waitFor(async () => (await toastText(app)) === `Exported: ${out}`, { what: 'the export toast', timeout: 60000 });
    const { stdout: members } = await run('unzip', ['-Z1', out]);
    const media = members.split('\n').filter((name) => name.startsWith('word/media/'));
    assert.equal(media.length, 1, members);
    const { stdout: image } = await run('unzip', ['-p', out, media[0]], { encoding: 'buffer' });
    assert.deepEqual(image, png);

    // Two images that are not there: the toast says so in one line.
    await app.script(`document.getElementById('toast').hidden = true; return true;`);
    writeFileSync(file, '# Pictures\n\n![one](img/gone.png)\n\n![two](elsewhere/none.png)\n');
    await waitFor(async () => (await toastText(app)) === 'pictures.md changed on disk and was reloaded.', { what: 'the reload' });
    await chooseEntry(app, 'docx');
    await answerSaveDialog(app, path.join(dir, 'missing.docx'));
    await waitFor(async () => (await toastText(app)) === 'Exported, but 2 images were not found', {
      what: 'the toast about the missing images',
      timeout: 60000,
    });
  } finally {
    await app.quit();
  }
});

// WebKit ignores window.print() in a page driven by WebDriver, so printing is tried in a
// second copy of the app started without automation and driven by the pointer alone, at
// the places a driven copy measured. The page's state shows on screen: while the print
// view holds the document its stylesheet also lays out the window (a centred column with
// 40px margins), so a window that looks as before the print has an empty print view.
async function measureMenu() {
  const { app, file } = await openDocument();
  try {
    const centre = (selector) =>
      app.script(
        'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];',
        selector,
      );
    const exportButton = await centre('#btn-export');
    await app.driver.findElement({ css: '#btn-export' }).click();
    const pdfEntry = await centre('#export-dropdown button[data-format="pdf"]');
    const env = { ...app.env };
    delete env.WEBKIT_INSPECTOR_SERVER;
    return { exportButton, pdfEntry, env, file };
  } finally {
    await app.quit();
  }
}

async function visibleWindows(pid) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ({ stdout: '' }));
  return stdout.trim().split('\n').filter(Boolean);
}

async function windowName(id) {
  const { stdout } = await run('xdotool', ['getwindowname', id]);
  return stdout.replace(/\n$/, '');
}

async function click([x, y]) {
  await moveMouse(x, y);
  await run('xdotool', ['click', '1']);
}

// Starts the app without automation on `file` and waits until it shows the file.
// Its working folder is `cwd`, where "Print to File" puts its output by default.
async function startUndriven({ env, file }, cwd) {
  const child = spawn(binary, [file], { env, cwd, stdio: ['ignore', 'ignore', 'ignore'] });
  const [main] = await waitFor(async () => {
    for (const id of await visibleWindows(child.pid)) {
      if ((await windowName(id)) === `${path.basename(file)} — veltrin`) return [id];
    }
    return null;
  }, { what: 'the undriven window to show the file', timeout: 60000 });
  return { child, main };
}

// Grabs the main window and answers how many pixels differ from `reference` (a file).
async function windowShot(id, file) {
  await run('import', ['-window', id, file]);
  return file;
}

async function differingPixels(a, b) {
  // compare prints the count on stderr and exits 1 when the images differ.
  const result = await run('compare', ['-metric', 'AE', '-fuzz', '2%', a, b, 'null:']).catch((error) => error);
  return Number.parseFloat(String(result.stderr).trim());
}

function pdfFilesUnder(folder) {
  const found = [];
  for (const entry of readdirSync(folder, { recursive: true })) {
    const file = path.join(folder, String(entry));
    if (file.endsWith('.pdf') && statSync(file).isFile()) found.push(file);
  }
  return found;
}

async function printFromMenu(measured, dir) {
  const { child, main } = await startUndriven(measured, dir);
  await moveMouse(1300, 900);
  // The sidebar lists the folder a moment after the document shows: take the picture to
  // compare with once two in a row look the same.
  let previous = await windowShot(main, path.join(dir, 'settling.png'));
  const before = await waitFor(async () => {
    const shot = await windowShot(main, path.join(dir, 'before.png'));
    if ((await differingPixels(previous, shot)) === 0) return shot;
    previous = await windowShot(main, path.join(dir, 'settling.png'));
    return false;
  }, { what: 'the window to settle before the print' });
  await click(measured.exportButton);
  await click(measured.pdfEntry);
  const dialog = await waitFor(async () => {
    const others = (await visibleWindows(child.pid)).filter((id) => id !== main);
    return others.length ? others[0] : null;
  }, { what: 'the print dialog', timeout: 60000 });
  return { child, main, dialog, before };
}

async function closeUndriven(child) {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  }
}

test('PDF prints the document alone through the print dialog and empties the print view afterwards', async () => {
  const measured = await measureMenu();
  const dir = tempDir();
  const { child, main, dialog, before } = await printFromMenu(measured, dir);
  try {
    assert.match(await windowName(dialog), /Print/);
    mkdirSync(artifactsDir, { recursive: true });
    await run('import', ['-window', 'root', path.join(artifactsDir, 'export-print-dialog.png')]);

    // "Print to File" is the only printer here: select it and print to its default output,
    // output.pdf in the working folder.
    await run('xdotool', ['windowfocus', '--sync', dialog]);
    await run('xdotool', ['key', '--clearmodifiers', 'Down']);
    await run('xdotool', ['key', '--clearmodifiers', 'Return']);
    const [pdf] = await waitFor(() => {
      const files = pdfFilesUnder(dir);
      return files.length ? files : null;
    }, { what: 'the printed PDF', timeout: 60000 });
    const text = await waitFor(async () => {
      const { stdout } = await run('pdftotext', [pdf, '-']).catch(() => ({ stdout: '' }));
      return stdout.includes('veltrinmarker') ? stdout : null;
    }, { what: 'the PDF to be complete', timeout: 60000 });
    assert.match(text, /Export check/);
    for (const toolbarLabel of ['Save As', 'Word (docx)', 'OpenDocument (odt)']) {
      assert.ok(!text.includes(toolbarLabel), `the toolbar's "${toolbarLabel}" is not printed`);
    }

    await waitFor(async () => (await visibleWindows(child.pid)).length === 1, { what: 'the print dialog to close' });
    await moveMouse(1300, 900);
    await waitFor(async () => (await differingPixels(before, await windowShot(main, path.join(dir, 'after.png')))) < 200, {
      what: 'the window to look as before the print (an empty print view)',
    });
    assert.equal(await windowName(main), 'notes.md — veltrin');
  } finally {
    await closeUndriven(child);
  }
});

test('a cancelled print dialog empties the print view as well', async () => {
  const measured = await measureMenu();
  const dir = tempDir();
  const { child, main, dialog, before } = await printFromMenu(measured, dir);
  try {
    await run('xdotool', ['windowfocus', '--sync', dialog]);
    await run('xdotool', ['key', '--clearmodifiers', 'Escape']);
    await waitFor(async () => (await visibleWindows(child.pid)).length === 1, { what: 'the print dialog to close' });
    await moveMouse(1300, 900);
    await waitFor(async () => (await differingPixels(before, await windowShot(main, path.join(dir, 'after.png')))) < 200, {
      what: 'the window to look as before the print (an empty print view)',
    });
    assert.deepEqual(pdfFilesUnder(dir), []);
  } finally {
    await closeUndriven(child);
  }
});
