// The startup file's first chunk parsed ahead, off the page's thread, while the rest of the
// page's script still loads: the first part of the page (first-paint.js) hands the file's
// text to a chunk parse worker as soon as it has it; the worker cuts the first chunk as the
// lazy document will (firstChunkInput) and answers its syntax tree. When the editor is
// built, the lazy document takes that tree instead of parsing the chunk on the page's
// thread, but only for exactly the text the tree was parsed from. The worker then goes on as
// the chunk parser's first worker, so its script is loaded once.

import { recordSpan } from '../timeline.js';

// The message id of the parse ahead; the chunk parser's own ids start at 1.
const AHEAD_ID = 0;
// A worker that parsed ahead and that the chunk parser has not taken by then is stopped (ms).
const UNCLAIMED_RETIRE = 2000;

export function startChunkWorker() {
  return new Worker(new URL('./chunk-parse.worker.js', import.meta.url), { type: 'module' });
}

// { worker, answer: { input, tree } | null, arrived, unclaimed (timer), waiting (callbacks) }
let ahead = null;

// Stops the worker that parsed ahead and drops a tree no editor took.
function stop() {
  clearTimeout(ahead.unclaimed);
  ahead.worker?.terminate();
  ahead.worker = null;
  ahead.answer = null;
}

function settle(answer) {
  ahead.arrived = true;
  ahead.answer = answer;
  for (const wake of ahead.waiting.splice(0)) wake();
  if (ahead.worker) ahead.unclaimed = setTimeout(stop, UNCLAIMED_RETIRE);
}

// Starts the parse of `file`'s first chunk (once per page; not without workers, nor when
// the page's `veltrinChunkWorker` is false).
export function parseFirstChunkAhead(file, { createWorker = startChunkWorker } = {}) {
  if (ahead || typeof file !== 'string' || globalThis.veltrinChunkWorker === false) return;
  if (typeof Worker !== 'function' && createWorker === startChunkWorker) return;
  const start = performance.now();
  ahead = { worker: null, answer: null, arrived: false, unclaimed: null, waiting: [] };
  try {
    ahead.worker = createWorker();
  } catch {
    settle(null);
    return;
  }
  ahead.worker.onmessage = ({ data }) => {
    if (data?.id !== AHEAD_ID || ahead.arrived) return;
    recordSpan('veltrin-chunk-parse-ahead', start);
    settle(typeof data.input === 'string' && data.tree ? { input: data.input, tree: data.tree } : null);
  };
  ahead.worker.onerror = (event) => {
    event?.preventDefault?.();
    stop();
    if (!ahead.arrived) settle(null);
  };
  ahead.worker.postMessage({ id: AHEAD_ID, file });
}

// Resolves once the parse ahead has answered (at once when none was started), or after
// `wait` ms at the latest: the editor may wait that long for it rather than parse the chunk
// itself.
export function parsedAhead(wait) {
  if (!ahead || ahead.arrived) return Promise.resolve();
  return new Promise((resolve) => {
    ahead.waiting.push(resolve);
    setTimeout(resolve, wait);
  });
}

// The tree parsed ahead, once, when it was parsed from `input`; null otherwise.
export function takeParsedAhead(input) {
  const answer = ahead?.answer;
  if (!answer || answer.input !== input) return null;
  ahead.answer = null;
  return answer.tree;
}

// The worker that parsed ahead, for the chunk parser to go on with once it has answered;
// null when there is none (the chunk parser starts one of its own).
export function claimAheadWorker() {
  if (!ahead?.arrived || !ahead.worker) return null;
  clearTimeout(ahead.unclaimed);
  const { worker } = ahead;
  ahead.worker = null;
  // The chunk parser starts once the first editor is built: a tree it did not take is of
  // no more use.
  ahead.answer = null;
  worker.onmessage = null;
  worker.onerror = null;
  return worker;
}

// Forgets the parse ahead (for tests).
export function resetParseAhead() {
  if (ahead) stop();
  ahead = null;
}
