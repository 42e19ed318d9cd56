// Change detection and the guards with the real editor (Milkdown Crepe on happy-dom) and
// the real file workflow. Timers are faked so the editor's 200 ms pause is stepped through
// deterministically: the tests act inside the pause, before the editor has said anything.

import { editorViewCtx } from '@milkdown/kit/core';
import { redo, undo } from '@milkdown/kit/prose/history';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocumentState } from '../../page/document-state.js';
import { createCrepeEditor, createEditorHost } from '../../page/editor-host.js';
import { createCloseGuard, createFileWorkflow } from '../../page/file-workflow.js';

const liveEditors = [];

async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

function deferred() {
  let resolve;
  const promise = new Promise((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

// A page of real parts: host, editor, document state and file workflow; only the native
// bridge and the question are stand-ins.
// `reportsClean`: the change callback also clears the mark when the editor reports the
// document back in its opened or saved state, as the start routine's does.
async function page({ text = '# Notes\n\nSome words.\n', choice = 'cancel', reportsClean = false } = {}) {
  let latest = null;
  const host = createEditorHost({
    createEditor: (options) => {
      latest = createCrepeEditor(options);
      liveEditors.push(latest);
      return latest;
    },
  });
  const state = createDocumentState();
  const saved = [];
  const saveGate = { wait: null };
  const askUnsavedChanges = vi.fn(async () => choice);
  const bridge = {
    invoke: vi.fn(async (name, args) => {
      if (name === 'open_file') return text;
      if (name === 'save_file') {
        if (saveGate.wait) await saveGate.wait;
        saved.push(args.content);
        return null;
      }
      throw `unknown command ${name}`;
    }),
    openDialog: vi.fn(async () => '/notes/other.md'),
    saveDialog: vi.fn(async () => '/notes/new.md'),
  };
  const workflow = createFileWorkflow({ bridge, state, editor: host, askUnsavedChanges, showToast: vi.fn() });
  await settled(() => host.initEditor(document.createElement('div'), (clean) => state.setDirty(!(reportsClean && clean))));
  await settled(() => workflow.openPath('/notes/a.md'));
  const view = () => latest.editor.action((ctx) => ctx.get(editorViewCtx));
  // Types at the end of the first paragraph after the heading, as a keystroke would.
  const type = (chars) => {
    const v = view();
    const paragraph = v.state.doc.child(1);
    const end = v.state.doc.child(0).nodeSize + paragraph.nodeSize - 1;
    v.dispatch(v.state.tr.insertText(chars, end));
  };
  const deleteLast = (count = 1) => {
    const v = view();
    const end = v.state.doc.child(0).nodeSize + v.state.doc.child(1).nodeSize - 1;
    v.dispatch(v.state.tr.delete(end - count, end));
  };
  return { host, state, workflow, askUnsavedChanges, saved, saveGate, view, type, deleteLast };
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'],
  });
});

afterEach(async () => {
  await settled(() => Promise.all(liveEditors.splice(0).map((editor) => editor.destroy())));
  vi.useRealTimers();
});

