// The switch between the rich view and the source view (Ctrl+/, or the toolbar's "Markdown"
// switch just before the word count). The source view edits the file's own text: what it shows is
// what Save writes. While it is open the editor host reads the document from it, so Save,
// recovery copies and the exports see its text, and the document's dirty mark follows it.
// Switching back keeps the rich view as it was when nothing was edited; after an edit the rich
// view is built again from the text (lazily: only what is near the screen is parsed), so
// untouched blocks stay their source, byte for byte. The place is kept both ways: the block
// at the caret (or at the top of the view) and its source line.

import { errorText } from '../error-text.js';
import { activeEditor } from '../editor/active-editor.js';
import { blockPositionOf, showBlockAt, sourceOffsetAt, topVisiblePosition } from './source-place.js';

// A change in the source view is reported after this pause, as the rich editor does.
const PAUSE_MS = 200;

// host: the editor host ({ readMarkdown, setTextSource }); session: the document session
// ({ run, replaceText, changed }); recovery: { noteEdit }.
export function createSourceSwitch({ root = document, host, session, recovery, showToast = () => {}, loadEditor = () => import('./source-editor.js') }) {
  const area = root.getElementById('editor-area') ?? root.getElementById('editor')?.parentElement;
  const editorElement = root.getElementById('editor');
  const element = root.createElement('div');
  element.id = 'source-view';
  element.className = 'source-view';
  element.hidden = true;
  area?.append(element);

  const toggle = root.createElement('span');
  toggle.className = 'view-switch';
  const button = root.createElement('button');
  button.id = 'btn-source';
  button.type = 'button';
  button.textContent = 'Markdown';
  button.title = 'Show the Markdown source (Ctrl+/)';
  button.setAttribute('aria-pressed', 'false');
  toggle.append(button);
  // Beside the word count, which stays at the toolbar's right end.
  const toolbar = root.getElementById('toolbar');
  const count = root.getElementById('word-count');
  if (count && count.parentElement === toolbar) toolbar.insertBefore(toggle, count);
  else toolbar?.append(toggle);

  let source = null; // { editor, entryText }
  let busy = Promise.resolve();
  let timer = null;

  function settle() {
    if (timer === null) return false;
    clearTimeout(timer);
    timer = null;
    session.changed(false);
    return true;
  }

  function edited() {
    recovery?.noteEdit?.();
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(settle, PAUSE_MS);
  }

  function showRich() {
    element.hidden = true;
    if (editorElement) editorElement.hidden = false;
    button.setAttribute('aria-pressed', 'false');
  }

  // Closes the source view without taking its text: the document was replaced meanwhile.
  function dropSource() {
    if (!source) return;
    clearTimeout(timer);
    timer = null;
    source.editor.destroy();
    element.replaceChildren();
    source = null;
    showRich();
  }

  async function open() {
    const active = activeEditor();
    const text = host.readMarkdown();
    let offset = 0;
    if (active?.view && active.lazy) {
      const { view } = active;
      const pos = view.hasFocus() ? view.state.selection.from : topVisiblePosition(view, editorElement);
      offset = sourceOffsetAt(active.lazy, view.state.doc, pos);
    }
    const { createSourceEditor } = await loadEditor();
    element.hidden = false;
    if (editorElement) editorElement.hidden = true;
    const editor = createSourceEditor(element, text, { onEdit: edited });
    source = { editor, entryText: text };
    host.setTextSource({
      text: editor.text,
      settle,
      replaced: dropSource,
    });
    button.setAttribute('aria-pressed', 'true');
    editor.showLine(editor.lineOfOffset(offset));
    editor.focus();
  }

  async function close() {
    const { editor, entryText } = source;
    settle();
    const text = editor.text();
    const offset = editor.offsetOfLine(editor.currentLine());
    host.setTextSource(null);
    source = null;
    editor.destroy();
    element.replaceChildren();
    showRich();
    if (text !== entryText) await session.run(() => session.replaceText(text));
    const active = activeEditor();
    if (!active?.view || !active.lazy) return;
    const position = blockPositionOf(active.lazy, active.view, offset);
    if (position !== null) showBlockAt(active.view, position);
    active.view.focus();
  }

  // Switches to the other view; switches asked for while one is under way wait for it.
  function switchView() {
    busy = busy
      .then(() => (source ? close() : open()))
      .catch((error) => showToast(errorText(error)));
    return busy;
  }

  button.addEventListener('click', () => switchView());
  root.addEventListener(
    'keydown',
    (event) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key === '/') {
        event.preventDefault();
        event.stopPropagation();
        switchView();
      }
    },
    true,
  );

  return { switchView, isOpen: () => source !== null };
}
