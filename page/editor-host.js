// The thin layer between the page and the WYSIWYG editor: builds a fresh
// editor for every document loaded into the page's editor element, turns the
// editor's change reports into one "the document changed" callback, and reads
// the document back as Markdown for saving and export.

import { Crepe } from '@milkdown/crepe';
import { keepImageBlockAltText, splitFrontMatter } from './editor-content.js';
import { useFastViews } from './editor/fast-views.js';

function doNothing() {}

// `createEditor({ root, defaultValue })` returns an unstarted editor with
// `on`, `create`, `destroy` and `getMarkdown` (the shape of Crepe).
export function createEditorHost({ createEditor }) {
  let editor = null;
  let hostElement;
  let onChange = doNothing;
  // Compared with each change report; the editor only ever sees the body,
  // so this is body text too.
  let lastKnownText = '';
  // Front matter is not editable content: it is held here while its document
  // is open and put back in front of the editor's text when read.
  let frontMatter = '';

  async function loadMarkdown(text) {
    if (editor) await editor.destroy();
    hostElement.replaceChildren();

    const parts = splitFrontMatter(text);
    frontMatter = parts.frontMatter;
    // As loaded, not as the editor would write it back: the first report
    // after a load is compared with the file's own text.
    lastKnownText = parts.body;

    const created = createEditor({ root: hostElement, defaultValue: parts.body });
    editor = created;
    created.on((listener) => {
      listener.markdownUpdated((ctx, markdown, prevMarkdown) => {
        // A replaced editor has nothing more to say about the document.
        if (created !== editor) return;
        // The editor also reports after its own adjustments of a freshly
        // loaded document (list labels, a trailing paragraph), with Markdown
        // equal to what it reported before: nothing the user did.
        if (markdown === prevMarkdown) return;
        if (markdown === lastKnownText) return;
        lastKnownText = markdown;
        onChange();
      });
    });
    await created.create();
  }

  async function initEditor(element, changeCallback) {
    hostElement = element;
    onChange = changeCallback;
    await loadMarkdown('');
  }

  function readMarkdown() {
    if (!editor) return '';
    return frontMatter + editor.getMarkdown();
  }

  // The document as of the editor's last change report, which serialised it already, so
  // this costs nothing (reading a large document again takes seconds). Edits made since
  // that report are missing until the next one.
  function reportedMarkdown() {
    return editor ? frontMatter + lastKnownText : '';
  }

  return { initEditor, loadMarkdown, readMarkdown, reportedMarkdown };
}

// The page's editor: Crepe with its default features, built from exactly
// `root` and `defaultValue`, with image alt text kept through a round trip.
export function createCrepeEditor(options) {
  return useFastViews(keepImageBlockAltText(new Crepe(options)));
}

export const { initEditor, loadMarkdown, readMarkdown, reportedMarkdown } = createEditorHost({
  createEditor: createCrepeEditor,
});
