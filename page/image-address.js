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

// The image address of a URL resolved against a file: base, or null when it is no local file.
function imageURL(fileURL) {
  if (fileURL.protocol !== 'file:' || (fileURL.host !== '' && fileURL.host !== 'localhost')) return null;
  if (DRIVE_IN_URL.test(fileURL.pathname)) return `${WINDOWS_IMAGES}${fileURL.pathname}`;
  return `${POSIX_IMAGES}${fileURL.pathname}`;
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
      return `${WINDOWS_IMAGES}${urlPathOf(src.replace(/[?#].*$/, ''))}`;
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
      return `${WINDOWS_IMAGES}${resolved.pathname}`;
    }
    return imageURL(resolved) ?? UNRESOLVED;
  } catch {
    return src;
  }
}
