import { afterEach, describe, expect, it } from 'vitest';
import { askUnsavedChanges, confirmDelete, escapeHtmlText, promptText } from '../../page/dialogs.js';

const MARKUP_NAME = `<b>&"x'</b>`;

const overlays = () => [...document.querySelectorAll('.modal-overlay')];
const lastOverlay = () => overlays().at(-1);
const buttonsOf = (overlay) =>
  [...overlay.querySelectorAll('.modal-buttons button')].map((b) => [b.textContent, b.dataset.choice]);
const clickChoice = (overlay, choice) => overlay.querySelector(`[data-choice="${choice}"]`).click();
const pressKey = (element, key) =>
  element.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

// Resolves to 'pending' when the promise has not settled by the next macrotask.
const settled = (promise) =>
  Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve('pending'), 0))]);

afterEach(() => {
  document.body.innerHTML = '';
});

describe('escapeHtmlText', () => {
  it('replaces the five markup characters and keeps everything else', () => {
    expect(escapeHtmlText(`a & b < c > d " e ' f — é`)).toBe(
      'a &amp; b &lt; c &gt; d &quot; e &#39; f — é',
    );
  });

  it('escapes an ampersand that already looks like an entity', () => {
    expect(escapeHtmlText('&amp;')).toBe('&amp;amp;');
  });
});

describe('modal structure', () => {
  it.each([
    ['askUnsavedChanges', () => askUnsavedChanges(), 'You have unsaved changes.', [
      ['Save', 'save'],
      ['Discard', 'discard'],
      ['Cancel', 'cancel'],
    ]],
    ['promptText', () => promptText('New name:', 'a.md'), 'New name:', [
      ['OK', 'ok'],
      ['Cancel', 'cancel'],
    ]],
    ['confirmDelete', () => confirmDelete('a.md'), 'Delete "a.md"? It will be moved to Trash.', [
      ['Delete', 'delete'],
      ['Cancel', 'cancel'],
    ]],
  ])('%s shows its message and buttons in order at the end of the body', (_name, open, message, buttons) => {
    document.body.appendChild(document.createElement('main'));
    open();

    const overlay = document.body.lastElementChild;
    expect(overlay.className).toBe('modal-overlay');
    const box = overlay.firstElementChild;
    expect(box.className).toBe('modal');
    expect(box.firstElementChild.tagName).toBe('P');
    expect(box.firstElementChild.textContent).toBe(message);
    expect(box.lastElementChild.className).toBe('modal-buttons');
    expect(buttonsOf(overlay)).toEqual(buttons);
  });

  it('only the text prompt has a text field, placed between the message and the buttons', () => {
    promptText('Name:', 'x');
    const box = lastOverlay().querySelector('.modal');
    expect([...box.children].map((child) => child.tagName)).toEqual(['P', 'INPUT', 'DIV']);
    expect(box.children[1].className).toBe('modal-input');
    expect(box.children[1].type).toBe('text');

    askUnsavedChanges();
    confirmDelete('x');
    expect(document.querySelectorAll('.modal-input')).toHaveLength(1);
  });
});

describe('markup characters show literally', () => {
  it('in the delete question', () => {
    confirmDelete(MARKUP_NAME);
    const message = lastOverlay().querySelector('p');
    expect(message.textContent).toBe(`Delete "${MARKUP_NAME}"? It will be moved to Trash.`);
    expect(message.children).toHaveLength(0);
  });

  it('in the prompt message and its text field', () => {
    promptText(`Rename ${MARKUP_NAME} to:`, MARKUP_NAME);
    const overlay = lastOverlay();
    expect(overlay.querySelector('p').textContent).toBe(`Rename ${MARKUP_NAME} to:`);
    expect(overlay.querySelector('p').children).toHaveLength(0);
    expect(overlay.querySelector('.modal-input').value).toBe(MARKUP_NAME);
    expect(overlay.querySelectorAll('input')).toHaveLength(1);
  });
});

