// The desktop's dark preference in the real window: GTK's own settings (theme variant,
// settings.ini) and the settings portal, which is followed while the app runs. Without a
// preference the page keeps its light look.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { launchApp, buildDir, tempDir, waitFor } from './harness.js';

const light = { milkdown: 'rgb(255, 255, 255)', text: 'rgb(0, 0, 0)', page: 'rgba(0, 0, 0, 0)', border: 'rgb(221, 221, 221)' };
const dark = { milkdown: 'rgb(26, 26, 26)', text: 'rgb(230, 230, 230)', page: 'rgb(26, 26, 26)', border: 'rgb(58, 58, 58)' };

// The colours a user sees: the editor's surface and text (Crepe's theme variables), the page
// behind it and the toolbar's rule.
function colours(app) {
  return app.script(`
    const editor = getComputedStyle(document.querySelector('#editor .milkdown'));
    return {
      dark: matchMedia('(prefers-color-scheme: dark)').matches,
      milkdown: editor.backgroundColor,
      text: getComputedStyle(document.querySelector('#editor .ProseMirror')).color,
      page: getComputedStyle(document.documentElement).backgroundColor,
      border: getComputedStyle(document.querySelector('#toolbar')).borderBottomColor,
    };`);
}

async function waitForLook(app, expected, what) {
  const wanted = { dark: expected === dark, ...expected };
  let seen;
  await waitFor(async () => {
    seen = await colours(app);
    return isDeepStrictEqual(seen, wanted);
  }, { what }).catch((error) => {
    throw new Error(`${error.message}; last seen ${JSON.stringify(seen)}`);
  });
}

async function withApp(options, run) {
  const app = await launchApp(options);
  try {
    await waitFor(() => app.script('return !!document.querySelector("#editor .ProseMirror")'), { what: 'the editor' });
    await run(app);
  } finally {
    await app.quit();
  }
}

test('without a dark preference the page keeps its light look', async () => {
  await withApp({}, async (app) => {
    await waitForLook(app, light, 'the light look');
    await app.screenshot('appearance-light');
  });
});

test('a dark GTK theme variant or prefer-dark in settings.ini gives the dark look', async () => {
  await withApp({ env: { GTK_THEME: 'Adwaita:dark' } }, async (app) => {
    await waitForLook(app, dark, 'the dark look from GTK_THEME');
    await app.screenshot('appearance-dark-gtk-theme');
  });
  const config = tempDir('veltrin-config-');
  mkdirSync(path.join(config, 'gtk-3.0'));
  writeFileSync(path.join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  await withApp({ env: { XDG_CONFIG_HOME: config } }, async (app) => {
    await waitForLook(app, dark, 'the dark look from settings.ini');
  });
});

test('the settings portal\'s colour scheme is followed while the app runs', async () => {
  const portal = spawn(path.join(buildDir, 'settings_portal'), ['1'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let said = '';
  portal.stdout.on('data', (chunk) => (said += chunk));
  try {
    await waitFor(() => said.includes('ready'), { what: 'the settings portal' });
    await withApp({}, async (app) => {
      await waitForLook(app, dark, 'the dark look the portal asks for');
      await app.screenshot('appearance-dark-portal');
      portal.stdin.write('2\n');
      await waitForLook(app, light, 'the light look after the desktop switched to light');
      portal.stdin.write('1\n');
      await waitForLook(app, dark, 'the dark look after the desktop switched back');
    });
  } finally {
    portal.stdin.end();
    portal.kill();
  }
});
