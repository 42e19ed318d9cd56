// KaTeX loaded when the page first needs it: a formula typeset before it has arrived shows
// its TeX source and is typeset once it has, and one typeset afterwards is typeset at once,
// as KaTeX itself does.

import { expect, test } from 'vitest';
import './edit-fuzz-standards.js';
import realKatex from 'katex';
import katex, { katexLoaded, loadKatex } from '../../page/editor/katex-on-demand.js';

test('a formula shows its source until KaTeX is here, then is typeset as KaTeX typesets it', async () => {
  expect(katexLoaded()).toBe(false);
  const early = document.createElement('span');
  katex.render('a^2', early, { throwOnError: false });
  expect(early.textContent).toBe('a^2');
  expect(katex.renderToString('b<c', { displayMode: true })).toBe('<span>b&lt;c</span>');

  await loadKatex();
  expect(katexLoaded()).toBe(true);
  const expected = document.createElement('span');
  realKatex.render('a^2', expected, { throwOnError: false });
  expect(early.innerHTML).toBe(expected.innerHTML);

  const late = document.createElement('span');
  katex.render('x_1', late, { throwOnError: false });
  realKatex.render('x_1', expected, { throwOnError: false });
  expect(late.innerHTML).toBe(expected.innerHTML);
  expect(katex.renderToString('b<c', { displayMode: true })).toBe(realKatex.renderToString('b<c', { displayMode: true }));
});