describe('answers', () => {
  it.each([
    ['save', 'save'],
    ['discard', 'discard'],
    ['cancel', 'cancel'],
  ])('askUnsavedChanges answers "%s" for its button and removes the modal', async (choice, expected) => {
    const answer = askUnsavedChanges();
    clickChoice(lastOverlay(), choice);
    await expect(answer).resolves.toBe(expected);
    expect(overlays()).toHaveLength(0);
  });

  it.each([
    ['delete', true],
    ['cancel', false],
  ])('confirmDelete answers %s with %s and removes the modal', async (choice, expected) => {
    const answer = confirmDelete('a.md');
    clickChoice(lastOverlay(), choice);
    await expect(answer).resolves.toBe(expected);
    expect(overlays()).toHaveLength(0);
  });

  it.each([
    ['OK answers the text trimmed at both ends', '  notes.md \t', 'ok', 'notes.md'],
    ['OK with only blanks answers null', '   ', 'ok', null],
    ['OK with an empty field answers null', '', 'ok', null],
    ['Cancel answers null whatever the field holds', 'notes.md', 'cancel', null],
  ])('promptText: %s', async (_rule, typed, choice, expected) => {
    const answer = promptText('Name:', 'old.md');
    const overlay = lastOverlay();
    overlay.querySelector('.modal-input').value = typed;
    clickChoice(overlay, choice);
    await expect(answer).resolves.toBe(expected);
    expect(overlays()).toHaveLength(0);
  });

  it('promptText selects the whole value, or its first part up to selectEnd', () => {
    for (const [options, start, end] of [
      [undefined, 0, 7],
      [{ selectEnd: 4 }, 0, 4],
    ]) {
      promptText('Name:', 'trip.md', options);
      const input = lastOverlay().querySelector('.modal-input');
      expect(document.activeElement).toBe(input);
      expect([input.selectionStart, input.selectionEnd]).toEqual([start, end]);
      clickChoice(lastOverlay(), 'cancel');
    }
  });

  it('a click on a label inside a choice button counts as a click on that button', async () => {
    const answer = confirmDelete('a.md');
    const button = lastOverlay().querySelector('[data-choice="delete"]');
    const inner = document.createElement('span');
    button.appendChild(inner);
    inner.click();
    await expect(answer).resolves.toBe(true);
  });
});

describe('clicks that do not answer', () => {
  it.each([
    ['the dimmed backdrop', (overlay) => overlay],
    ['the box', (overlay) => overlay.querySelector('.modal')],
    ['the message', (overlay) => overlay.querySelector('p')],
    ['the text field', (overlay) => overlay.querySelector('.modal-input')],
    ['the button row', (overlay) => overlay.querySelector('.modal-buttons')],
  ])('a click on %s leaves the modal open', async (_place, pick) => {
    const answer = promptText('Name:', 'a.md');
    const overlay = lastOverlay();
    pick(overlay).click();
    expect(await settled(answer)).toBe('pending');
    expect(overlay.isConnected).toBe(true);
  });
});

describe('text prompt keyboard', () => {
  it('focuses the field with all of its text selected', () => {
    promptText('Name:', 'draft.md');
    const input = lastOverlay().querySelector('.modal-input');
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 'draft.md'.length]);
  });

  it.each([
    ['Enter answers as OK', 'Enter', 'kept.md'],
    ['Escape answers as Cancel', 'Escape', null],
  ])('%s', async (_rule, key, expected) => {
    const answer = promptText('Name:', '  kept.md  ');
    pressKey(lastOverlay().querySelector('.modal-input'), key);
    await expect(answer).resolves.toBe(expected);
    expect(overlays()).toHaveLength(0);
  });

  it('other keys do not answer', async () => {
    const answer = promptText('Name:', 'a.md');
    pressKey(lastOverlay().querySelector('.modal-input'), 'a');
    expect(await settled(answer)).toBe('pending');
  });

});

