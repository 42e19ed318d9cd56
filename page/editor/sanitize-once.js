// The editor's components sanitise every icon each time they render one: a table
// renders nine, each swapped-in part of a large document renders several tables,
// and the icons are the same few fixed SVG texts from the editor's configuration.
// DOMPurify's answer for a text depends only on that text while its configuration
// and hooks stay as they are, so the answer for each text is kept and given again.
// Calls with a configuration of their own, or with a node instead of a text, go to
// DOMPurify as they are, and any change of configuration or hooks forgets what was
// kept. (DOMPurify's `removed` list then tells of the last text sanitised afresh; the
// editor does not read it.)

import DOMPurify from 'dompurify';

// Only short texts (icons, addresses) are kept, and at most this many of them.
const KEEP_LENGTH = 8192;
const KEEP_COUNT = 256;

let installed = false;

// Makes `purify` (the page's DOMPurify unless a test gives another instance) keep its
// answers.
export function sanitizeOnce(purify = DOMPurify) {
  if (purify === DOMPurify && installed) return;
  if (purify === DOMPurify) installed = true;
  const kept = new Map();
  const sanitize = purify.sanitize;
  purify.sanitize = function sanitizeKept(dirty, config) {
    if (typeof dirty !== 'string' || config !== undefined || dirty.length > KEEP_LENGTH) {
      return sanitize.call(this, dirty, config);
    }
    let clean = kept.get(dirty);
    if (clean === undefined) {
      clean = sanitize.call(this, dirty);
      if (kept.size >= KEEP_COUNT) kept.clear();
      kept.set(dirty, clean);
    }
    return clean;
  };
  for (const name of ['setConfig', 'clearConfig', 'addHook', 'removeHook', 'removeHooks', 'removeAllHooks']) {
    const original = purify[name];
    if (typeof original !== 'function') continue;
    purify[name] = function forgetting(...args) {
      kept.clear();
      return original.apply(this, args);
    };
  }
}
