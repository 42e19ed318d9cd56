// In-page modal dialogs. Each one is built when asked for, appended at the end
// of the body over everything else, and removed once one of its buttons (or,
// for the text prompt, Enter or Escape) answers it. Modals know nothing of each
// other: a later one is simply laid over an earlier one.

const HTML_ESCAPES = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escapeHtmlText(text) {
  return String(text).replace(/[&<>"']/g, (character) => HTML_ESCAPES[character]);
}

function buttonsMarkup(buttons) {
  return buttons
    .map(({ label, choice }) => `<button type="button" data-choice="${choice}">${label}</button>`)
    .join('');
}

// The element that had the keyboard before a modal took it, with the text selection in it
// (the editor's caret), so that both come back once the modal is answered.
function rememberFocus() {
  const element = document.activeElement;
  const selection = document.getSelection?.();
  const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0).cloneRange() : null;
  return () => {
    if (!element || element === document.body || !element.isConnected) return;
    element.focus({ preventScroll: true });
    if (range && element.contains(range.startContainer) && range.startContainer.isConnected) {
      const now = document.getSelection();
      now.removeAllRanges();
      now.addRange(range);
    }
  };
}

// A key that comes less than this long after the one before is part of a burst of typing.
// A modal that opens while the user types (a question raised by a close request or by
// another program's change) must not take that typing's next space or Enter as a choice.
export const TYPING_GAP_MS = 500;
let lastKeyAt = -Infinity;
if (typeof document !== 'undefined') {
  document.addEventListener(
    'keydown',
    (event) => {
      lastKeyAt = event.timeStamp;
    },
    true,
  );
}

// The modals open now, the newest last: only the newest one has the keyboard. One taken off
// the page by other means than an answer no longer counts.
const openModals = [];
function newestModal() {
  for (let i = openModals.length - 1; i >= 0; i -= 1) {
    if (openModals[i].overlay.isConnected) return openModals[i];
  }
  return null;
}

// Builds and shows a modal; resolves with answerFor(choice) once a choice is
// made. `fieldValue` adds a text field holding that value. `onOpen` receives
// the overlay and a function to answer with a choice, for extra wiring.
//
// The modal holds the keyboard until it is answered: the focus starts on its field or its
// first button, Tab and Shift+Tab move between its controls and stay in it, Enter chooses the
// button that has the focus, Escape chooses `escapeChoice` (when the modal has one), and no
// key reaches what lies behind it (the page's own shortcuts still work). Afterwards the
// focus goes back where it was.
function openModal({ message, fieldValue, buttons, answerFor, onOpen, escapeChoice = null }) {
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.className = 'modal-overlay';
    const field =
      fieldValue === undefined
        ? ''
        : `<input type="text" class="modal-input" value="${escapeHtmlText(fieldValue)}">`;
    overlay.innerHTML =
      `<div class="modal" role="dialog" aria-modal="true"><p>${escapeHtmlText(message)}</p>${field}` +
      `<div class="modal-buttons">${buttonsMarkup(buttons)}</div></div>`;

    const restoreFocus = rememberFocus();
    const controls = () => [...overlay.querySelectorAll('input, button')];
    const entry = { overlay };

    let answered = false;
    const answer = (choice) => {
      if (answered) return;
      answered = true;
      // Read the answer before removal so it reflects what the user saw.
      const result = answerFor(choice, overlay);
      document.removeEventListener('keydown', holdKeys, true);
      document.removeEventListener('keyup', holdKeyUp, true);
      document.removeEventListener('beforeinput', holdInput, true);
      document.removeEventListener('focusin', keepFocus, true);
      openModals.splice(openModals.indexOf(entry), 1);
      overlay.remove();
      // The modal under this one (if any) keeps the keyboard; otherwise it goes back.
      const below = newestModal();
      if (below) below.overlay.querySelector('input, button')?.focus();
      else restoreFocus();
      resolve(result);
    };

    const isNewest = () => newestModal() === entry;

    // Keys of a burst of typing that began before the modal opened choose nothing: a space or
    // Enter on its focused button counts only after a pause, or after Tab or Escape.
    let typing = performance.now() - lastKeyAt < TYPING_GAP_MS;
    let previousKeyAt = lastKeyAt;
    let swallowedSpace = false;

    // Capturing on the document sees every key before anything behind the modal does.
    function holdKeys(event) {
      if (!isNewest() || event.defaultPrevented) return;
      if (event.isComposing) return;
      if (event.timeStamp - previousKeyAt >= TYPING_GAP_MS) typing = false;
      previousKeyAt = event.timeStamp;
      if (typing && (event.key === 'Enter' || event.key === ' ') && event.target?.tagName === 'BUTTON') {
        event.preventDefault();
        event.stopPropagation();
        swallowedSpace = event.key === ' ';
        return;
      }
      const inside = overlay.contains(event.target);
      if (event.ctrlKey || event.metaKey) {
        // The page's shortcuts (handled before this) still work; other chords do nothing
        // behind the modal (Ctrl+Z would undo in the editor).
        if (!inside) {
          event.preventDefault();
          event.stopPropagation();
        }
        return;
      }
      if (event.key === 'Escape') {
        typing = false;
        event.preventDefault();
        event.stopPropagation();
        if (escapeChoice !== null) answer(escapeChoice);
        return;
      }
      if (event.key === 'Tab') {
        typing = false;
        event.preventDefault();
        event.stopPropagation();
        const list = controls();
        const at = list.indexOf(document.activeElement);
        const next = at === -1 ? 0 : (at + (event.shiftKey ? list.length - 1 : 1)) % list.length;
        list[next]?.focus();
        return;
      }
      if (!inside) {
        event.preventDefault();
        event.stopPropagation();
        controls()[0]?.focus();
      }
    }
    // A space activates a button when it is let go: a swallowed one is let go unseen.
    function holdKeyUp(event) {
      if (swallowedSpace && event.key === ' ') {
        swallowedSpace = false;
        event.preventDefault();
        event.stopPropagation();
      }
    }
    function holdInput(event) {
      if (isNewest() && !overlay.contains(event.target)) {
        event.preventDefault();
        event.stopPropagation();
      }
    }
    function keepFocus(event) {
      if (isNewest() && !overlay.contains(event.target)) controls()[0]?.focus();
    }

    // Only buttons answer; clicks on the backdrop, box, text or field do not. A press
    // outside the controls keeps the focus where it is, in the modal.
    overlay.addEventListener('mousedown', (event) => {
      const target = event.target;
      if (!(typeof target?.closest === 'function' && target.closest('input, button'))) event.preventDefault();
    });
    overlay.addEventListener('click', (event) => {
      const target = event.target;
      const button = typeof target?.closest === 'function' ? target.closest('button[data-choice]') : null;
      if (button) answer(button.getAttribute('data-choice'));
    });

    document.body.appendChild(overlay);
    openModals.push(entry);
    document.addEventListener('keydown', holdKeys, true);
    document.addEventListener('keyup', holdKeyUp, true);
    document.addEventListener('beforeinput', holdInput, true);
    document.addEventListener('focusin', keepFocus, true);
    overlay.querySelector('button')?.focus();
    onOpen?.(overlay, answer);
  });
}

