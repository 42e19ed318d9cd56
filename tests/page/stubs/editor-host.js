// The page's editor host without the editor, for tests of modules that only import it: each
// export is a spy answering what an empty, unchanged document would.
import { vi } from 'vitest';

export const initEditor = vi.fn(async () => {});
export const loadMarkdown = vi.fn(async () => {});
export const readMarkdown = vi.fn(() => '');
export const settleChanges = vi.fn(() => false);
export const documentRevision = vi.fn(() => null);
export const changedSince = vi.fn(() => false);
export const markSaved = vi.fn();
export const placeCaret = vi.fn(() => false);
export const caretState = vi.fn(() => ({ focused: false, position: 0 }));
