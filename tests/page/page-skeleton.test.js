// The page's static skeleton as written in page/index.html: the document head and the
// element tree that the page's modules look up by id, class or attribute.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = path.dirname(fileURLToPath(import.meta.url));
const markup = readFileSync(path.join(here, '../../page/index.html'), 'utf8');
const page = new DOMParser().parseFromString(markup, 'text/html');

// Names an element the way the page's code finds it.
function identify(element) {
  const tag = element.localName;
  if (element === page.body) return 'body';
  if (element.id) return `${tag}#${element.id}`;
  if (element.dataset.format) return `${tag}[data-format=${element.dataset.format}]`;
  if (element.className) return `${tag}.${element.className}`;
  return tag;
}

// Every element of the body in document order. `label` is the text of an element
// without child elements ('' means it is empty); containers have none.
const BODY_TREE = [
  { element: 'div#app', parent: 'body', label: null, hidden: false },
  { element: 'div#toolbar', parent: 'div#app', label: null, hidden: false },
  { element: 'button#btn-open', parent: 'div#toolbar', label: 'Open', hidden: false },
  { element: 'button#btn-save', parent: 'div#toolbar', label: 'Save', hidden: false },
  { element: 'button#btn-save-as', parent: 'div#toolbar', label: 'Save As', hidden: false },
  { element: 'div.export-menu', parent: 'div#toolbar', label: null, hidden: false },
  { element: 'button#btn-export', parent: 'div.export-menu', label: 'Export', hidden: false },
  { element: 'div#export-dropdown', parent: 'div.export-menu', label: null, hidden: true },
  { element: 'button[data-format=html]', parent: 'div#export-dropdown', label: 'HTML', hidden: false },
  { element: 'button[data-format=pdf]', parent: 'div#export-dropdown', label: 'PDF', hidden: false },
  { element: 'button[data-format=docx]', parent: 'div#export-dropdown', label: 'Word (docx)', hidden: false },
  { element: 'button[data-format=odt]', parent: 'div#export-dropdown', label: 'OpenDocument (odt)', hidden: false },
  { element: 'button[data-format=rtf]', parent: 'div#export-dropdown', label: 'RTF', hidden: false },
  { element: 'div#main', parent: 'div#app', label: null, hidden: false },
  { element: 'aside#sidebar', parent: 'div#main', label: '', hidden: false },
  { element: 'div#editor', parent: 'div#main', label: '', hidden: false },
  { element: 'div#print-view', parent: 'body', label: '', hidden: false },
  { element: 'div#toast', parent: 'body', label: '', hidden: true },
];

const HEAD = [
  { fact: 'the document language', read: () => page.documentElement.getAttribute('lang'), expected: 'en' },
  { fact: 'the character set', read: () => page.querySelector('meta[charset]')?.getAttribute('charset'), expected: 'UTF-8' },
  {
    fact: 'the viewport',
    read: () => page.querySelector('meta[name="viewport"]')?.getAttribute('content'),
    expected: 'width=device-width, initial-scale=1.0',
  },
  { fact: 'the title', read: () => page.title, expected: 'veltrin' },
];

describe('page skeleton', () => {
  it('the body holds exactly the toolbar, export menu, sidebar, editor, print view and toast, in order, with their labels', () => {
    const tree = [...page.body.querySelectorAll('*')].map((element) => ({
      element: identify(element),
      parent: identify(element.parentElement),
      label: element.children.length ? null : element.textContent,
      hidden: element.hasAttribute('hidden'),
    }));
    expect(tree).toEqual(BODY_TREE);
  });

  it.each(HEAD)('the head declares $fact as "$expected"', ({ read, expected }) => {
    expect(read()).toBe(expected);
  });
});
