import { describe, expect, it, vi } from 'vitest';

vi.mock('../../page/editor-host.js', () => import('./stubs/editor-host.js'));

import { createDocumentState } from '../../page/document-state.js';
import {
  HTML_FILTERS,
  buildHtmlDocument,
  createHtmlExport,
  escapeTitle,
  exportTitle,
} from '../../page/export/html-export.js';

// The stylesheet exactly as an exported file carries it.
const STYLE = `<style>
  body { font-family: Georgia, "Times New Roman", serif; max-width: 760px;
         margin: 40px auto; padding: 0 20px; line-height: 1.6; color: #222; }
  h1, h2, h3, h4 { font-family: system-ui, sans-serif; line-height: 1.25; }
  pre { background: #f5f5f5; padding: 12px; border-radius: 6px; overflow-x: auto; }
  code { background: #f5f5f5; padding: 1px 4px; border-radius: 3px; font-size: .92em; }
  pre code { background: none; padding: 0; }
  blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 14px; color: #555; }
  table { border-collapse: collapse; }
  th, td { border: 1px solid #ccc; padding: 5px 10px; }
  img { max-width: 100%; }
</style>`;

function golden(title, body) {
  return `<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>${title}</title>\n${STYLE}\n</head>\n<body>\n${body}\n</body>\n</html>`;
}

describe('buildHtmlDocument', () => {
  it('writes an empty document as the full frame around one empty line', () => {
    expect(buildHtmlDocument('', 'Untitled')).toBe(golden('Untitled', ''));
  });

  it('escapes the title, shows raw HTML as text, links bare addresses and ends at </html>', () => {
    const markdown =
      '# Plan\n\nSee example.com, www.example.net and https://a.org/x.\n\n' +
      'Inline <b>tag</b> stays text.\n\n<script>alert(1)</script>\n\n' +
      '- [ ] task\n\n~~gone~~ "quoted" -- as typed\n';
    const body =
      '<h1>Plan</h1>\n' +
      '<p>See <a href="http://example.com">example.com</a>, <a href="http://www.example.net">www.example.net</a> and <a href="https://a.org/x">https://a.org/x</a>.</p>\n' +
      '<p>Inline &lt;b&gt;tag&lt;/b&gt; stays text.</p>\n' +
      '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n' +
      '<ul>\n<li>[ ] task</li>\n</ul>\n' +
      '<p><s>gone</s> &quot;quoted&quot; -- as typed</p>\n';
    const html = buildHtmlDocument(markdown, `R&D <v2> "final" it's.md`);
    expect(html).toBe(golden('R&amp;D &lt;v2&gt; &quot;final&quot; it\'s.md', body));
    expect(html.endsWith('</html>')).toBe(true);
  });
});

describe('front matter', () => {
  it('leaves real front matter out of the body and renders a lone rule as before', () => {
    for (const [markdown, body] of [
      ['---\ntitle: Plan\ntags: [a, b]\n---\n\n# Plan\n', '<h1>Plan</h1>\n'],
      ['---\r\ntitle: Plan\r\n...\r\ntext\r\n', '<p>text</p>\n'],
      // Not a YAML mapping: a rule, then a paragraph turned into a heading by the second rule.
      ['---\nJust a section\n---\n\ntext\n', '<hr>\n<h2>Just a section</h2>\n<p>text</p>\n'],
      ['text\n\n---\ntitle: not at the top\n---\n', '<p>text</p>\n<hr>\n<h2>title: not at the top</h2>\n'],
    ]) {
      expect(buildHtmlDocument(markdown, 'a.md'), markdown).toBe(golden('a.md', body));
    }
  });
});

describe('titles', () => {
  it.each([
    [null, 'Untitled'],
    ['C:\\notes\\plan.md', 'plan.md'],
    ['/home/ann/notes/today.markdown', 'today.markdown'],
    ['mixed/dir\\name.md', 'name.md'],
  ])('the title of %s is %s', (currentPath, title) => {
    expect(exportTitle({ currentPath })).toBe(title);
  });

  it('escapes &, <, > and double quotes in that order and keeps apostrophes', () => {
    expect(escapeTitle(`&lt; <a href="x">'`)).toBe(`&amp;lt; &lt;a href=&quot;x&quot;&gt;'`);
  });
});

function setupExport({ dialogAnswer = '/out/page.html', saveError = null } = {}) {
  const state = createDocumentState();
  state.currentPath = '/docs/plan.md';
  state.dirty = true;
  const bridge = {
    saveDialog: vi.fn(async () => dialogAnswer),
    invoke: vi.fn(async () => {
      if (saveError) throw saveError;
      return null;
    }),
  };
  const showToast = vi.fn();
  const exportHtml = createHtmlExport({ bridge, state, readMarkdown: () => 'Hello <i>x</i>\n', showToast });
  return { state, bridge, showToast, exportHtml };
}

describe('exportHtml', () => {
  it('writes the document to the chosen path and says so, leaving the document state alone', async () => {
    const { state, bridge, showToast, exportHtml } = setupExport();
    await exportHtml();
    expect(bridge.saveDialog).toHaveBeenCalledWith({ title: 'Export as HTML', filters: HTML_FILTERS });
    expect(HTML_FILTERS).toEqual([{ name: 'HTML', extensions: ['html'] }]);
    expect(bridge.invoke).toHaveBeenCalledWith('save_file', {
      path: '/out/page.html',
      content: buildHtmlDocument('Hello <i>x</i>\n', 'plan.md'),
    });
    expect(showToast).toHaveBeenCalledWith('Exported: /out/page.html');
    expect(state.currentPath).toBe('/docs/plan.md');
    expect(state.dirty).toBe(true);
  });

  it.each([null, ''])('a cancelled dialog (%s) writes nothing and shows nothing', async (answer) => {
    const { bridge, showToast, exportHtml } = setupExport({ dialogAnswer: answer });
    await exportHtml();
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(showToast).not.toHaveBeenCalled();
  });

  it('shows the failure of save_file unchanged', async () => {
    const { showToast, exportHtml } = setupExport({ saveError: 'Cannot save /out/page.html: Permission denied (os error 13)' });
    await exportHtml();
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith('Cannot save /out/page.html: Permission denied (os error 13)');
  });
});
