import { describe, expect, it, vi } from 'vitest';

vi.mock('../../page/editor-host.js', () => import('./stubs/editor-host.js'));

import { exportRenderer, exportStylesheet } from '../../page/export/export-renderer.js';
import { PRINT_ENDED_EVENT, createPrintView } from '../../page/export/print-view.js';

// A print view over a window stand-in whose print() records what the print view held
// while the dialog was open, and a native event channel the test can fire.
function setup(markdown = '# Title\n\n<img src=x onerror=alert(1)> text\n') {
  const root = document.implementation.createHTMLDocument('');
  root.body.innerHTML = '<div id="app"></div><div id="print-view"></div>';
  const view = root.getElementById('print-view');
  const win = new EventTarget();
  const printed = [];
  win.print = vi.fn(() => printed.push(view.innerHTML));
  const listeners = new Map();
  const listen = vi.fn((event, handler) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  });
  const showPrintView = createPrintView({ root, win, readMarkdown: () => markdown, listen });
  const nativeEvent = (event) => listeners.get(event)?.();
  return { view, win, printed, listeners, showPrintView, nativeEvent };
}

describe('the print view', () => {
  it('holds the stylesheet and the rendered document while the print dialog is open', () => {
    const { view, win, printed, showPrintView } = setup();
    showPrintView();
    expect(win.print).toHaveBeenCalledTimes(1);
    expect(printed).toEqual([
      `<style>${exportStylesheet}</style>` +
        exportRenderer.render('# Title\n\n<img src=x onerror=alert(1)> text\n'),
    ]);
    // The document's raw HTML is text, not an element of the page.
    expect(view.querySelector('img')).toBeNull();
    expect(view.textContent).toContain('<img src=x onerror=alert(1)> text');
  });

  it('leaves front matter out', () => {
    const { printed, showPrintView } = setup('---\ntitle: Plan\n---\n\n# Plan\n');
    showPrintView();
    expect(printed).toEqual([`<style>${exportStylesheet}</style><h1>Plan</h1>\n`]);
  });

  it('is emptied by "afterprint"', () => {
    const { view, win, showPrintView } = setup();
    showPrintView();
    win.dispatchEvent(new Event('afterprint'));
    expect(view.childNodes.length).toBe(0);
  });

  it('is emptied when the native side reports the end of the print operation, as after a cancel', () => {
    const { view, listeners, showPrintView, nativeEvent } = setup();
    showPrintView();
    expect(view.childNodes.length).toBeGreaterThan(0);
    nativeEvent(PRINT_ENDED_EVENT);
    expect(view.childNodes.length).toBe(0);
    expect(listeners.has(PRINT_ENDED_EVENT)).toBe(false);
  });
});
