// The thin layer between the page and the WYSIWYG editor: builds a fresh
// editor for every document loaded into the page's editor element, turns the
// editor's change reports into one "the document changed" callback, and reads
// the document back as Markdown for saving and export.

import { Crepe } from '@milkdown/crepe';
import { prosePluginsCtx } from '@milkdown/kit/core';
import { keepImageBlockAltText, splitFrontMatter } from './editor-content.js';
import { createChangeTracker } from './editor/change-tracker.js';

function doNothing() {}

// `createEditor({ root, defaultValue })` returns an unstarted editor with
// `create`, `destroy` and `getMarkdown` (the shape of Crepe) and the change
// controls `onDocumentChange(callback)`, `settleChanges()`, `revision()` and
// `changedSince(revision)`.
export function createEditorHost({ createEditor }) {
  let editor = null;
  let hostElement;
  let onChange = doNothing;
  let frontMatter = '';

  async function loadMarkdown(text) {
    if (editor) await editor.destroy();
    hostElement.replaceChildren();

    const parts = splitFrontMatter(text);
    frontMatter = parts.frontMatter;
    const created = createEditor({ root: hostElement, defaultValue: parts.body });
    editor = created;
    created.onDocumentChange(() => {
      // A replaced editor has nothing more to say about the document.
      if (created === editor) onChange();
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

  // Reports at once an edit still waiting for the editor's pause, so that a
  // question about unsaved changes or a save sees every keystroke made before
  // it. Answers whether a change was reported.
  function settleChanges() {
    return editor ? editor.settleChanges() : false;
  }

  // A token for the document as it is now, and whether it changed since.
  function documentRevision() {
    return editor ? { editor, revision: editor.revision() } : null;
  }

  function changedSince(token) {
    if (!editor || !token) return false;
    return token.editor !== editor || editor.changedSince(token.revision);
  }

  return { initEditor, loadMarkdown, readMarkdown, settleChanges, documentRevision, changedSince };
}

// The page's editor: Crepe with its default features, image alt text kept
// through a round trip, and changes tracked by document identity.
export function createCrepeEditor({ root, defaultValue }) {
  const crepe = keepImageBlockAltText(new Crepe({ root, defaultValue }));
  const listeners = [];
  const tracker = createChangeTracker(() => {
    for (const listener of listeners) listener();
  });
  crepe.editor.config((ctx) => {
    ctx.update(prosePluginsCtx, (plugins) => [...plugins, tracker.plugin]);
  });
  return Object.assign(crepe, {
    onDocumentChange: (listener) => listeners.push(listener),
    settleChanges: tracker.settle,
    revision: tracker.revision,
    changedSince: tracker.changedSince,
  });
}

export const { initEditor, loadMarkdown, readMarkdown, settleChanges, documentRevision, changedSince } =
  createEditorHost({ createEditor: createCrepeEditor });
