// Keeping DOMPurify's answers: the same clean text as DOMPurify gives, without
// sanitising a text again, and never an answer made under another configuration.
import { describe, expect, it } from 'vitest';
import createDOMPurify from 'dompurify';
import { sanitizeOnce } from '../../page/editor/sanitize-once.js';

const TEXTS = [
  '<svg viewBox="0 0 24 24"><path d="M4 4h16v16H4z"/></svg>',
  '<svg><g><circle cx="4" cy="4" r="2"/></g><script>alert(1)</script></svg>',
  '<img src="x" onerror="alert(1)">',
  '<a href="javascript:alert(1)">link</a>',
  'https://example.com/image.png',
];

// A fresh DOMPurify that counts the elements it looks at.
function counting() {
  const purify = createDOMPurify(window);
  const seen = { elements: 0 };
  purify.addHook('uponSanitizeElement', () => {
    seen.elements += 1;
  });
  return { purify, seen };
}

describe('sanitizeOnce', () => {
  it('gives what DOMPurify gives, and sanitises each text once', () => {
    const plain = createDOMPurify(window);
    const { purify, seen } = counting();
    sanitizeOnce(purify);
    for (const text of TEXTS) expect(purify.sanitize(text)).toBe(plain.sanitize(text));
    const first = seen.elements;
    expect(first).toBeGreaterThan(0);
    for (const text of TEXTS) expect(purify.sanitize(text)).toBe(plain.sanitize(text));
    expect(seen.elements).toBe(first);
  });

  it('sanitises afresh after the configuration or the hooks change', () => {
    const { purify, seen } = counting();
    sanitizeOnce(purify);
    const icon = TEXTS[0];
    const afresh = (change) => {
      purify.sanitize(icon);
      const before = seen.elements;
      change();
      purify.sanitize(icon);
      return seen.elements > before;
    };
    expect(afresh(() => {})).toBe(false);
    expect(afresh(() => purify.setConfig({ FORBID_TAGS: ['circle'] }))).toBe(true);
    expect(afresh(() => purify.clearConfig())).toBe(true);
    expect(afresh(() => purify.addHook('afterSanitizeAttributes', () => {}))).toBe(true);
    expect(afresh(() => purify.removeHooks('afterSanitizeAttributes'))).toBe(true);
    expect(afresh(() => {})).toBe(false);
  });

  it('passes calls with a configuration or a node straight through', () => {
    const { purify, seen } = counting();
    sanitizeOnce(purify);
    const text = TEXTS[1];
    purify.sanitize(text, { RETURN_DOM: true });
    const once = seen.elements;
    const dom = purify.sanitize(text, { RETURN_DOM: true });
    expect(dom).toBeInstanceOf(window.Node);
    expect(seen.elements).toBe(once * 2);
    const node = document.createElement('div');
    node.innerHTML = '<b>bold</b><img src=x onerror=alert(1)>';
    expect(purify.sanitize(node)).toBe(createDOMPurify(window).sanitize(node));
  });
});