describe('a modal holds the keyboard', () => {
  // The editor's stand-in behind the modal, with the caret in its text.
  function editorBehind() {
    const editor = document.createElement('div');
    editor.contentEditable = 'true';
    editor.tabIndex = 0;
    editor.textContent = 'hello world';
    document.body.appendChild(editor);
    editor.focus();
    const range = document.createRange();
    range.setStart(editor.firstChild, 5);
    range.collapse(true);
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(range);
    return editor;
  }
  const focusedChoice = () => document.activeElement?.dataset?.choice ?? null;

  it.each([
    ['the unsaved-changes question', () => askUnsavedChanges(), ['save', 'discard', 'cancel'], 'cancel'],
    ['the delete question', () => confirmDelete('a.md'), ['delete', 'cancel'], false],
  ])('%s: focus on its buttons, Tab cycles, typing is held, Escape cancels, focus returns', async (_name, open, order, onEscape) => {
    const editor = editorBehind();
    const typed = [];
    editor.addEventListener('keydown', (event) => typed.push(event.key));
    const answer = open();
    expect(focusedChoice()).toBe(order[0]);
    const seen = [];
    for (let i = 0; i < order.length; i += 1) {
      pressKey(document.activeElement, 'Tab');
      seen.push(focusedChoice());
    }
    expect(seen).toEqual([...order.slice(1), order[0]]);
    pressKey(document.activeElement, 'Tab');
    expect(focusedChoice()).toBe(order[1 % order.length]);
    // Keys aimed at the document behind (it had the focus) do not reach it.
    pressKey(editor, 'x');
    pressKey(editor, 'z');
    expect(typed).toEqual([]);
    expect(await settled(answer)).toBe('pending');

    pressKey(document.activeElement, 'Escape');
    await expect(answer).resolves.toBe(onEscape);
    expect(overlays()).toHaveLength(0);
    expect(document.activeElement).toBe(editor);
    expect(document.getSelection().getRangeAt(0).startOffset).toBe(5);
  });

  it('Escape keeps the text on the changed-on-disk question and answers nothing on the recovery offer', async () => {
    const { askDiskChange, askRestoreRecovery } = await import('../../page/dialogs.js');
    const disk = askDiskChange('a.md');
    pressKey(document.activeElement, 'Escape');
    await expect(disk).resolves.toBe('keep');
    const offer = askRestoreRecovery('a.md', 'now');
    pressKey(document.activeElement, 'Escape');
    expect(await settled(offer)).toBe('pending');
  });
});

describe('stacked modals', () => {
  it('a second modal is laid over the first and each answers its own caller', async () => {
    const first = askUnsavedChanges();
    const second = confirmDelete('a.md');
    const [under, over] = overlays();
    expect(document.body.lastElementChild).toBe(over);

    clickChoice(over, 'delete');
    await expect(second).resolves.toBe(true);
    expect(overlays()).toEqual([under]);
    expect(await settled(first)).toBe('pending');

    clickChoice(under, 'discard');
    await expect(first).resolves.toBe('discard');
    expect(overlays()).toHaveLength(0);
  });
});

describe('a question that opens while the user types', () => {
  const keyOn = (element, key) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    element.dispatchEvent(event);
    return event;
  };

  it('takes no space or Enter of that typing as a choice; after a pause, or after Tab, it does', async () => {
    keyOn(document.body, 'a');
    askUnsavedChanges();
    expect(keyOn(document.activeElement, ' ').defaultPrevented).toBe(true);
    expect(keyOn(document.activeElement, 'Enter').defaultPrevented).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 550));
    expect(keyOn(document.activeElement, 'Enter').defaultPrevented).toBe(false);

    document.body.innerHTML = '';
    keyOn(document.body, 'b');
    askUnsavedChanges();
    keyOn(document.activeElement, 'Tab');
    expect(keyOn(document.activeElement, 'Enter').defaultPrevented).toBe(false);
  });
});
