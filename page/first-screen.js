// The document's first screen as static HTML, painted while the editor's code still loads.
//
// The page's script is large and the editor takes a while to build; the startup file's text
// is usually there long before. This module renders the blocks at the top of that text that
// it can render exactly as the editor will (headings; paragraphs with emphasis, strong text,
// inline code and links; block quotes of such paragraphs; bullet and ordered lists of
// one-line items; thematic breaks) and stops at the first block it cannot (code, math, a
// table, an image, HTML, a task list, a nested list, an autolink...): the editor shows the
// rest once it is built. The blocks are the editor's own elements inside the editor's own
// classes, in a layer laid over the editor's pane at the same place and width, so the
// editor, when it is put in its place, shows the same text at the same positions; the layer
// is removed in the same task.
//
// Keys and clicks on the layer are kept by the page's first script (index.html) and handed
// to the editor once it is there, like any input that comes before the editor.

import { isFollowedAddress } from './link-address.js';

// At most this much of the text is painted: about the first screen, and within the first
// chunk of the lazily parsed document (which the editor shows parsed at once).
export const FIRST_SCREEN_CHARS = 2000;

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// Anything in plain text that could be markup the editor reads otherwise (HTML, entities,
// escapes, images, autolinks, math, strikethrough, tables, footnotes) leaves the block to
// the editor.
const NOT_PLAIN = /[<>&$~_!\\|[\]*`\t]|:\/\/|www\.|@/;
const PUNCTUATION = /^[\p{P}\p{S}]|[\p{P}\p{S}]$/u;

// An inline run as the editor's elements, or null when it holds markup beyond the simple
// kinds: inline code, strong and emphasised text and links, none nested.
export function renderInline(text) {
  let html = '';
  let rest = text;
  const patterns = [
    [/^`([^`]+)`/, (m) => (/^ | $/.test(m[1]) ? null : `<code spellcheck="false">${escapeHtml(m[1])}</code>`)],
    [/^\*\*([^*]+)\*\*/, (m) => wrap('strong', m[1])],
    [/^\*([^*]+)\*/, (m) => wrap('em', m[1])],
    [/^\[([^[\]]+)\]\(([^()\s<>"\\]+)\)/, (m) => link(m[1], m[2])],
  ];
  while (rest) {
    const next = rest.search(/[`*[]/);
    if (next !== 0) {
      const piece = next < 0 ? rest : rest.slice(0, next);
      if (NOT_PLAIN.test(piece)) return null;
      html += escapeHtml(piece);
      rest = next < 0 ? '' : rest.slice(next);
      continue;
    }
    const found = patterns.find(([pattern]) => pattern.test(rest));
    if (!found) return null;
    const m = found[0].exec(rest);
    const out = found[1](m);
    if (out === null) return null;
    html += out;
    rest = rest.slice(m[0].length);
  }
  return html;
}

// Strong or emphasised text whose marks cannot be read another way (no space or
// punctuation just inside them).
function wrap(tag, inner) {
  if (/^\s|\s$/.test(inner) || PUNCTUATION.test(inner) || NOT_PLAIN.test(inner)) return null;
  return `<${tag}>${escapeHtml(inner)}</${tag}>`;
}

// A link whose address a click may follow (a heading, web, mail or telephone address); any
// other (a script address above all: the layer is no editable text, so a click on it would
// follow the link) leaves the block to the editor.
function link(label, href) {
  if (NOT_PLAIN.test(label) || /^\s|\s$/.test(label) || !isFollowedAddress(href)) return null;
  return `<a href="${escapeHtml(href)}">${escapeHtml(label)}</a>`;
}

// A soft line break, as the editor shows one.
const LINE_BREAK = '<span data-type="hardbreak" data-is-inline="true" contenteditable="false"> </span>';
// The editor's bullet (its list item's default icon).
const BULLET = `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
    <g clip-path="url(#clip0_952_6527)">
      <circle cx="12" cy="12" r="3"></circle>
    </g>
    <defs>
      <clipPath id="clip0_952_6527">
        <rect width="24" height="24"></rect>
      </clipPath>
    </defs>
  </svg>`;
// A line that starts a block of another kind than a paragraph, or would end one.
const STARTS_BLOCK = /^\s|\s$|^([-+*]( |$)|\d+[.)]( |$)|#|>|```|~~~|\||<|\$\$|=+$|-+$|\*\*\*+$|___+$)/;

// Lines of a paragraph as the editor's inline elements, or null.
function paragraphLines(lines) {
  if (lines.some((line) => STARTS_BLOCK.test(line))) return null;
  const parts = lines.map(renderInline);
  return parts.includes(null) ? null : parts.join(LINE_BREAK);
}

function listItem(label, inner) {
  return `<div class="milkdown-list-item-block"><li class="list-item"><div class="label-wrapper" contenteditable="false"><span class="milkdown-icon label ${label}</span></div><div class="children"><div data-content-dom="true" class="content-dom"><p>${inner}</p></div></div></li></div>`;
}

// One group of lines between blank lines as the editor's elements, or null when it is not
// one of the simple kinds.
function renderGroup(lines) {
  const [first] = lines;
  if (lines.length === 1) {
    if (/^(\*\*\*+|---+)$/.test(first)) return '<hr contenteditable="false">';
    const heading = /^(#{1,6}) (.+)$/.exec(first);
    if (heading) {
      const inner = /#$|^\s|\s$/.test(heading[2]) ? null : renderInline(heading[2]);
      return inner === null ? null : `<h${heading[1].length}>${inner}</h${heading[1].length}>`;
    }
  }
  if (lines.every((line) => line === '>' || line.startsWith('> '))) {
    const paragraphs = lines.map((line) => line.slice(2)).join('\n').split('\n\n');
    const inner = paragraphs.map((paragraph) => paragraph !== '' && paragraphLines(paragraph.split('\n')));
    return inner.some((html) => !html) ? null : `<blockquote>${inner.map((html) => `<p>${html}</p>`).join('')}</blockquote>`;
  }
  const bullet = /^[-+*] /.exec(first)?.[0];
  if (bullet && lines.every((line) => line.startsWith(bullet))) {
    const items = lines.map((line) => paragraphLines([line.slice(2)]));
    return items.includes(null) ? null : `<ul data-spread="false">${items.map((inner) => listItem(`bullet">${BULLET}`, inner)).join('')}</ul>`;
  }
  if (/^1\. /.test(first)) {
    const items = lines.map((line, n) => (line.startsWith(`${n + 1}. `) ? paragraphLines([line.slice(`${n + 1}. `.length)]) : null));
    return items.includes(null) ? null : `<ol data-spread="false">${items.map((inner, n) => listItem(`ordered">${n + 1}.`, inner)).join('')}</ol>`;
  }
  const inner = paragraphLines(lines);
  return inner === null ? null : `<p>${inner}</p>`;
}

// The simple blocks at the top of `markdown` as HTML: { html, whole } (`whole`: the text
// holds nothing more), or null when not even its first block is simple.
export function renderFirstScreen(markdown) {
  const text = markdown.replace(/^\uFEFF/, '');
  if (/\r/.test(text.slice(0, FIRST_SCREEN_CHARS))) return null;
  const lines = text.split('\n', 2 * FIRST_SCREEN_CHARS);
  const blocks = [];
  let used = 0;
  let i = 0;
  while (i < lines.length && used < FIRST_SCREEN_CHARS) {
    if (lines[i] === '') {
      used += 1;
      i++;
      continue;
    }
    let end = i;
    while (end < lines.length && lines[end] !== '') end++;
    // A group that reaches the end of the lines looked at may go on beyond them.
    if (end === lines.length && lines.length === 2 * FIRST_SCREEN_CHARS) break;
    const group = lines.slice(i, end);
    const html = renderGroup(group);
    if (html === null) break;
    blocks.push(html);
    used += group.reduce((sum, line) => sum + line.length + 1, 0);
    i = end;
  }
  if (blocks.length === 0) return null;
  return { html: blocks.join(''), whole: lines.slice(i).every((line) => line.trim() === '') && lines.length < 2 * FIRST_SCREEN_CHARS };
}

// Paints `markdown`'s first screen over the editor's pane (`editor`, the page's editor
// element) and keeps it there, following the pane's box, until `removeFirstScreen`.
// Answers whether anything was painted.
export function paintFirstScreen(markdown, editor = document.getElementById('editor')) {
  if (!editor || document.getElementById('first-paint')) return false;
  const screen = renderFirstScreen(markdown);
  if (!screen) return false;
  const layer = document.createElement('div');
  layer.id = 'first-paint';
  // More of the document follows: the editor's pane will scroll, so the layer shows the
  // same scroll bar and its text has the same width.
  if (!screen.whole) layer.classList.add('more');
  layer.innerHTML = `<div class="milkdown"><div translate="no" class="ProseMirror virtual-cursor-enabled editor" role="textbox">${screen.html}</div></div>`;
  const place = () => {
    const box = editor.getBoundingClientRect();
    Object.assign(layer.style, { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` });
  };
  place();
  document.body.append(layer);
  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
  observer?.observe(editor);
  observer?.observe(document.documentElement);
  layer.stopFollowing = () => observer?.disconnect();
  waitForFrame();
  return true;
}

// Resolves once the first screen painted ahead of the editor is on screen (at once when none
// was painted). The editor's build holds the page's thread for a while: it waits for this,
// or the layer would only be rendered with the editor. A page that renders no frames (a
// window not shown) waits FRAME_WAIT_MS at most.
const FRAME_WAIT_MS = 100;
let shown = Promise.resolve();

export function firstScreenShown() {
  return shown;
}

function waitForFrame() {
  shown = new Promise((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_MS);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        clearTimeout(timer);
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  });
}

export function removeFirstScreen() {
  const layer = document.getElementById('first-paint');
  if (!layer) return;
  layer.stopFollowing?.();
  layer.remove();
}
