// Where the editor loads a document's image from. The page lives at veltrin://, so an image
// address written for the file system (`pic.png` beside the document, `/home/me/pic.png`,
// `file:///home/me/pic.png`) would be looked for among the page's own assets. Such an
// address is turned into one of the native side's image scheme, which serves image files
// only. The document keeps the address as written: this is only what the view loads.

export const IMAGE_SCHEME = 'veltrin-image';

// What a relative address shows in a document that has no folder yet (untitled): nothing.
export const UNRESOLVED = 'about:blank';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

// A folder path as a file: URL ending in "/", each name percent-encoded.
function folderURL(folder) {
  const names = folder.split('/').map((name) => encodeURIComponent(name));
  return `file://${names.join('/')}/`;
}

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
  for (const image of root?.querySelectorAll?.(`#editor img[src^="${IMAGE_SCHEME}:"]`) ?? []) {
    image.setAttribute('src', withGeneration(image.getAttribute('src')));
  }
}

function imageURL(fileURL) {
  if (fileURL.protocol !== 'file:' || (fileURL.host !== '' && fileURL.host !== 'localhost')) return null;
  return withGeneration(`${IMAGE_SCHEME}://localhost${fileURL.pathname}`);
}

// The address the view loads for the image address `src` of the document at
// `documentPath` (null for an untitled document). Web, data and object addresses are
// loaded as they are; a relative address is read against the document's folder, an
// absolute path and a file: address as they are (query and fragment dropped, as a URL's).
export function displayedImageAddress(src, documentPath) {
  if (typeof src !== 'string' || src === '') return src;
  try {
    if (SCHEME.test(src)) {
      if (!/^file:/i.test(src)) return src;
      return imageURL(new URL(src)) ?? src;
    }
    if (src.startsWith('//')) return src;
    if (src.startsWith('/')) return imageURL(new URL(src, 'file:///')) ?? src;
    if (!documentPath || !documentPath.includes('/')) return UNRESOLVED;
    const folder = documentPath.slice(0, documentPath.lastIndexOf('/'));
    return imageURL(new URL(src, folderURL(folder))) ?? UNRESOLVED;
  } catch {
    return src;
  }
}
