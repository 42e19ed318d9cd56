import { readFileSync } from 'node:fs';
import MarkdownIt from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { exportRenderer, mayHoldLink } from '../../page/export/export-renderer.js';
import { installedMarkdownFiles } from './installed-markdown.js';

// The renderer as configured without the cheap link check in front of linkify-it.
function plainRenderer() {
  const renderer = new MarkdownIt('default', { html: false, linkify: true });
  renderer.linkify.set({ fuzzyLink: true });
  return renderer;
}

// READMEs and changelogs of the installed packages: real prose with every kind of link.
function realMarkdown() {
  return installedMarkdownFiles().map((file) => ({ file, text: readFileSync(file, 'utf8') }));
}

const LINKS = [
  'see example.com today',
  'WWW.EXAMPLE.NET',
  'пример.рф and ПРИМЕР.РФ',
  'xn--80ak6aa92e.com',
  'mail me: user@example.org',
  'write to user@example.org',
  'mailto:user@example.org',
  'http://a.b/c and HTTPS://x.y',
  'ftp://files.example.com',
  '//example.com/path',
  'docs at github.io/x',
  'a.b.co,',
];

describe('the cheap link check in front of linkify-it', () => {
  it('passes every text in which linkify-it finds a link', () => {
    const linkify = plainRenderer().linkify;
    for (const text of LINKS) {
      expect(linkify.test(text), text).toBe(true);
      expect(mayHoldLink(text), text).toBe(true);
    }
    for (const { file, text } of realMarkdown()) {
      for (const piece of [...text.split(/\n\s*\n/), ...text.split('\n')]) {
        if (linkify.test(piece)) expect(mayHoldLink(piece), `${file}: ${piece}`).toBe(true);
      }
    }
  });

  it('answers prose without a sign of a link at once', () => {
    for (const text of ['Plain words. More words, and more!', 'ends with a dot.', 'pi is 3.14', 'x . y', '']) {
      expect(mayHoldLink(text), text).toBe(false);
    }
  });

  it('renders real Markdown exactly as the renderer without the check', () => {
    const plain = plainRenderer();
    const files = realMarkdown();
    expect(files.length).toBeGreaterThan(20);
    for (const { file, text } of files) expect(exportRenderer.render(text), file).toBe(plain.render(text));
  });

  it('links in the same places as the renderer without the check, wherever the address stands', () => {
    const markdown = [
      '# Heading with example.com',
      'Only a [link](https://example.com/a) here, and `code.example.com` in code.',
      '[example.org](https://example.org) and ![shot of x.example.io](img.png) then www.example.net.',
      '<https://auto.example> and <user@example.org>, and text: nothing.',
      '| cell | other.example.com |\n| --- | --- |\n| a@b.example | http://t.example/x |',
      '> quote with пример.рф\n> and a line',
      '- item linking docs.example.dev/x\n- plain item',
      'Soft\nbreak at end of line.example.com\nnext',
      'Escaped \\: colon and sentence. Next sentence.',
    ].join('\n\n');
    const html = exportRenderer.render(markdown);
    expect(html).toBe(plainRenderer().render(markdown));
    expect(html).toContain('<a href="http://www.example.net">www.example.net</a>');
    expect(html).toContain('<a href="http://xn--e1afmkfd.xn--p1ai">пример.рф</a>');
  });
});
