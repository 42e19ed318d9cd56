// Raw HTML of a document as the editor shows it: rendered, but only as far as a fixed list of
// presentational elements and attributes goes. Everything else goes: scripts and styles with
// their content, event handlers, style attributes, forms, frames, and every element not on the
// list (its text stays). Link addresses are kept only when they are ones the editor follows
// (web, mail and telephone addresses, relative addresses and "#heading" links), and an
// image is loaded the way the editor loads the document's own images (image-address.js).
// This is the editor's view only: the document keeps the HTML as written, and the exports
// write it as text.

import DOMPurify from 'dompurify';
import { displayedImageAddress, imageGeneration } from '../image-address.js';

export const ALLOWED_TAGS = [
  'p', 'div', 'span', 'img', 'a', 'br', 'hr', 'details', 'summary',
  'table', 'caption', 'colgroup', 'col', 'thead', 'tbody', 'tfoot', 'tr', 'th', 'td',
  'sub', 'sup', 'kbd', 'b', 'i', 'em', 'strong', 'code', 'pre', 'picture', 'source',
  // A README's centred title is an HTML heading more often than not.
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6',
];

export const ALLOWED_ATTR = [
  'align', 'width', 'height', 'alt', 'title', 'href', 'src', 'srcset', 'colspan', 'rowspan', 'open',
  // `<source media="(prefers-color-scheme: dark)">` picks a logo for the dark look; without
  // it every source would match and the light look would show the dark logo.
  'media',
];

// Addresses a link in rendered HTML may keep: the ones the window's navigation guard hands to
// the desktop, and addresses without a scheme (relative, "#heading").
const LINK_ADDRESS = /^(?:(?:https?|mailto|tel):|[^a-z]|[a-z0-9+.-]+(?:[^a-z0-9+.\-:]|$))/i;

const CONFIG = {
  ALLOWED_TAGS,
  ALLOWED_ATTR,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
  RETURN_DOM_FRAGMENT: true,
};

let purifier = null;

// A DOMPurify of its own: the editor's components sanitise their icons with the page's
// instance (sanitize-once.js keeps those answers), which this configuration must not touch.
function purify() {
  if (!purifier) {
    purifier = DOMPurify(globalThis.window);
    purifier.setConfig(CONFIG);
  }
  return purifier;
}

// `srcset` with each candidate's address turned into the one the view loads.
function displayedSourceSet(srcset, documentPath) {
  return srcset
    .split(',')
    .map((candidate) => {
      const [address, ...descriptors] = candidate.trim().split(/\s+/);
      return [displayedImageAddress(address, documentPath), ...descriptors].join(' ');
    })
    .join(', ');
}

const TAGS = new Set(ALLOWED_TAGS);
const ATTRIBUTES = new Set(ALLOWED_ATTR);

// Holds `fragment` to the lists once more, whatever the DOM DOMPurify ran on did: an element
// not on the list gives way to its content, an attribute not on the list goes.
function holdToLists(fragment) {
  for (const element of [...fragment.querySelectorAll('*')]) {
    if (!TAGS.has(element.localName)) {
      element.replaceWith(...(/^(?:script|style|template|iframe|object|embed|svg|math)$/.test(element.localName) ? [] : element.childNodes));
      continue;
    }
    for (const { name } of [...element.attributes]) if (!ATTRIBUTES.has(name)) element.removeAttribute(name);
  }
  return fragment;
}

// Gives the sanitised `fragment` (still in DOMPurify's inert document, where nothing loads)
// the addresses the view loads.
function placeAddresses(fragment, documentPath) {
  for (const element of fragment.querySelectorAll('[src], [srcset], [href]')) {
    const src = element.getAttribute('src');
    if (src !== null) element.setAttribute('src', displayedImageAddress(src.trim(), documentPath));
    const srcset = element.getAttribute('srcset');
    if (srcset !== null) element.setAttribute('srcset', displayedSourceSet(srcset, documentPath));
    const href = element.getAttribute('href');
    if (href !== null && (element.localName !== 'a' || !LINK_ADDRESS.test(href.trim()))) element.removeAttribute('href');
  }
  // A link in the editor is followed with Ctrl+click, never dragged out as an address.
  for (const element of fragment.querySelectorAll('a, img')) element.setAttribute('draggable', 'false');
  // An image is decoded off the frame that first shows it.
  for (const image of fragment.querySelectorAll('img')) image.setAttribute('decoding', 'async');
  return fragment;
}

// Rendered fragments by the images' generation, document folder and source; cloned for
// each use.
const kept = new Map();
const KEEP_COUNT = 256;

// The rendered DOM of the HTML `source` in the document at `documentPath` (null: untitled),
// as a fragment of the page's document.
export function renderHtml(source, documentPath = null, ownerDocument = globalThis.document) {
  const key = `${imageGeneration()}\n${documentPath ?? ''}\n${source}`;
  let fragment = kept.get(key);
  if (!fragment) {
    fragment = placeAddresses(holdToLists(purify().sanitize(source)), documentPath);
    if (kept.size >= KEEP_COUNT) kept.clear();
    kept.set(key, fragment);
  }
  return ownerDocument.importNode(fragment, true);
}

// Whether a rendered fragment shows anything: text other than blanks, or an element that is
// seen without text (an image, a rule, a table's frame).
export function showsSomething(fragment) {
  if (fragment.textContent.trim() !== '') return true;
  return fragment.querySelector('img, picture, hr, table') !== null;
}

// Elements that are whole without a closing tag.
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);

// The tag an opening or closing tag alone names, as { name, closing, attributes } (null
// for anything else: a whole element, text, a comment, a self-closed or void element).
export function loneTag(source) {
  const match = /^<(\/?)([a-z][a-z0-9-]*)(\s[^<>]*)?>$/i.exec(source.trim());
  if (!match || /\/\s*$/.test(match[3] ?? '') || VOID.has(match[2].toLowerCase())) return null;
  return { name: match[2].toLowerCase(), closing: match[1] === '/', attributes: match[3] ?? '' };
}

// The allowed attributes of the element an opening tag starts (`<a href="..." title=...>`),
// as sanitising it would leave them and with the view's addresses; null when the element is
// not allowed.
export function allowedAttributes(tag, documentPath = null) {
  if (!ALLOWED_TAGS.includes(tag.name) || tag.closing) return null;
  const fragment = renderHtml(`<${tag.name}${tag.attributes}></${tag.name}>`, documentPath);
  const element = fragment.firstElementChild;
  if (!element || element.localName !== tag.name) return null;
  return Object.fromEntries([...element.attributes].filter((a) => a.name !== 'draggable' && a.name !== 'decoding').map((a) => [a.name, a.value]));
}

export function isComment(source) {
  return /^\s*<!--[\s\S]*-->\s*$/.test(source);
}
