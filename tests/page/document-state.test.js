import { describe, expect, it, vi } from 'vitest';
import {
  createDocumentState,
  createTitleListener,
  documentState,
  fileDisplayName,
  setCurrentPath,
  setDirty,
} from '../../page/document-state.js';

describe('document state', () => {
  it('starts as an untitled clean document and adding a listener does not call it', () => {
    const state = createDocumentState();
    const listener = vi.fn();
    state.addStateListener(listener);

    expect(state.currentPath).toBeNull();
    expect(state.dirty).toBe(false);
    expect(listener).not.toHaveBeenCalled();
  });

  it('notifies only when the dirty flag really changes', () => {
    const state = createDocumentState();
    const listener = vi.fn();
    state.addStateListener(listener);

    state.setDirty(true);
    state.setDirty(true);
    state.setDirty(true);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(state.dirty).toBe(true);

    state.setDirty(false);
    state.setDirty(false);
    expect(listener).toHaveBeenCalledTimes(2);
    expect(state.dirty).toBe(false);
  });

  it('setting the path clears the dirty flag and notifies every time, even when nothing changed', () => {
    const state = createDocumentState();
    const listener = vi.fn();
    state.addStateListener(listener);

    state.setDirty(true);
    state.setCurrentPath('/notes/a.md');
    expect(state).toMatchObject({ currentPath: '/notes/a.md', dirty: false });

    state.setCurrentPath('/notes/a.md');
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it('calls listeners in the order they were added, each with the live record', () => {
    const state = createDocumentState();
    const calls = [];
    state.addStateListener((record) => calls.push(['title', record]));
    state.addStateListener((record) => calls.push(['sidebar', record]));

    state.setCurrentPath('/a.md');

    expect(calls.map(([name]) => name)).toEqual(['title', 'sidebar']);
    expect(calls[0][1]).toBe(state);
    expect(calls[1][1]).toBe(state);
  });

  it('starts an asynchronous listener without waiting for it before the next one', () => {
    const state = createDocumentState();
    const second = vi.fn();
    state.addStateListener(() => new Promise(() => {}));
    state.addStateListener(second);

    state.notifyListeners();

    expect(second).toHaveBeenCalledTimes(1);
  });

  it('drops a listener that throws or rejects and still runs the ones after it', async () => {
    const state = createDocumentState();
    const last = vi.fn();
    state.addStateListener(() => {
      throw new Error('sync failure');
    });
    state.addStateListener(async () => {
      throw new Error('async failure');
    });
    state.addStateListener(last);

    expect(() => state.notifyListeners()).not.toThrow();
    expect(last).toHaveBeenCalledTimes(1);
    // Let the rejection settle; an unhandled one would fail the run.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

  it('the shared instance is the one the exported setters change', () => {
    setDirty(true);
    expect(documentState.dirty).toBe(true);
    setCurrentPath('/shared.md');
    expect(documentState).toMatchObject({ currentPath: '/shared.md', dirty: false });
  });
});

describe('fileDisplayName', () => {
  it.each([
    ['forward slashes', '/home/u/a.md', 'a.md'],
    ['backslashes', 'C:\\u\\a.md', 'a.md'],
    ['mixed separators, backslash last', 'C:/u\\docs\\a.md', 'a.md'],
    ['mixed separators, slash last', 'C:\\u\\docs/b.md', 'b.md'],
    ['a bare file name', 'plan.md', 'plan.md'],
    ['a trailing slash keeps the whole path', '/home/u/', '/home/u/'],
    ['a trailing backslash keeps the whole path', 'C:\\u\\', 'C:\\u\\'],
    ['null', null, 'Untitled'],
    ['an empty text', '', 'Untitled'],
  ])('shows %s as the right name', (_case, path, expected) => {
    expect(fileDisplayName(path)).toBe(expected);
  });
});

describe('window title listener', () => {
  it.each([
    [{ currentPath: null, dirty: true }, '● Untitled — veltrin'],
    [{ currentPath: null, dirty: false }, 'Untitled — veltrin'],
    [{ currentPath: 'C:\\notes\\plan.md', dirty: false }, 'plan.md — veltrin'],
    [{ currentPath: '/home/u/a.md', dirty: true }, '● a.md — veltrin'],
  ])('titles %o as "%s"', (record, expected) => {
    const setTitle = vi.fn();
    createTitleListener(setTitle)(record);
    expect(setTitle).toHaveBeenCalledWith(expected);
  });

  it('follows editing and saving with one title request per transition', () => {
    const state = createDocumentState();
    const setTitle = vi.fn();
    state.addStateListener(createTitleListener(setTitle));

    state.setDirty(true);
    state.setDirty(true);
    expect(setTitle.mock.calls).toEqual([['● Untitled — veltrin']]);

    state.setCurrentPath('C:\\notes\\plan.md');
    state.setCurrentPath('C:\\notes\\plan.md');
    expect(setTitle.mock.calls).toEqual([
      ['● Untitled — veltrin'],
      ['plan.md — veltrin'],
      ['plan.md — veltrin'],
    ]);
  });

  it.each([
    ['throws', () => {
      throw new Error('no window');
    }],
    ['rejects', () => Promise.reject(new Error('no window'))],
    ['never answers', () => new Promise(() => {})],
  ])('a set-title request that %s neither escapes nor holds up the next listener', async (_case, setTitle) => {
    const state = createDocumentState();
    const next = vi.fn();
    state.addStateListener(createTitleListener(setTitle));
    state.addStateListener(next);

    expect(() => state.setDirty(true)).not.toThrow();
    expect(next).toHaveBeenCalledTimes(1);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
