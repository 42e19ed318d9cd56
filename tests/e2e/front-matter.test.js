// Front matter in the real window: real YAML shows as an editable YAML block in the code
// face and saves back unchanged; a leading rule followed by another rule stays Markdown
// with its first section visible; a "..." closing line is front matter too.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, utimesSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { launchApp, pressKeys, runBinary, tempDir, waitFor, waitForWindowTitle, writeFixture } from './harness.js';

const CASES = [
  {
    name: 'real-yaml.md',
    text: '---\ntitle: "Trip notes: day 1"\ntags: [travel, draft]\n---\n\n# Day one\n\nWe left early.\n',
    yaml: 'title: "Trip notes: day 1"\ntags: [travel, draft]',
    heading: 'Day one',
  },
  {
    name: 'leading-rule.md',
    text: '---\n\n# Not front matter\n\nThe first section stays visible.\n\n---\n\n## Second\n\nText.\n',
    yaml: null,
    heading: 'Not front matter',
  },
  {
    name: 'dots.md',
    text: '---\r\nauthor: Ann\r\n...\r\n\r\n# Dotted\r\n',
    yaml: 'author: Ann',
    heading: 'Dotted',
  },
];

test('front matter shows as a YAML block only where it is one, and saves back byte for byte', async () => {
  const dir = tempDir();
  const files = CASES.map((c) => writeFixture(dir, c.name, c.text));
  const old = new Date('2001-01-01T00:00:00Z');
  for (const file of files) utimesSync(file, old, old);
  const app = await launchApp({ args: [files[0]] });
  try {
    for (const [i, c] of CASES.entries()) {
      // A second launch hands the file over, as the command line would.
      if (i > 0) await runBinary([files[i]], { env: app.env });
      await waitForWindowTitle(app, `${c.name} — veltrin`);
      const shown = await waitFor(
        () =>
          app.script(
            `const editor = document.querySelector('#editor .ProseMirror');
             const heading = editor?.querySelector('h1');
             if (!heading) return null;
             const block = editor.querySelector('pre.front-matter');
             return {
               heading: heading.textContent,
               // The first block of the document (widgets of the editor are no blocks).
               first: [...editor.children].find((child) => /^(pre|hr|h1|p)$/.test(child.localName))?.localName,
               yaml: block ? block.textContent : null,
               font: block ? getComputedStyle(block).fontFamily : null,
               editable: block ? block.isContentEditable : null,
             };`,
          ),
        { what: `${c.name} in the editor` },
      );
      assert.equal(shown.heading, c.heading);
      assert.equal(shown.yaml, c.yaml);
      if (c.yaml) {
        assert.equal(shown.first, 'pre');
        assert.match(shown.font, /mono/i);
        assert.equal(shown.editable, true);
      } else {
        // The leading rule and the first section are shown as Markdown.
        assert.equal(shown.first, 'hr');
      }
      await pressKeys(app, [Key.CONTROL], 's');
      await waitFor(() => statSync(files[i]).mtimeMs !== old.getTime(), { what: `the save of ${c.name}` });
      assert.equal(readFileSync(files[i], 'utf8'), c.text);
    }
    await app.screenshot('front-matter');
  } finally {
    await app.quit();
  }
});
