// Answers the app's native save dialog with a typed path. The dialog's location field may
// still be completing the typed text when Return arrives and then swallows the key, so
// Return is pressed again until the dialog has gone.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { dialogWindows, waitFor } from './harness.js';

const run = promisify(execFile);

export async function answerSaveDialog(app, filePath) {
  const [dialog] = await waitFor(async () => {
    const ids = await dialogWindows(app);
    return ids.length ? ids : null;
  }, { what: 'the save dialog' });
  await run('xdotool', ['windowfocus', '--sync', dialog]);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  await run('xdotool', ['type', '--delay', '5', filePath]);
  await waitFor(async () => {
    if ((await dialogWindows(app)).length === 0) return true;
    await run('xdotool', ['windowfocus', '--sync', dialog]).catch(() => {});
    await run('xdotool', ['key', 'Return']).catch(() => {});
    return waitFor(async () => (await dialogWindows(app)).length === 0, { timeout: 2000, what: 'the dialog' }).catch(() => false);
  }, { what: 'the save dialog to close', timeout: 30000 });
}
