// The thin layer between the page and the WYSIWYG editor: builds a fresh
// editor for every document loaded into the page's editor element, turns the
// editor's change reports into one "the document changed" callback, and reads
// the document back as Markdown for saving and export.

import { Crepe } from '@milkdown/crepe';
import { editorViewCtx, prosePluginsCtx } from '@milkdown/kit/core';
import { listener as listenerPlugin } from '@milkdown/kit/plugin/listener';
import { keepImageBlockAltText } from './editor-content.js';
import { createChangeTracker } from './editor/change-tracker.js';
import { createLazyDocument } from './editor/lazy-document.js';
import { sharedChunkParser } from './editor/chunk-parser.js';
import { useFastViews } from './editor/fast-views.js';
import { deferMenus } from './editor/deferred-menus.js';
import { activeEditorPlugin } from './editor/active-editor.js';
import { findPlugin } from './find/find-plugin.js';
import { noSpellingInCode } from './editor/spelling.js';
import { markDocumentShown, markStage } from './startup-timing.js';

function doNothing() {}

function defaultChunkParser() {
  return globalThis.veltrinChunkWorker === false ? null : sharedChunkParser();
}

// `createEditor({ root, defaultValue })` returns an unstarted editor with
// `create`, `destroy` and `getMarkdown` (the shape of Crepe) and the change
// controls `onDocumentChange(callback)`, `settleChanges()`, `revision()` and
// `changedSince(revision)`.
export function createEditorHost({ createEditor }) {
  let editor = null;
  let hostElement;
  let onChange = doNothing;

  async function loadMarkdown(text) {
    if (editor) await editor.destroy();
    hostElement.replaceChildren();

    const created = createEditor({ root: hostElement, defaultValue: text });
    editor = created;
    created.onDocumentChange(() => {
      // A replaced editor has nothing more to say about the document.
      if (created === editor) onChange();
    });
    await created.create();
  }

  // The first editor shows `text` (the startup file's, when the start routine has read it
  // already), so a start with a file builds one editor, not an empty one and then another.
  async function initEditor(element, changeCallback, text = '') {
    hostElement = element;
    onChange = changeCallback;
    markStage('editor-start');
    await loadMarkdown(text);
    markDocumentShown();
  }

  function readMarkdown() {
    if (!editor) return '';
    return editor.getMarkdown();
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

// The page's editor: Crepe with its default features and look. The document is
// opened lazily (only what is near the screen is parsed and shown), read back
// faithfully (untouched text as it was in the file), with image alt text kept
// through a round trip, changes tracked by document identity, list items,
// inline math, heading ids and list labels that cost little per node, and the
// menus and tooltips built once the page is idle.
// `chunkSize` (characters) is for tests that need many chunks in a small text;
// `chunkParser` replaces the worker that parses chunks ahead (null: none; the page's
// `veltrinChunkWorker` set to false also turns it off, for benchmarks that compare);
// `idle` (optional, as `whenIdle`) is for tests that decide when the page is idle.
export function createCrepeEditor({ root, defaultValue, chunkSize, chunkParser = defaultChunkParser(), idle }) {
  // The document is built by the lazy document, not parsed whole from a text.
  const crepe = noSpellingInCode(deferMenus(useFastViews(keepImageBlockAltText(new Crepe({ root, defaultValue: '' }))), { idle }));
  // Crepe's listener plugin serialises the whole document to Markdown whenever an editor
  // state is created, for change listeners this page never registers (the change tracker
  // below reports changes by document identity). Without it, a start serialises nothing.
  crepe.editor.remove(listenerPlugin);
  const lazy = createLazyDocument(defaultValue ?? '', { chunkSize, parser: chunkParser });
  lazy.install(crepe);
  const listeners = [];
  const tracker = createChangeTracker(() => {
    for (const listener of listeners) listener();
  });
  crepe.editor.config((ctx) => {
    ctx.update(prosePluginsCtx, (plugins) => [...plugins, tracker.plugin, findPlugin(), activeEditorPlugin(lazy)]);
  });
  const view = () => crepe.editor.action((ctx) => ctx.get(editorViewCtx));
  return Object.assign(crepe, {
    getMarkdown: () => lazy.writeMarkdown(view().state.doc),
    lazyDocument: lazy,
    onDocumentChange: (listener) => listeners.push(listener),
    settleChanges: tracker.settle,
    revision: tracker.revision,
    changedSince: tracker.changedSince,
  });
}

export const { initEditor, loadMarkdown, readMarkdown, settleChanges, documentRevision, changedSince } =
  createEditorHost({ createEditor: createCrepeEditor });
