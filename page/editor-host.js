// The thin layer between the page and the WYSIWYG editor: builds a fresh
// editor for every document loaded into the page's editor element, turns the
// editor's change reports into one "the document changed" callback, and reads
// the document back as Markdown for saving and export.

import { editorViewCtx, prosePluginsCtx } from '@milkdown/kit/core';
import { listener as listenerPlugin } from '@milkdown/kit/plugin/listener';
import { keepImageBlockAltText } from './editor-content.js';
import { FEATURE, createEditorFromParts } from './editor/editor-parts.js';
import { katexLoaded, loadKatex } from './editor/katex-on-demand.js';
import { whenIdle } from './lazy-part.js';
import { displayedImageAddress } from './image-address.js';
import { documentState } from './document-state.js';
import { createChangeTracker } from './editor/change-tracker.js';
import { createLazyDocument } from './editor/lazy-document.js';
import { sharedChunkParser } from './editor/chunk-parser.js';
import { parsedAhead } from './editor/parse-ahead.js';
import { useFastViews } from './editor/fast-views.js';
import { useGithubHeadingIds } from './editor/heading-ids.js';
import { deferMenus } from './editor/deferred-menus.js';
import { writeNewTextAsPeopleDo } from './editor/new-text.js';
import { tabKeysPlugin } from './editor/tab-keys.js';
import { revealInsertedPlugin } from './editor/reveal-inserted.js';
import { linkClicksPlugin, previewLinksOnHover } from './editor/link-actions.js';
import { linkShortcut } from './editor/link-shortcut.js';
import { useRawHtmlView } from './editor/raw-html-view.js';
import { activeEditorPlugin } from './editor/active-editor.js';
import { findPlugin } from './find/find-plugin.js';
import { noSpellingInCode } from './editor/spelling.js';
import { markDocumentShown, markStage } from './startup-timing.js';
import { attachEarlyInput } from './early-input.js';
import { firstScreenShown, removeFirstScreen } from './first-screen.js';
import { caretOnClickBelow, caretState as caretStateIn, placeCaret as placeCaretIn } from './editor/caret-placement.js';
import { pasteCaretPlugin } from './editor/paste-caret.js';

function doNothing() {}

// What an empty line of the document shows until something is typed.
export const PLACEHOLDER = 'Start writing\u2026';

// How long the first editor waits for the first chunk parsed ahead (ms).
const AHEAD_WAIT_MS = 60;

// Whether a text may hold a formula (a dollar sign anywhere).
function mayHoldMath(text) {
  return text.includes('$');
}

function defaultChunkParser() {
  return globalThis.veltrinChunkWorker === false ? null : sharedChunkParser();
}

// `createEditor({ root, defaultValue })` returns an unstarted editor with
// `create`, `destroy` and `getMarkdown` (the shape of Crepe) and the change
// controls `onDocumentChange(callback)` (the callback gets whether the document
// is back in its opened or saved state), `settleChanges()`, `revision()`,
// `changedSince(revision)` and, optionally, `markSaved()`. `documentPath` is the
// path of the file the text belongs to (null when untitled), against which the
// editor reads relative image addresses; a load that names none keeps the
// document's (`currentDocumentPath`).
export function createEditorHost({ createEditor, currentDocumentPath = () => null }) {
  let editor = null;
  let hostElement;
  let onChange = doNothing;
  let onEdit = doNothing;
  let shownPath = null;
  // The source view, while it is open, holds the document's text: { text(), settle(),
  // replaced() } (source-view/source-switch.js).
  let textSource = null;

  async function loadMarkdown(text, documentPath = currentDocumentPath()) {
    // A document loaded replaces whatever the source view holds.
    if (textSource) {
      const replaced = textSource;
      textSource = null;
      replaced.replaced?.();
    }
    const replacing = editor !== null;
    if (editor) await editor.destroy();
    hostElement.replaceChildren();
    // Another document starts at its top; the same file loaded again (read again from disk)
    // stays where it was. The host element is what scrolls. (Before the first editor it
    // held nothing to scroll; setting its scroll position would lay out the page.)
    if (replacing && (documentPath == null || documentPath !== shownPath)) hostElement.scrollTop = 0;
    shownPath = documentPath;

    const created = createEditor({ root: hostElement, defaultValue: text, documentPath });
    editor = created;
    created.onDocumentChange((clean) => {
      // A replaced editor has nothing more to say about the document.
      if (created === editor) onChange(clean === true);
    });
    created.onEdit?.(() => {
      if (created === editor) onEdit();
    });
    await created.create();
  }

  // Gives the editor the keyboard with the caret at `where` (caret-placement.js).
  function placeCaret(where = 'start') {
    return placeCaretIn(editor?.view?.(), where);
  }

  function caretState() {
    return caretStateIn(editor?.view?.());
  }

  // The first editor shows `text` (the startup file's, when the start routine has read it
  // already), so a start with a file builds one editor, not an empty one and then another.
  // `editCallback` (optional) runs at every edit, before the change is reported.
  async function initEditor(element, changeCallback, text = '', documentPath = null, editCallback = doNothing) {
    hostElement = element;
    onChange = changeCallback;
    onEdit = editCallback;
    caretOnClickBelow(element, () => editor?.view?.());
    // The first screen painted ahead of the editor is put on screen before the editor's
    // build holds the page.
    await firstScreenShown();
    markStage('editor-start');
    try {
      await loadMarkdown(text, documentPath);
    } finally {
      // The editor is in place (or could not be built): the first screen painted ahead of it
      // goes, in the same task.
      removeFirstScreen();
    }
    markDocumentShown();
    // What the user typed or clicked while the editor was not there yet, and keys typed
    // later while nothing has the focus.
    attachEarlyInput(() => editor?.view?.());
  }

  function readMarkdown() {
    if (textSource) return textSource.text();
    if (!editor) return '';
    return editor.getMarkdown();
  }

  // While the source view is open it is where the document's text is read from.
  function setTextSource(source) {
    textSource = source;
  }

  // Reports at once an edit still waiting for the editor's pause, so that a
  // question about unsaved changes or a save sees every keystroke made before
  // it. Answers whether a change was reported.
  function settleChanges() {
    if (textSource) return textSource.settle();
    return editor ? editor.settleChanges() : false;
  }

  // A token for the document as it is now, and whether it changed since.
  function documentRevision() {
    if (textSource) return { source: textSource, text: textSource.text() };
    return editor ? { editor, revision: editor.revision() } : null;
  }

  function changedSince(token) {
    if (token?.source) return token.source !== textSource || textSource.text() !== token.text;
    if (!editor || !token) return false;
    return token.editor !== editor || editor.changedSince(token.revision);
  }

  // The document at `token` was saved; when it is still the document now, undoing back to
  // it later reports it clean.
  function markSaved(token) {
    if (!editor || !token || changedSince(token)) return;
    editor.markSaved?.();
  }

  return { initEditor, loadMarkdown, readMarkdown, settleChanges, documentRevision, changedSince, markSaved, placeCaret, caretState, setTextSource };
}

