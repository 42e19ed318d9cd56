// Makes DOM that the page has let go of count for the script engine's collector.
//
// The engine starts a full collection when the memory it knows of has grown enough, and it
// does not know of the DOM that its garbage wrapper objects keep alive. The editor DOM of a
// chunk put back stays in memory until some later collection happens to run: reading through 1 MiB three times left the web
// process at 328, 453 and 558 MiB. A WebAssembly memory hung on that DOM is reported to the
// collector at its full size, but its pages are fresh mappings that are never written, so it
// costs address space and no memory; it goes with the DOM it hangs on. With it the same
// three read-throughs ended at 208, 210 and 211 MiB.

// What the editor builds for a byte of Markdown: about 200,000 elements of about 5.5 KB each
// for 1 MiB of mixed blocks.
export const BYTES_PER_SOURCE_BYTE = 1024;

const WASM_PAGE = 65536;
const WEIGHT = Symbol('collector weight');

// Hangs a weight of about `bytes` on `target` (an element, or any object that lives exactly
// as long as the memory it stands for). Without WebAssembly, or when the engine refuses the
// reservation, the target simply goes unweighted.
export function weighForCollector(target, bytes) {
  if (!target || !(bytes > 0) || typeof WebAssembly === 'undefined') return false;
  try {
    target[WEIGHT] = new WebAssembly.Memory({ initial: Math.ceil(bytes / WASM_PAGE) });
    return true;
  } catch {
    return false;
  }
}

// The weight hung on `target`, in bytes (0 when none).
export function weightOf(target) {
  return target?.[WEIGHT]?.buffer.byteLength ?? 0;
}
