import { describe, expect, it, vi } from 'vitest';

vi.mock('../../page/editor-host.js', () => import('./stubs/editor-host.js'));

import { PANDOC_FORMAT_FILTERS, afterPaint, createExportMenu, exportedText } from '../../page/export/export-menu.js';

const MENU_MARKUP = `
  <div id="toolbar">
    <button id="btn-open">Open</button>
    <div class="export-menu">
      <button id="btn-export">Export</button>
      <div id="export-dropdown" hidden>
        <button data-format="html">HTML</button>
        <button data-format="pdf">PDF</button>
        <button data-format="docx">Word (docx)</button>
        <button data-format="odt">OpenDocument (odt)</button>
        <button data-format="rtf">RTF</button>
      </div>
    </div>
  </div>
  <div id="editor"><p>text</p></div>`;

// A menu over stand-ins, in a document of its own.
function setup({
  dialogAnswer = '/out/doc.docx',
  exportAnswer,
  exportError = null,
  markdown = () => '# Doc\n',
  documentPath = () => '/notes/Doc.md',
} = {}) {
  const root = document.implementation.createHTMLDocument('');
  root.body.innerHTML = MENU_MARKUP;
  const bridge = {
    saveDialog: vi.fn(async () => dialogAnswer),
    invoke: vi.fn(async (name, args) => {
      if (exportError) throw exportError;
      return exportAnswer ?? { path: args.outPath, missingResources: 0 };
    }),
  };
  const deps = {
    bridge,
    readMarkdown: vi.fn(markdown),
    showToast: vi.fn(),
    exportHtml: vi.fn(async () => {}),
    showPrintView: vi.fn(),
    documentPath,
    afterPaint: vi.fn(async () => {}),
    root,
  };
  const menu = createExportMenu(deps);
  menu.initExportMenu();
  const dropdown = root.getElementById('export-dropdown');
  const click = (selector) => root.querySelector(selector).click();
  return { ...deps, ...menu, root, dropdown, click };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the export menu', () => {
  it('opens and closes with the Export button', () => {
    const { dropdown, click } = setup();
    expect(dropdown.hasAttribute('hidden')).toBe(true);
    click('#btn-export');
    expect(dropdown.hasAttribute('hidden')).toBe(false);
    click('#btn-export');
    expect(dropdown.hasAttribute('hidden')).toBe(true);
  });

  it('closes on a click anywhere outside it, and that click still reaches its target', () => {
    const { dropdown, click, root } = setup();
    const editorClicks = vi.fn();
    root.getElementById('editor').addEventListener('click', editorClicks);
    click('#btn-export');
    click('#editor p');
    expect(dropdown.hasAttribute('hidden')).toBe(true);
    expect(editorClicks).toHaveBeenCalledTimes(1);
  });

  it('stays open and starts nothing on a click on the drop-down between entries', async () => {
    const { dropdown, click, exportHtml, showPrintView, bridge } = setup();
    click('#btn-export');
    click('#export-dropdown');
    await settle();
    expect(dropdown.hasAttribute('hidden')).toBe(false);
    expect(exportHtml).not.toHaveBeenCalled();
    expect(showPrintView).not.toHaveBeenCalled();
    expect(bridge.saveDialog).not.toHaveBeenCalled();
  });

  it.each([
    ['html', 'exportHtml'],
    ['pdf', 'showPrintView'],
  ])('the entry %s closes the menu first and runs %s', async (format, route) => {
    const deps = setup();
    let hiddenWhenStarted = null;
    deps[route].mockImplementation(() => {
      hiddenWhenStarted = deps.dropdown.hasAttribute('hidden');
    });
    deps.click('#btn-export');
    deps.click(`[data-format="${format}"]`);
    await settle();
    expect(deps[route]).toHaveBeenCalledTimes(1);
    expect(hiddenWhenStarted).toBe(true);
    expect(deps.bridge.saveDialog).not.toHaveBeenCalled();
  });

  it('prints only once a frame without the menu has been painted', async () => {
    const deps = setup();
    let paint;
    deps.afterPaint.mockImplementation(() => new Promise((resolve) => (paint = resolve)));
    deps.click('#btn-export');
    deps.click('[data-format="pdf"]');
    await settle();
    expect(deps.dropdown.hasAttribute('hidden')).toBe(true);
    expect(deps.showPrintView).not.toHaveBeenCalled();
    paint();
    await settle();
    expect(deps.showPrintView).toHaveBeenCalledTimes(1);
  });

  it('waits for the frame after the next animation frame', async () => {
    const frames = [];
    const win = { requestAnimationFrame: (callback) => frames.push(callback) };
    let done = false;
    const painted = afterPaint(win).then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    frames.shift()();
    expect(done).toBe(false);
    await painted;
    expect(done).toBe(true);
  });
});

