// KaTeX, loaded when the page first needs it instead of with the page's script: the
// editor's code imports `katex` through this module (vite.config.js points the name here).
// KaTeX is a large part of the editor's code and most documents hold no formula, so the
// editor asks for it before it opens a document that may hold one (`loadKatex`), and
// otherwise when the page is idle. Until it is here a formula shows its TeX source and is
// typeset as soon as KaTeX arrives; the stylesheet and fonts are the page's all along.
//
// The same calls as KaTeX's own: `render(tex, element, options)` and
// `renderToString(tex, options)`.

let katex = null;
let loading = null;

export function loadKatex() {
  loading ??= import('katex').then((module) => {
    katex = module.default;
    return katex;
  });
  return loading;
}

export function katexLoaded() {
  return katex !== null;
}

function render(tex, element, options) {
  if (katex) {
    katex.render(tex, element, options);
    return;
  }
  element.textContent = tex;
  loadKatex().then(() => {
    // The element may have been typeset or emptied meanwhile by its owner: only the source
    // put here is replaced.
    if (element.textContent === tex) katex.render(tex, element, options);
  });
}

function escaped(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

function renderToString(tex, options) {
  if (katex) return katex.renderToString(tex, options);
  loadKatex();
  return `<span>${escaped(tex)}</span>`;
}

export default { render, renderToString };
