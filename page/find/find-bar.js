// The find bar at the top of the editor area (not a dialog: the document stays editable):
// a field, the count ("3 of 17"), previous and next, match case and whole word, and the
// replace row behind a toggle. Ctrl+F opens it, Ctrl+H opens it with the replace row;
// Enter and Shift+Enter (or F3 and Shift+F3) move between matches, Escape closes it and
// gives the caret back to the editor.

import { createFindController } from './find-controller.js';

function countText({ current, total, done }, query) {
  if (!query) return '';
  if (total === 0) return done ? 'No results' : 'Searching\u2026';
  const shown = `${current.toLocaleString('en-US')} of ${total.toLocaleString('en-US')}`;
  return done ? shown : `${shown}\u2026`;
}

function button(doc, className, text, title) {
  const element = doc.createElement('button');
  element.type = 'button';
  element.className = className;
  element.textContent = text;
  element.title = title;
  return element;
}

// `bar` is the (empty, hidden) element the bar is built in; `controller` for tests.
export function createFindBar(bar, { controller: given = null, root = bar.ownerDocument } = {}) {
  const doc = bar.ownerDocument;
  let controller = given;
  const field = doc.createElement('input');
  field.type = 'text';
  field.className = 'find-field';
  field.placeholder = 'Find';
  field.spellcheck = false;
  field.setAttribute('aria-label', 'Find');
  const count = doc.createElement('span');
  count.className = 'find-count';
  count.setAttribute('aria-live', 'polite');
  const previous = button(doc, 'find-previous', '\u2191', 'Previous match (Shift+Enter)');
  const next = button(doc, 'find-next', '\u2193', 'Next match (Enter)');
  const matchCase = button(doc, 'find-case', 'Aa', 'Match case');
  const wholeWord = button(doc, 'find-word', 'W', 'Whole word');
  const toggle = button(doc, 'find-toggle-replace', '\u21C4', 'Replace (Ctrl+H)');
  const closeButton = button(doc, 'find-close', '\u2715', 'Close (Escape)');
  for (const option of [matchCase, wholeWord, toggle]) option.setAttribute('aria-pressed', 'false');
  const findRow = doc.createElement('div');
  findRow.className = 'find-row';
  findRow.append(toggle, field, count, previous, next, matchCase, wholeWord, closeButton);

  const replaceField = doc.createElement('input');
  replaceField.type = 'text';
  replaceField.className = 'replace-field';
  replaceField.placeholder = 'Replace';
  replaceField.spellcheck = false;
  replaceField.setAttribute('aria-label', 'Replace');
  const replaceOne = button(doc, 'replace-one', 'Replace', 'Replace this match');
  const replaceEvery = button(doc, 'replace-all', 'Replace All', 'Replace every match');
  const replaceRow = doc.createElement('div');
  replaceRow.className = 'replace-row';
  replaceRow.hidden = true;
  replaceRow.append(replaceField, replaceOne, replaceEvery);
  bar.replaceChildren(findRow, replaceRow);

  const showStatus = (status) => {
    count.textContent = countText(status, field.value);
    bar.classList.toggle('find-none', Boolean(field.value) && status.done && status.total === 0);
  };
  controller ??= createFindController({ onStatus: showStatus });

  const options = () => ({
    matchCase: matchCase.getAttribute('aria-pressed') === 'true',
    wholeWord: wholeWord.getAttribute('aria-pressed') === 'true',
  });
  const search = () => {
    controller.find(field.value, options());
    showStatus(controller.status());
  };
  const flip = (element) => element.setAttribute('aria-pressed', String(element.getAttribute('aria-pressed') !== 'true'));

  function showReplace(show) {
    replaceRow.hidden = !show;
    toggle.setAttribute('aria-pressed', String(show));
  }

  // Opens the bar with the selected text (one line of it) as the query.
  function openBar({ withReplace = false, selectedText = '' } = {}) {
    const wasOpen = !bar.hidden;
    bar.hidden = false;
    if (withReplace) showReplace(true);
    if (selectedText && !selectedText.includes('\n') && selectedText.length <= 200) field.value = selectedText;
    (withReplace && field.value ? replaceField : field).focus();
    field.select();
    if (!wasOpen || selectedText) search();
  }

  function closeBar() {
    if (bar.hidden) return;
    bar.hidden = true;
    controller.close();
  }

  const step = (forward) => {
    if (forward) controller.next();
    else controller.previous();
    showStatus(controller.status());
  };

  field.addEventListener('input', search);
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      step(!event.shiftKey);
    }
  });
  replaceField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      controller.replace(replaceField.value);
      showStatus(controller.status());
    }
  });
  previous.addEventListener('click', () => step(false));
  next.addEventListener('click', () => step(true));
  for (const option of [matchCase, wholeWord]) {
    option.addEventListener('click', () => {
      flip(option);
      search();
    });
  }
  toggle.addEventListener('click', () => showReplace(replaceRow.hidden));
  closeButton.addEventListener('click', closeBar);
  replaceOne.addEventListener('click', () => {
    controller.replace(replaceField.value);
    showStatus(controller.status());
  });
  replaceEvery.addEventListener('click', () => {
    controller.replaceAll(replaceField.value);
    showStatus(controller.status());
  });
  bar.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeBar();
    }
  });

  // The window's keys: seen while capturing, so the editor's own widgets do not eat them.
  root.addEventListener(
    'keydown',
    (event) => {
      // The source view searches its text with its own search panel.
      if (event.target?.closest?.('.source-view')) return;
      const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
      const ctrl = event.ctrlKey || event.metaKey;
      if (ctrl && !event.altKey && !event.shiftKey && (key === 'f' || key === 'h')) {
        event.preventDefault();
        event.stopPropagation();
        const selection = doc.getSelection?.();
        const inBar = bar.contains(doc.activeElement);
        openBar({ withReplace: key === 'h', selectedText: inBar ? '' : String(selection ?? '') });
      } else if (event.key === 'F3' && !ctrl && !event.altKey) {
        event.preventDefault();
        if (bar.hidden) openBar();
        else step(!event.shiftKey);
      }
    },
    true,
  );

  return { open: openBar, close: closeBar, controller };
}