describe('exportWithPandoc', () => {
  it.each([
    ['docx', 'Word (docx)', { name: 'Word', extensions: ['docx'] }, 'Export as Word'],
    ['odt', 'OpenDocument (odt)', { name: 'OpenDocument', extensions: ['odt'] }, 'Export as OpenDocument'],
    ['rtf', 'RTF', { name: 'Rich Text', extensions: ['rtf'] }, 'Export as RTF'],
  ])('the entry for %s asks with its title and one filter and sends export_pandoc', async (format, label, filter, title) => {
    const { click, bridge, showToast, root } = setup({ dialogAnswer: `/out/Doc.${format}` });
    const entry = root.querySelector(`[data-format="${format}"]`);
    expect(entry.textContent).toBe(label);
    click('#btn-export');
    entry.click();
    await settle();
    expect(PANDOC_FORMAT_FILTERS[format]).toEqual(filter);
    expect(bridge.saveDialog).toHaveBeenCalledWith({ title, filters: [filter] });
    expect(bridge.invoke).toHaveBeenCalledWith('export_pandoc', {
      markdown: '# Doc\n',
      format,
      outPath: `/out/Doc.${format}`,
      documentPath: '/notes/Doc.md',
    });
    expect(showToast).toHaveBeenCalledWith(`Exported: /out/Doc.${format}`);
  });

  it('shows the answer of the native side, not the path it sent', async () => {
    const { exportWithPandoc, showToast } = setup({ exportAnswer: { path: '/answered/path.docx', missingResources: 0 } });
    await exportWithPandoc('docx');
    expect(showToast).toHaveBeenCalledWith('Exported: /answered/path.docx');
  });

  it('sends an empty document path for an untitled document', async () => {
    const { exportWithPandoc, bridge } = setup({ documentPath: () => null });
    await exportWithPandoc('docx');
    expect(bridge.invoke.mock.calls[0][1].documentPath).toBe('');
  });

  it('says in one line how many images Pandoc could not find', () => {
    for (const [missingResources, text] of [
      [0, 'Exported: /out/a.docx'],
      [1, 'Exported, but 1 image was not found'],
      [2, 'Exported, but 2 images were not found'],
    ]) {
      expect(exportedText({ path: '/out/a.docx', missingResources })).toBe(text);
    }
  });

  it('reads the document after the dialog has closed', async () => {
    let text = 'before';
    const deps = setup({ markdown: () => text });
    deps.bridge.saveDialog.mockImplementation(async () => {
      text = 'typed while the dialog was open';
      return '/out/a.odt';
    });
    await deps.exportWithPandoc('odt');
    expect(deps.bridge.invoke.mock.calls[0][1].markdown).toBe('typed while the dialog was open');
  });

  it.each([null, ''])('a cancelled dialog (%s) sends nothing and shows nothing', async (answer) => {
    const { exportWithPandoc, bridge, showToast, readMarkdown } = setup({ dialogAnswer: answer });
    await exportWithPandoc('rtf');
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(readMarkdown).not.toHaveBeenCalled();
    expect(showToast).not.toHaveBeenCalled();
  });

  it('shows a failure of export_pandoc unchanged', async () => {
    const { exportWithPandoc, showToast } = setup({
      exportError: 'Pandoc failed to run: Failed to execute child process “/opt/veltrin/pandoc” (No such file or directory)',
    });
    await exportWithPandoc('rtf');
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith(
      'Pandoc failed to run: Failed to execute child process “/opt/veltrin/pandoc” (No such file or directory)',
    );
  });
});
