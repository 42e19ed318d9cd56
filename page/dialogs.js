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

// Builds and shows a modal; resolves with answerFor(choice) once a choice is
// made. `fieldValue` adds a text field holding that value. `onOpen` receives
// the overlay and a function to answer with a choice, for extra wiring.
function openModal({ message, fieldValue, buttons, answerFor, onOpen }) {
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.className = 'modal-overlay';
    const field =
      fieldValue === undefined
        ? ''
        : `<input type="text" class="modal-input" value="${escapeHtmlText(fieldValue)}">`;
    overlay.innerHTML =
      `<div class="modal"><p>${escapeHtmlText(message)}</p>${field}` +
      `<div class="modal-buttons">${buttonsMarkup(buttons)}</div></div>`;

    let answered = false;
    const answer = (choice) => {
      if (answered) return;
      answered = true;
      // Read the answer before removal so it reflects what the user saw.
      const result = answerFor(choice, overlay);
      overlay.remove();
      resolve(result);
    };

    // Only buttons answer; clicks on the backdrop, box, text or field do not.
    overlay.addEventListener('click', (event) => {
      const target = event.target;
      const button = typeof target?.closest === 'function' ? target.closest('button[data-choice]') : null;
      if (button) answer(button.getAttribute('data-choice'));
    });

    document.body.appendChild(overlay);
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
        } else if (event.key === 'Escape') {
          event.preventDefault();
          answer('cancel');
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
