// The page's one way to the native side. Commands and shell facilities travel over the
// "veltrin" script message channel and each answers exactly once; events from the native
// side arrive through one dispatcher. Tests replace this module, or build a bridge over a
// fake channel with createBridge.

import { recordSpan } from './timeline.js';

// How deep a request's arrays and objects may nest, as the native side allows.
export const MAX_REQUEST_DEPTH = 64;

// The JSON text of a request, or a thrown error string naming what cannot be sent: a
// function, a Symbol or a BigInt, a value that contains itself, or nesting deeper than
// MAX_REQUEST_DEPTH. (Undefined is left out, as JSON leaves it out.)
export function requestText(message) {
  const open = new Set();
  const check = (value, depth) => {
    const type = typeof value;
    if (type === 'function' || type === 'symbol' || type === 'bigint') {
      throw `the request cannot be sent: it holds a ${type === 'bigint' ? 'BigInt' : type === 'symbol' ? 'Symbol' : 'function'}`;
    }
    if (value === null || type !== 'object') return;
    if (depth >= MAX_REQUEST_DEPTH) throw `the request cannot be sent: it nests deeper than ${MAX_REQUEST_DEPTH} levels`;
    if (open.has(value)) throw 'the request cannot be sent: it contains itself';
    if (typeof value.toJSON === 'function') return;
    open.add(value);
    for (const item of Array.isArray(value) ? value : Object.values(value)) check(item, depth + 1);
    open.delete(value);
  };
  check(message, 0);
  return JSON.stringify(message);
}

// Builds a bridge over a channel: an object with postMessage(text) that takes a request's
// JSON text and resolves with the native side's JSON answer text, {"ok": value} or
// {"error": "text"}. A request that cannot be sent rejects at once, without reaching it.
export function createBridge(getChannel) {
  const listeners = new Map();

  async function post(message) {
    const channel = getChannel();
    if (!channel) throw 'the native channel is not available';
    const text = requestText(message);
    const reply = JSON.parse(await channel.postMessage(text));
    if (Object.prototype.hasOwnProperty.call(reply, 'error')) throw reply.error;
    return reply.ok;
  }

  // Sends a command of the native command table; resolves with its answer (null when it
  // has nothing to report) or rejects with its error string itself.
  function invoke(name, args = {}) {
    return post({ cmd: name, args });
  }

  // Asks the shell for one of its facilities (window, dialogs, default application, paths).
  function facility(name, args = {}) {
    return post({ facility: name, args });
  }

  // Subscribes to a native event; the handler gets the payload and the event, whose
  // preventDefault() tells the native side not to carry out its default (closing).
  // Returns a function that unsubscribes. The first subscription to an event tells the
  // native side that the page listens to it: events it kept for the page while it loaded
  // (a second launch's file) come then.
  function listen(event, handler) {
    if (!listeners.has(event)) {
      listeners.set(event, []);
      facility('listen', { event }).catch(() => {});
    }
    listeners.get(event).push(handler);
    return () => {
      const handlers = listeners.get(event);
      const index = handlers.indexOf(handler);
      if (index >= 0) handlers.splice(index, 1);
    };
  }

  // Called by the native side for every event; answers whether a listener prevented the
  // default. A failing listener does not keep the others from running. Each event is a
  // span in the timeline ("veltrin:event:<name>", the payload its detail).
  function dispatch(event, payload) {
    const now = globalThis.performance?.now();
    recordSpan(`veltrin:event:${event}`, now, now, payload);
    let prevented = false;
    const record = {
      event,
      payload,
      preventDefault() {
        prevented = true;
      },
    };
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        const result = handler(payload, record);
        if (result && typeof result.then === 'function') result.then(null, () => {});
      } catch {
        // dropped: the event still reaches the other listeners
      }
    }
    return prevented;
  }

  return { invoke, facility, listen, dispatch };
}

const bridge = createBridge(() => globalThis.webkit?.messageHandlers?.veltrin);
globalThis.__veltrinDispatch = bridge.dispatch;

export const { invoke, facility, listen } = bridge;

// The page's own title follows the window's, so both read the same wherever they are shown.
export const setWindowTitle = (title) => {
  document.title = title;
  return facility('set_title', { title });
};
export const closeWindow = () => facility('close_window');
export const destroyWindow = () => facility('destroy_window');
export const openWithDefault = (target) => facility('open_default', { target });
export const dirname = (path) => facility('dirname', { path });
// Native file dialogs answer a path, or null when cancelled.
export const openDialog = (options = {}) => facility('open_dialog', options);
export const saveDialog = (options = {}) => facility('save_dialog', options);
// Watches the document's file for changes by other programs ("file-changed" events); null stops.
export const watchFile = (path) => facility('watch_file', { path });
// Watches the folders the sidebar shows ("folder-changed" events); the whole set each time.
export const watchFolders = (paths) => facility('watch_folders', { paths });
