// Takes the README's screenshots from the real window: the editor with a real document (trip
// notes in docs/screenshot.md), in the light and the dark look. Run through scripts/screenshot.sh.

import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchApp, waitFor } from '../tests/e2e/harness.js';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const document = path.join(root, 'docs/screenshot.md');

const looks = [
  { file: 'docs/screenshot.png', env: {} },
  { file: 'docs/screenshot-dark.png', env: { GTK_THEME: 'Adwaita:dark' } },
];

for (const { file, env } of looks) {
  const app = await launchApp({ args: [document], env });
  try {
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror h1")'), {
      what: 'the document in the editor',
      timeout: 60000,
    });
    // The sidebar lists the document's folder a moment after the document shows.
    await waitFor(() => app.script('return document.querySelectorAll("#sidebar .tree span").length > 0'), {
      what: "the folder's tree in the sidebar",
      timeout: 60000,
    });
    await app.script('document.activeElement?.blur(); return true;');
    await app.script('return document.fonts.ready.then(() => true)');
    await run('import', ['-window', await app.windowId(), path.join(root, file)]);
    console.log(`screenshot: ${file}`);
  } finally {
    await app.quit();
  }
}
