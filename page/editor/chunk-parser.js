// Hands chunk parses to a worker and keeps its answers until the document takes them.
//
// One worker serves every document, one chunk at a time: the page keeps the queue, so the
// chunk asked for last (the one nearest the viewport) is always the next one parsed, and
// chunks the user has scrolled past are never parsed for nothing. The worker is retired
// after RECYCLE_AFTER chunks and whenever it has been idle for IDLE_RETIRE ms: its parse
// garbage goes with it, instead of waiting in a heap the web process is slow to return.

import { recordSpan } from '../timeline.js';
import { claimAheadWorker, startChunkWorker } from './parse-ahead.js';

// Chunks a worker parses before it is replaced by a fresh one.
const RECYCLE_AFTER = 48;
// A worker with nothing to do for this long is stopped (ms).
const IDLE_RETIRE = 1000;
// Answers kept per document that it has not taken yet.
const KEEP_READY = 16;

// The first worker may be the one that parsed the startup file's first chunk ahead.
function startWorker() {
  return claimAheadWorker() ?? startChunkWorker();
}

// `createWorker` is for tests; a page without workers gets a parser that is never
// `available`, and the document parses on its own thread.
export function createChunkParser({ createWorker = startWorker, recycleAfter = RECYCLE_AFTER, idleRetire = IDLE_RETIRE } = {}) {
  const supported = typeof Worker === 'function' || createWorker !== startWorker;
  let worker = null;
  let broken = !supported;
  let parsed = 0;
  let busy = null; // { session, index, id }
  let nextId = 1;
  let idleTimer = null;
  const sessions = new Set();

  function retire() {
    clearTimeout(idleTimer);
    idleTimer = null;
    worker?.terminate();
    worker = null;
    parsed = 0;
  }

  function ensureWorker() {
    if (worker || broken) return worker;
    try {
      worker = createWorker();
    } catch {
      broken = true;
      return null;
    }
    worker.onmessage = ({ data }) => answered(data);
    worker.onerror = (event) => {
      event?.preventDefault?.();
      broken = true;
      const lost = busy;
      busy = null;
      retire();
      lost?.session.failed(lost.index);
      for (const session of sessions) session.failed(null);
    };
    return worker;
  }

  function answered({ id, tree, error }) {
    if (!busy || busy.id !== id) return;
    const { session, index, start, revision } = busy;
    busy = null;
    recordSpan(error === undefined ? 'veltrin-chunk-parse-worker' : 'veltrin-chunk-parse-worker-failed', start);
    parsed += 1;
    if (parsed >= recycleAfter) retire();
    if (error === undefined) session.deliver(index, tree, revision);
    else session.failed(index);
    pump();
  }

  // Starts the next parse: the most wanted chunk of the most recently active document.
  function pump() {
    if (busy || broken) return;
    const session = [...sessions].reverse().find((candidate) => candidate.hasWork());
    if (!session) {
      if (worker && idleTimer === null) idleTimer = setTimeout(retire, idleRetire);
      return;
    }
    clearTimeout(idleTimer);
    idleTimer = null;
    const job = session.nextJob();
    if (!ensureWorker()) return;
    busy = { session, index: job.index, revision: job.revision, id: nextId++, start: performance.now() };
    worker.postMessage({ id: busy.id, input: job.input });
  }

  // The parses of one document. `inputOf(index)` gives a chunk's text to parse; `onReady()`
  // is told when an answer arrives. `revisionOf(index)` says which text of the chunk that
  // is: an answer for a text the chunk no longer has is never given out.
  function session(inputOf, onReady = () => {}, revisionOf = () => 0) {
    let queue = [];
    const ready = new Map();
    const failedIndexes = new Set();
    let closed = false;

    const self = {
      get available() {
        return !broken && !closed;
      },
      // The chunks wanted, most wanted first; replaces what was wanted before.
      want(indexes) {
        if (closed || broken) return;
        queue = indexes.filter(
          (index, at) => indexes.indexOf(index) === at && !self.has(index) && !failedIndexes.has(index) && !(busy?.session === self && busy.index === index),
        );
        // Answers far from what is wanted now are dropped first when too many wait.
        if (ready.size > KEEP_READY) {
          for (const index of ready.keys()) {
            if (ready.size <= KEEP_READY) break;
            if (!indexes.includes(index)) ready.delete(index);
          }
        }
        sessions.delete(self);
        sessions.add(self);
        pump();
      },
      pending: (index) => queue.includes(index) || (busy?.session === self && busy.index === index),
      has: (index) => ready.has(index) && ready.get(index).revision === revisionOf(index),
      // The tree for chunk `index`, once; undefined when there is none.
      take(index) {
        const answer = ready.get(index);
        ready.delete(index);
        return answer?.revision === revisionOf(index) ? answer.tree : undefined;
      },
      hasWork: () => !closed && queue.length > 0,
      nextJob() {
        const index = queue.shift();
        return { index, input: inputOf(index), revision: revisionOf(index) };
      },
      deliver(index, tree, revision = 0) {
        if (closed) return;
        ready.set(index, { tree, revision });
        onReady(index);
      },
      failed(index) {
        if (closed) return;
        if (index !== null) failedIndexes.add(index);
        onReady(index);
      },
      close() {
        closed = true;
        queue = [];
        ready.clear();
        sessions.delete(self);
      },
    };
    sessions.add(self);
    return self;
  }

  return { session, retire };
}

let shared = null;

// The page's one chunk parser.
export function sharedChunkParser() {
  shared ??= createChunkParser();
  return shared;
}