export function askUnsavedChanges() {
  return openModal({
    message: 'You have unsaved changes.',
    buttons: [
      { label: 'Save', choice: 'save' },
      { label: 'Discard', choice: 'discard' },
      { label: 'Cancel', choice: 'cancel' },
    ],
    answerFor: (choice) => choice,
    escapeChoice: 'cancel',
  });
}

// Asks for a line of text. Answers the trimmed text, or null when cancelled
// or when the text is blank.
// `selectEnd` is where the first selection ends (default: the whole value), so typing
// replaces only that part.
export function promptText(message, initialValue = '', { selectEnd } = {}) {
  return openModal({
    message,
    fieldValue: initialValue ?? '',
    buttons: [
      { label: 'OK', choice: 'ok' },
      { label: 'Cancel', choice: 'cancel' },
    ],
    escapeChoice: 'cancel',
    answerFor: (choice, overlay) => {
      if (choice !== 'ok') return null;
      const text = overlay.querySelector('.modal-input').value.trim();
      return text === '' ? null : text;
    },
    onOpen: (overlay, answer) => {
      const input = overlay.querySelector('.modal-input');
      // Selecting the suggested value (or its first part) lets typing replace it.
      input.focus();
      input.setSelectionRange(0, selectEnd ?? input.value.length);
      input.addEventListener('keydown', (event) => {
        // An Enter that confirms an input-method composition is not a submit.
        if (event.isComposing) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          answer('ok');
        }
      });
    },
  });
}

export function confirmDelete(name) {
  return openModal({
    message: `Delete "${name}"? It will be moved to Trash.`,
    buttons: [
      { label: 'Delete', choice: 'delete' },
      { label: 'Cancel', choice: 'cancel' },
    ],
    answerFor: (choice) => choice === 'delete',
    escapeChoice: 'cancel',
  });
}

// The open file changed on disk while the document has unsaved changes. Answers 'keep' or
// 'load'.
export function askDiskChange(name) {
  return openModal({
    message: `${name} changed on disk.`,
    buttons: [
      { label: 'Keep mine', choice: 'keep' },
      { label: 'Load theirs', choice: 'load' },
    ],
    answerFor: (choice) => choice,
    // Escape keeps the user's text: nothing is lost by it.
    escapeChoice: 'keep',
  });
}

// A save would overwrite changes another program made on disk. Answers whether to overwrite.
export function confirmOverwriteChanged(name) {
  return openModal({
    message: `${name} changed on disk since it was opened or saved. Overwrite it?`,
    buttons: [
      { label: 'Overwrite', choice: 'overwrite' },
      { label: 'Cancel', choice: 'cancel' },
    ],
    answerFor: (choice) => choice === 'overwrite',
    escapeChoice: 'cancel',
  });
}

// Offers a recovery copy of unsaved changes found at start-up, saying so when its file
// changed on disk since the copy was made. Answers 'restore' or 'discard'.
export function askRestoreRecovery(name, time, { changedOnDisk = false } = {}) {
  const changed = changedOnDisk ? ` ${name} changed on disk since then.` : '';
  return openModal({
    message: `Unsaved changes to ${name} from ${time} were recovered.${changed}`,
    buttons: [
      { label: 'Restore', choice: 'restore' },
      { label: 'Discard', choice: 'discard' },
    ],
    answerFor: (choice) => choice,
  });
}