// The page's editor: Crepe's default features and look, assembled from their parts
// (editor-parts.js). The document is
// opened lazily (only what is near the screen is parsed and shown), read back
// faithfully (untouched text as it was in the file), with image alt text kept
// through a round trip, changes tracked by document identity, list items,
// inline math, heading ids (GitHub's) and list labels that cost little per node, the
// menus and tooltips built once the page is idle, Tab keys that stay in the editor,
// links followed with Ctrl+click and previewed on hover, Ctrl+K making the selection a link, raw HTML shown rendered (its source
// in a field when clicked), and
// a placeholder that reads naturally.
// `chunkSize` (characters) is for tests that need many chunks in a small text;
// `chunkParser` replaces the worker that parses chunks ahead (null: none; the page's
// `veltrinChunkWorker` set to false also turns it off, for benchmarks that compare);
// `idle` (optional, as `whenIdle`) is for tests that decide when the page is idle.
// `documentPath` is the document's file (null: untitled), for its images' addresses.
export function createCrepeEditor({ root, defaultValue, documentPath = null, chunkSize, chunkParser = defaultChunkParser(), idle }) {
  const featureConfigs = {
    [FEATURE.ImageBlock]: { proxyDomURL: (src) => displayedImageAddress(src, documentPath) },
    [FEATURE.Placeholder]: { text: PLACEHOLDER },
  };
  // The document is built by the lazy document, not parsed whole from a text.
  const crepe = noSpellingInCode(deferMenus(previewLinksOnHover(useRawHtmlView(useFastViews(useGithubHeadingIds(keepImageBlockAltText(createEditorFromParts({ root, featureConfigs })))), { documentPath })), { idle }));
  // Crepe's listener plugin serialises the whole document to Markdown whenever an editor
  // state is created, for change listeners this page never registers (the change tracker
  // below reports changes by document identity). Without it, a start serialises nothing.
  crepe.editor.remove(listenerPlugin);
  writeNewTextAsPeopleDo(crepe, defaultValue ?? '');
  crepe.editor.use(linkShortcut());
  const lazy = createLazyDocument(defaultValue ?? '', { chunkSize, parser: chunkParser });
  lazy.install(crepe);
  const listeners = [];
  const editListeners = [];
  const tracker = createChangeTracker(
    (clean) => {
      for (const listener of listeners) listener(clean);
    },
    {
      onEdit: () => {
        for (const listener of editListeners) listener();
      },
    },
  );
  crepe.editor.config((ctx) => {
    ctx.update(prosePluginsCtx, (plugins) => [...plugins, tracker.plugin, pasteCaretPlugin(), tabKeysPlugin, linkClicksPlugin(), findPlugin(), activeEditorPlugin(lazy), revealInsertedPlugin()]);
  });
  const view = () => crepe.editor.action((ctx) => ctx.get(editorViewCtx));
  const build = crepe.create;
  return Object.assign(crepe, {
    // KaTeX comes before a document that may hold a formula is shown (so formulas show
    // typeset from the start), and otherwise once the page is idle. The startup file's first
    // chunk, when it is being parsed ahead, is waited for a moment: its parse on this thread
    // would take longer.
    create: async () => {
      await parsedAhead(AHEAD_WAIT_MS);
      if (mayHoldMath(defaultValue ?? '')) await loadKatex();
      const created = await build();
      if (!katexLoaded()) whenIdle(loadKatex);
      return created;
    },
    view,
    getMarkdown: () => lazy.writeMarkdown(view().state.doc),
    lazyDocument: lazy,
    onDocumentChange: (listener) => listeners.push(listener),
    onEdit: (listener) => editListeners.push(listener),
    settleChanges: tracker.settle,
    markSaved: tracker.markSaved,
    revision: tracker.revision,
    changedSince: tracker.changedSince,
  });
}

export const { initEditor, loadMarkdown, readMarkdown, settleChanges, documentRevision, changedSince, markSaved, placeCaret, caretState, setTextSource } =
  createEditorHost({ createEditor: createCrepeEditor, currentDocumentPath: () => documentState.currentPath });