describe('change detection by document identity', () => {
  it('loading a document reports nothing, also after the editor\'s own adjustments', async () => {
    const { state } = await page({ text: '## Heading one\n\n1. a\n2. b\n\n- x\n- y\n\n```js\ncode\n```\n' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(state.dirty).toBe(false);
  });

  it('typing and deleting within the pause is no change; after a pause the document stays dirty', async () => {
    const { state, type, deleteLast } = await page();
    type('x');
    await vi.advanceTimersByTimeAsync(50);
    deleteLast();
    await vi.advanceTimersByTimeAsync(500);
    expect(state.dirty).toBe(false);

    type('y');
    await vi.advanceTimersByTimeAsync(300);
    expect(state.dirty).toBe(true);
    deleteLast();
    await vi.advanceTimersByTimeAsync(300);
    // The host never reports clean: only a save or an open clears the mark.
    expect(state.dirty).toBe(true);
  });

  it('a change is reported one pause after the last keystroke of a burst', async () => {
    const { state, type } = await page();
    for (let i = 0; i < 5; i++) {
      type('z');
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(state.dirty).toBe(false);
    await vi.advanceTimersByTimeAsync(60);
    expect(state.dirty).toBe(true);
  });
});

describe('the guards see an edit made inside the pause', () => {
  it('a close request right after a keystroke asks, and Cancel keeps the window', async () => {
    const { host, state, workflow, askUnsavedChanges, type } = await page();
    const destroyWindow = vi.fn(async () => {});
    const guard = createCloseGuard({ state, confirmDiscard: workflow.confirmDiscard, destroyWindow, settleChanges: host.settleChanges });
    const event = { preventDefault: vi.fn() };

    type('x');
    await guard(null, event);

    expect(event.preventDefault).toHaveBeenCalledTimes(1);
    expect(askUnsavedChanges).toHaveBeenCalledTimes(1);
    expect(destroyWindow).not.toHaveBeenCalled();
    expect(state.dirty).toBe(true);
  });

  it.each([
    ['an open of another path', (workflow) => workflow.openPath('/notes/b.md')],
    ['an open from the dialog', (workflow) => workflow.openFromDialog()],
  ])('%s right after a keystroke asks first', async (_what, open) => {
    const { workflow, askUnsavedChanges, type, host } = await page();
    type('x');
    await settled(() => open(workflow));

    expect(askUnsavedChanges).toHaveBeenCalledTimes(1);
    // Cancel: the edited document is still there.
    expect(host.readMarkdown()).toContain('Some words.x');
  });

  it('a save right after a keystroke writes it and leaves the document clean, also after the pause', async () => {
    const { state, workflow, saved, type } = await page();
    type('x');
    expect(await workflow.saveDocument()).toBe(true);
    expect(saved[0]).toContain('Some words.x');
    expect(state.dirty).toBe(false);

    await vi.advanceTimersByTimeAsync(1000);
    expect(state.dirty).toBe(false);
  });

  it.each([
    ['before the pause ends', 50],
    ['after the pause ended', 400],
  ])('a keystroke made while the save runs keeps the document dirty (save finishes %s)', async (_when, delay) => {
    const { state, workflow, saved, saveGate, type } = await page();
    type('x');
    const gate = deferred();
    saveGate.wait = gate.promise;
    const saving = workflow.saveDocument();
    await vi.advanceTimersByTimeAsync(10);
    type('y');
    await vi.advanceTimersByTimeAsync(delay);
    gate.resolve();
    await saving;
    await vi.advanceTimersByTimeAsync(1000);

    expect(saved[0]).toContain('Some words.x');
    expect(saved[0]).not.toContain('xy');
    expect(state.dirty).toBe(true);
  });
});

describe('undoing back to the opened or saved text', () => {
  // One edit after another, each its own step of the undo history.
  async function edit(context, chars) {
    await settled(() => context.type(chars));
    vi.advanceTimersByTime(1000);
  }
  const undoOnce = (context) => settled(() => undo(context.view().state, context.view().dispatch));
  const redoOnce = (context) => settled(() => redo(context.view().state, context.view().dispatch));

  it('makes the document clean again, and redoing makes it changed', async () => {
    const context = await page({ reportsClean: true });
    await edit(context, ' one');
    await edit(context, ' two');
    expect(context.state.dirty).toBe(true);

    await undoOnce(context);
    expect(context.state.dirty).toBe(true);
    await undoOnce(context);
    expect(context.state.dirty).toBe(false);
    await redoOnce(context);
    expect(context.state.dirty).toBe(true);
  });

  it('after a save the saved text is the clean one', async () => {
    const context = await page({ reportsClean: true });
    await edit(context, ' one');
    await settled(() => context.workflow.saveDocument());
    await edit(context, ' two');
    expect(context.state.dirty).toBe(true);

    await undoOnce(context);
    expect(context.state.dirty).toBe(false);
    await undoOnce(context);
    expect(context.state.dirty).toBe(true);
  });

  it('an edit made after undoing past the saved text leaves it out of reach', async () => {
    const context = await page({ reportsClean: true });
    await edit(context, ' one');
    await settled(() => context.workflow.saveDocument());
    await undoOnce(context);
    await edit(context, ' other');
    await edit(context, ' more');
    await undoOnce(context);

    expect(context.state.dirty).toBe(true);
  });
});
