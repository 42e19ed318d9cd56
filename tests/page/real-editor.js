// The real editor (Milkdown Crepe on happy-dom) for page tests, with timers and animation
// frames faked so the editor's own deferred work runs to completion when a test says so:
// `useRealEditors()` sets that up around each test of the file and destroys the editors it
// opened; `openEditor(text, options)` opens one (the chunk parser off, so every parse is on
// the page's thread); `settled(operation)` runs an operation and then every pending timer.

import { editorViewCtx } from '@milkdown/kit/core';
import { afterEach, beforeEach, vi } from 'vitest';
import { createCrepeEditor } from '../../page/editor-host.js';

const liveEditors = [];

export async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

export function useRealEditors() {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
  });
  afterEach(async () => {
    await settled(() => Promise.all(liveEditors.splice(0).map((editor) => editor.destroy())));
    vi.useRealTimers();
  });
}

// Answers { crepe, view, read, lazy }: the editor, its view, its Markdown as saved, its lazy
// document.
export async function openEditor(text, { chunkSize } = {}) {
  const crepe = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkSize, chunkParser: null });
  liveEditors.push(crepe);
  await settled(() => crepe.create());
  const view = crepe.editor.action((ctx) => ctx.get(editorViewCtx));
  return { crepe, view, read: () => crepe.getMarkdown(), lazy: crepe.lazyDocument };
}
