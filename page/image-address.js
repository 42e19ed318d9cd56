// Where the editor loads a document's image from. The page lives at its own origin, so an
// image address written for the file system (`pic.png` beside the document,
// `/home/me/pic.png`, `C:\notes\pic.png`, `file:///home/me/pic.png`) would be looked for
// among the page's own assets. Such an address is turned into one the native side serves
// image files from: the image scheme on Linux, a reserved host of its own on Windows (the
// path's form tells which). The document keeps the address as written: this is only what
// the view loads.

import { folderOf, isWindowsPath, urlPathOf } from './paths.js';

export const IMAGE_SCHEME = 'veltrin-image';
const POSIX_IMAGES = `${IMAGE_SCHEME}://localhost`;
export const WINDOWS_IMAGES = 'https://veltrin-image.invalid';

// What a relative address shows in a document that has no folder yet (untitled): nothing.
export const UNRESOLVED = 'about:blank';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const DRIVE = /^[A-Za-z]:[\\/]/;
// The path part of a file: URL naming a drive: /C:/notes/pic.png.
const DRIVE_IN_URL = /^\/[A-Za-z](?::|%3A)\//i;

// Counts the times files may have moved or gone under the document (the sidebar renamed,
// moved or deleted one). An address of the image scheme carries the count after the first
// (`?v=2`; the native side reads only the path), so that the view loads the image afresh
// instead of showing what the engine kept for the address.
let generation = 0;

export function imageGeneration() {
  return generation;
}

function withGeneration(address) {
  const base = address.replace(/\?v=\d+$/, '');
  return generation ? `${base}?v=${generation}` : base;
}

// Files may have moved or gone: every image of the scheme in `root`'s editor loads again.
export function imagesMayHaveMoved(root = globalThis.document) {
  generation += 1;
  for (const image of root?.querySelectorAll?.(`#editor img[src^="${IMAGE_SCHEME}:"], #editor img[src^="${WINDOWS_IMAGES}/"]`) ?? []) {
    image.setAttribute('src', withGeneration(image.getAttribute('src')));
  }
}

// The image address of a URL resolved against a file: base, or null when it is no local file.
function imageURL(fileURL) {
  if (fileURL.protocol !== 'file:' || (fileURL.host !== '' && fileURL.host !== 'localhost')) return null;
  if (DRIVE_IN_URL.test(fileURL.pathname)) return withGeneration(`${WINDOWS_IMAGES}${fileURL.pathname}`);
  return withGeneration(`${POSIX_IMAGES}${fileURL.pathname}`);
}

// A relative address (its "/" or "\" separators) resolved against a folder path.
function resolvedIn(folder, src) {
  const windows = isWindowsPath(folder);
  const relative = windows ? src.replaceAll('\\', '/') : src;
  const base = new URL(`file://${urlPathOf(folder)}/`.replace(/\/+$/, '/'));
  return new URL(relative, base);
}

// The address the view loads for the image address `src` of the document at
// `documentPath` (null for an untitled document). Web, data and object addresses are
// loaded as they are; a relative address is read against the document's folder, an
// absolute path and a file: address as they are (query and fragment dropped, as a URL's).
export function displayedImageAddress(src, documentPath) {
  if (typeof src !== 'string' || src === '') return src;
  try {
    if (DRIVE.test(src) || isWindowsPath(src)) {
      return withGeneration(`${WINDOWS_IMAGES}${urlPathOf(src.replace(/[?#].*$/, ''))}`);
    }
    if (SCHEME.test(src)) {
      if (!/^file:/i.test(src)) return src;
      return imageURL(new URL(src)) ?? src;
    }
    if (src.startsWith('//')) return src;
    if (src.startsWith('/')) return imageURL(new URL(src, 'file:///')) ?? src;
    const folder = documentPath ? folderOf(documentPath) : null;
    if (folder === null) return UNRESOLVED;
    const resolved = resolvedIn(folder, src);
    if (isWindowsPath(folder)) {
      return withGeneration(`${WINDOWS_IMAGES}${resolved.pathname}`);
    }
    return imageURL(resolved) ?? UNRESOLVED;
  } catch {
    return src;
  }
}
