// The page's single record of the open document: where it lives on disk and
// whether it holds unsaved changes. Parts of the page that follow the document
// (window title, sidebar folder) subscribe as listeners and run after each change.

const UNTITLED = 'Untitled';
const DIRTY_MARK = '\u25CF '; // "● "
const TITLE_SUFFIX = ' \u2014 veltrin'; // " — veltrin"

function ignore() {}

// Runs an operation that may be synchronous or asynchronous without waiting
// for it; whatever it throws or rejects with is dropped here.
function startAndForget(operation, ...args) {
  try {
    const result = operation(...args);
    if (result && typeof result.then === 'function') {
      result.then(ignore, ignore);
    }
  } catch {
    // A failing listener must not keep the following ones from running.
  }
}

export function createDocumentState() {
  const listeners = [];

  // Listeners get this live object, not a copy.
  const state = {
    currentPath: null,
    dirty: false,

    addStateListener(listener) {
      listeners.push(listener);
    },

    notifyListeners() {
      for (const listener of listeners) {
        startAndForget(listener, state);
      }
    },

    // Opening or saving always notifies, even with the same path and a clean
    // document, so the title is refreshed after every open and save.
    setCurrentPath(path) {
      state.currentPath = path;
      state.dirty = false;
      state.notifyListeners();
    },

    // Only real transitions notify: a burst of edits costs one notification.
    setDirty(flag) {
      const dirty = Boolean(flag);
      if (state.dirty === dirty) return;
      state.dirty = dirty;
      state.notifyListeners();
    },
  };

  return state;
}

export const documentState = createDocumentState();

export function addStateListener(listener) {
  documentState.addStateListener(listener);
}

export function notifyListeners() {
  documentState.notifyListeners();
}

export function setCurrentPath(path) {
  documentState.setCurrentPath(path);
}

export function setDirty(flag) {
  documentState.setDirty(flag);
}

// The name shown to the user for a path: its last segment after "/" or "\".
// A path ending in a separator has no last segment and is shown whole.
export function fileDisplayName(path) {
  if (path == null || path === '') return UNTITLED;
  const lastPiece = path.split(/[\\/]/).pop();
  return lastPiece === '' ? path : lastPiece;
}

export function windowTitle(state) {
  return (state.dirty ? DIRTY_MARK : '') + fileDisplayName(state.currentPath) + TITLE_SUFFIX;
}

// The window title follows the document; a failed set-title request changes
// nothing else, so its outcome is not awaited and its failure is dropped.
export function createTitleListener(setTitle) {
  return function updateWindowTitle(state) {
    startAndForget(setTitle, windowTitle(state));
  };
}
