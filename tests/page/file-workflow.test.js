import { describe, expect, it, vi } from 'vitest';


import { createDocumentState } from '../../page/document-state.js';
import {
  MARKDOWN_FILTERS,
  createCloseGuard,
  createFileWorkflow,
  createShortcutHandler,
  errorText,
} from '../../page/file-workflow.js';

const OLD = '/notes/old.md';
const NEW = '/notes/new.md';

function deferred() {
  let resolve;
  const promise = new Promise((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

// A workflow over stand-ins. `files` maps paths to their text (a missing path fails to
// read with the native error text); `saveError` makes every save fail with that value.
function setup({
  currentPath = null,
  dirty = false,
  choice = 'cancel',
  openAnswer = NEW,
  saveAnswer = NEW,
  files = { [NEW]: '# new' },
  saveError = null,
  loadError = null,
  markdown = '# edited',
} = {}) {
  const calls = [];
  const state = createDocumentState();
  state.currentPath = currentPath;
  state.dirty = dirty;
  const notified = vi.fn();
  state.addStateListener(notified);

  const editor = {
    text: markdown,
    loadMarkdown: vi.fn(async (text) => {
      calls.push(['loadMarkdown', text]);
      if (loadError) throw loadError;
      editor.text = text;
    }),
    readMarkdown: vi.fn(() => editor.text),
    settleChanges: vi.fn(() => false),
    documentRevision: vi.fn(() => editor.text),
    changedSince: vi.fn((revision) => revision !== editor.text),
  };

  const bridge = {
    invoke: vi.fn(async (name, args) => {
      calls.push([name, args]);
      if (name === 'open_file') {
        if (!(args.path in files)) throw `Cannot read ${args.path}: The system cannot find the file specified. (os error 2)`;
        return files[args.path];
      }
      if (name === 'save_file') {
        if (saveError) throw saveError;
        return null;
      }
      throw `unknown command ${name}`;
    }),
    openDialog: vi.fn(async (options) => {
      calls.push(['openDialog', options]);
      return openAnswer;
    }),
    saveDialog: vi.fn(async (options) => {
      calls.push(['saveDialog', options]);
      return saveAnswer;
    }),
  };

  const askUnsavedChanges = vi.fn(async () => {
    calls.push(['askUnsavedChanges']);
    return choice;
  });
  const showToast = vi.fn();

  const workflow = createFileWorkflow({ bridge, state, editor, askUnsavedChanges, showToast });
  const commands = () => calls.filter(([name]) => name === 'open_file' || name === 'save_file');
  return { workflow, state, editor, bridge, askUnsavedChanges, showToast, notified, calls, commands };
}

describe('errorText', () => {
  it.each([
    ['a native error string is shown unchanged', 'Cannot save C:\\a.md: Access is denied. (os error 5)', 'Cannot save C:\\a.md: Access is denied. (os error 5)'],
    ['an Error is shown in its text form', new Error('editor broke'), 'Error: editor broke'],
    ['any other value is shown in its text form', { toString: () => 'odd failure' }, 'odd failure'],
  ])('%s', (_rule, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});

describe('confirmDiscard', () => {
  it('proceeds at once for a clean document without asking', async () => {
    const { workflow, askUnsavedChanges } = setup({ dirty: false });
    await expect(workflow.confirmDiscard()).resolves.toBe(true);
    expect(askUnsavedChanges).not.toHaveBeenCalled();
  });

  it.each([
    ['Cancel does not proceed', { choice: 'cancel' }, false],
    ['Discard proceeds', { choice: 'discard' }, true],
    ['Save proceeds when the save succeeds', { choice: 'save', currentPath: OLD }, true],
    ['Save does not proceed when the save fails', { choice: 'save', currentPath: OLD, saveError: 'Cannot save' }, false],
    ['Save does not proceed when its dialog is cancelled', { choice: 'save', saveAnswer: null }, false],
  ])('for a dirty document, %s', async (_rule, options, expected) => {
    const { workflow, askUnsavedChanges } = setup({ dirty: true, ...options });
    await expect(workflow.confirmDiscard()).resolves.toBe(expected);
    expect(askUnsavedChanges).toHaveBeenCalledTimes(1);
  });
});

describe('openPath', () => {
  it('reads the file, loads its text into the editor and records the path as clean', async () => {
    const { workflow, state, editor, calls, notified } = setup({ currentPath: OLD });
    await workflow.openPath(NEW);

    expect(calls).toEqual([
      ['open_file', { path: NEW }],
      ['loadMarkdown', '# new'],
    ]);
    expect(editor.text).toBe('# new');
    expect(state).toMatchObject({ currentPath: NEW, dirty: false });
    expect(notified).toHaveBeenCalledTimes(1);
  });

  it('Cancel in the question leaves everything as it was and shows nothing', async () => {
    const { workflow, state, editor, commands, showToast, notified } = setup({ currentPath: OLD, dirty: true, choice: 'cancel' });
    await workflow.openPath(NEW);

    expect(commands()).toEqual([]);
    expect(editor.loadMarkdown).not.toHaveBeenCalled();
    expect(state).toMatchObject({ currentPath: OLD, dirty: true });
    expect(showToast).not.toHaveBeenCalled();
    expect(notified).not.toHaveBeenCalled();
  });

  it.each([
    ['the save fails', { currentPath: OLD, saveError: 'Cannot save /notes/old.md: Access is denied. (os error 5)' }, ['Cannot save /notes/old.md: Access is denied. (os error 5)']],
    ['the save dialog of an untitled document is cancelled', { currentPath: null, saveAnswer: null }, []],
  ])('Save chosen in the question abandons the open when %s', async (_rule, options, toasts) => {
    const { workflow, state, editor, commands, showToast } = setup({ dirty: true, choice: 'save', ...options });
    await workflow.openPath(NEW);

    expect(commands().filter(([name]) => name === 'open_file')).toEqual([]);
    expect(editor.loadMarkdown).not.toHaveBeenCalled();
    expect(state).toMatchObject({ currentPath: options.currentPath, dirty: true });
    expect(showToast.mock.calls.map(([text]) => text)).toEqual(toasts);
  });

  it('Save chosen in the question saves the old document first and then opens the new one', async () => {
    const { workflow, state, commands } = setup({ currentPath: OLD, dirty: true, choice: 'save' });
    await workflow.openPath(NEW);

    expect(commands()).toEqual([
      ['save_file', { path: OLD, content: '# edited' }],
      ['open_file', { path: NEW }],
    ]);
    expect(state).toMatchObject({ currentPath: NEW, dirty: false });
  });

  it('Discard and then a failed read keeps the old document, still dirty, with the native error text in the toast', async () => {
    const { workflow, state, editor, showToast, notified } = setup({ currentPath: OLD, dirty: true, choice: 'discard', files: {} });
    await workflow.openPath(NEW);

    expect(editor.loadMarkdown).not.toHaveBeenCalled();
    expect(editor.text).toBe('# edited');
    expect(state).toMatchObject({ currentPath: OLD, dirty: true });
    expect(showToast).toHaveBeenCalledWith(
      'Cannot read /notes/new.md: The system cannot find the file specified. (os error 2)',
    );
    expect(notified).not.toHaveBeenCalled();
  });

  it('an editor that cannot be built shows the failure in its text form and records nothing', async () => {
    const { workflow, state, showToast } = setup({ currentPath: OLD, loadError: new Error('create failed') });
    await workflow.openPath(NEW);

    expect(showToast).toHaveBeenCalledWith('Error: create failed');
    expect(state).toMatchObject({ currentPath: OLD, dirty: false });
  });

  it('an empty path is sent unchanged and its read failure is shown', async () => {
    const { workflow, commands, showToast, state } = setup({ currentPath: OLD });
    await workflow.openPath('');

    expect(commands()).toEqual([['open_file', { path: '' }]]);
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(state.currentPath).toBe(OLD);
  });
});

describe('newDocument', () => {
  it.each([
    ['a clean document is replaced without a question', { currentPath: OLD }, []],
    ['a dirty one after Discard', { currentPath: OLD, dirty: true, choice: 'discard' }, [['askUnsavedChanges']]],
    ['a dirty one after Save, which writes it first', { currentPath: OLD, dirty: true, choice: 'save' }, [['askUnsavedChanges'], ['save_file', { path: OLD, content: '# edited' }]]],
  ])('%s by an empty untitled one', async (_rule, options, before) => {
    const { workflow, state, editor, calls, notified } = setup(options);
    await workflow.newDocument();

    expect(calls).toEqual([...before, ['loadMarkdown', '']]);
    expect(editor.loadMarkdown).toHaveBeenLastCalledWith('', null);
    expect(state).toMatchObject({ currentPath: null, dirty: false });
    expect(notified).toHaveBeenCalled();
  });

  it('Cancel in the question keeps the document', async () => {
    const { workflow, state, editor } = setup({ currentPath: OLD, dirty: true, choice: 'cancel' });
    await workflow.newDocument();

    expect(editor.loadMarkdown).not.toHaveBeenCalled();
    expect(state).toMatchObject({ currentPath: OLD, dirty: true });
  });
});

describe('openFromDialog', () => {
  it('shows the open dialog with the Markdown filter for one file, before any question', async () => {
    const { workflow, calls, state } = setup({ currentPath: OLD, dirty: true, choice: 'discard' });
    await workflow.openFromDialog();

    expect(calls.slice(0, 3)).toEqual([
      ['openDialog', { title: 'Open', filters: MARKDOWN_FILTERS, directory: false }],
      ['askUnsavedChanges'],
      ['open_file', { path: NEW }],
    ]);
    expect(MARKDOWN_FILTERS).toEqual([{ name: 'Markdown', extensions: ['md', 'markdown'] }]);
    expect(state.currentPath).toBe(NEW);
  });

  it('a cancelled open dialog asks nothing, sends nothing and shows nothing', async () => {
    const { workflow, askUnsavedChanges, commands, showToast, state } = setup({ currentPath: OLD, dirty: true, openAnswer: null });
    await workflow.openFromDialog();

    expect(askUnsavedChanges).not.toHaveBeenCalled();
    expect(commands()).toEqual([]);
    expect(showToast).not.toHaveBeenCalled();
    expect(state).toMatchObject({ currentPath: OLD, dirty: true });
  });
});

describe('saveDocument', () => {
  it('with a known path writes the editor text without a dialog, even when the document is clean', async () => {
    const { workflow, bridge, commands, state, notified } = setup({ currentPath: OLD, dirty: false });

    await expect(workflow.saveDocument()).resolves.toBe(true);
    expect(bridge.saveDialog).not.toHaveBeenCalled();
    expect(commands()).toEqual([['save_file', { path: OLD, content: '# edited' }]]);
    expect(state).toMatchObject({ currentPath: OLD, dirty: false });
    expect(notified).toHaveBeenCalledTimes(1);
  });

  it('for an untitled document asks the save dialog with the filter and no default path, then records the chosen path', async () => {
    const { workflow, calls, state } = setup({ dirty: true });

    await expect(workflow.saveDocument()).resolves.toBe(true);
    expect(calls).toEqual([
      ['saveDialog', { title: 'Save As', filters: MARKDOWN_FILTERS }],
      ['save_file', { path: NEW, content: '# edited' }],
    ]);
    expect(state).toMatchObject({ currentPath: NEW, dirty: false });
  });

  it('reads the editor text when sending, not before the dialog is answered', async () => {
    const { workflow, bridge, editor, commands } = setup({ dirty: true });
    const dialog = deferred();
    bridge.saveDialog.mockReturnValueOnce(dialog.promise);

    const saving = workflow.saveDocument();
    editor.text = '# typed while the dialog was open';
    dialog.resolve(NEW);
    await saving;

    expect(commands()).toEqual([['save_file', { path: NEW, content: '# typed while the dialog was open' }]]);
  });

  it('a cancelled save dialog answers false silently and sends nothing', async () => {
    const { workflow, commands, showToast, state } = setup({ dirty: true, saveAnswer: null });

    await expect(workflow.saveDocument()).resolves.toBe(false);
    expect(commands()).toEqual([]);
    expect(showToast).not.toHaveBeenCalled();
    expect(state).toMatchObject({ currentPath: null, dirty: true });
  });

  it('a failed save shows the native error text unchanged and leaves the document dirty', async () => {
    const error = 'Cannot save /notes/old.md: Access is denied. (os error 5)';
    const { workflow, showToast, state, notified } = setup({ currentPath: OLD, dirty: true, saveError: error });

    await expect(workflow.saveDocument()).resolves.toBe(false);
    expect(showToast).toHaveBeenCalledWith(error);
    expect(state).toMatchObject({ currentPath: OLD, dirty: true });
    expect(notified).not.toHaveBeenCalled();
  });
});

describe('saveDocumentAs', () => {
  it.each([
    ['a titled document starts the dialog at its current path', OLD, { title: 'Save As', filters: MARKDOWN_FILTERS, defaultPath: OLD }],
    ['an untitled document gets no default path', null, { title: 'Save As', filters: MARKDOWN_FILTERS }],
  ])('%s', async (_rule, currentPath, dialogOptions) => {
    const { workflow, bridge } = setup({ currentPath });
    await workflow.saveDocumentAs();
    expect(bridge.saveDialog).toHaveBeenCalledWith(dialogOptions);
  });

  it('writes to the chosen path, which later saves then use without a dialog', async () => {
    const { workflow, bridge, commands, state } = setup({ currentPath: OLD, dirty: true });

    await expect(workflow.saveDocumentAs()).resolves.toBe(true);
    expect(state).toMatchObject({ currentPath: NEW, dirty: false });

    await workflow.saveDocument();
    expect(bridge.saveDialog).toHaveBeenCalledTimes(1);
    expect(commands()).toEqual([
      ['save_file', { path: NEW, content: '# edited' }],
      ['save_file', { path: NEW, content: '# edited' }],
    ]);
  });

  it('a failed save keeps the old path and the dirty flag and shows the error', async () => {
    const { workflow, showToast, state } = setup({ currentPath: OLD, dirty: true, saveError: 'Cannot save /notes/new.md: disk full' });

    await expect(workflow.saveDocumentAs()).resolves.toBe(false);
    expect(state).toMatchObject({ currentPath: OLD, dirty: true });
    expect(showToast).toHaveBeenCalledWith('Cannot save /notes/new.md: disk full');
  });

  it('a cancelled dialog answers false silently and sends nothing', async () => {
    const { workflow, commands, showToast, state } = setup({ currentPath: OLD, saveAnswer: null });

    await expect(workflow.saveDocumentAs()).resolves.toBe(false);
    expect(commands()).toEqual([]);
    expect(showToast).not.toHaveBeenCalled();
    expect(state.currentPath).toBe(OLD);
  });
});

describe('keyboard shortcuts', () => {
  function press(init) {
    const actions = {
      saveDocument: vi.fn(),
      saveDocumentAs: vi.fn(),
      openFromDialog: vi.fn(),
      newDocument: vi.fn(),
    };
    const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
    createShortcutHandler(actions)(event);
    const ran = Object.keys(actions).filter((name) => actions[name].mock.calls.length > 0);
    return { ran, prevented: event.defaultPrevented };
  }

  it.each([
    ['Ctrl+S saves', { key: 's', ctrlKey: true }, ['saveDocument'], true],
    ['Cmd+S saves like Ctrl+S', { key: 's', metaKey: true }, ['saveDocument'], true],
    ['Ctrl with an upper-case S saves', { key: 'S', ctrlKey: true }, ['saveDocument'], true],
    ['Ctrl+Shift+S saves under another name', { key: 'S', ctrlKey: true, shiftKey: true }, ['saveDocumentAs'], true],
    ['Cmd+Shift+S saves under another name', { key: 's', metaKey: true, shiftKey: true }, ['saveDocumentAs'], true],
    ['Ctrl+Alt+S saves because Alt is not looked at', { key: 's', ctrlKey: true, altKey: true }, ['saveDocument'], true],
    ['Ctrl+O opens', { key: 'o', ctrlKey: true }, ['openFromDialog'], true],
    ['Ctrl+Shift+O opens as well', { key: 'O', ctrlKey: true, shiftKey: true }, ['openFromDialog'], true],
    ['Ctrl+N starts a new document', { key: 'n', ctrlKey: true }, ['newDocument'], true],
    ['S without Ctrl or Cmd is left alone', { key: 's' }, [], false],
    ['Alt+S alone is left alone', { key: 's', altKey: true }, [], false],
    ['Ctrl+X is left alone', { key: 'x', ctrlKey: true }, [], false],
  ])('%s', (_rule, init, ran, prevented) => {
    expect(press(init)).toEqual({ ran, prevented });
  });

  it('starts the action without waiting for it', () => {
    const pending = new Promise(() => {});
    const saveDocument = vi.fn(() => pending);
    const handler = createShortcutHandler({ saveDocument, saveDocumentAs: vi.fn(), openFromDialog: vi.fn() });
    expect(handler(new KeyboardEvent('keydown', { key: 's', ctrlKey: true }))).toBeUndefined();
    expect(saveDocument).toHaveBeenCalledTimes(1);
  });
});

describe('close guard', () => {
  function closeRequest() {
    return { preventDefault: vi.fn() };
  }

  it('leaves a clean window to close as usual', () => {
    const confirmDiscard = vi.fn();
    const destroyWindow = vi.fn();
    const guard = createCloseGuard({ state: { dirty: false }, confirmDiscard, destroyWindow });
    const event = closeRequest();

    expect(guard(null, event)).toBeUndefined();
    expect(event.preventDefault).not.toHaveBeenCalled();
    expect(confirmDiscard).not.toHaveBeenCalled();
    expect(destroyWindow).not.toHaveBeenCalled();
  });

  it('prevents the close of a dirty window at once and destroys it only after the answer', async () => {
    const answer = deferred();
    const destroyWindow = vi.fn(async () => {});
    const guard = createCloseGuard({ state: { dirty: true }, confirmDiscard: () => answer.promise, destroyWindow });
    const event = closeRequest();

    const guarding = guard(null, event);
    expect(event.preventDefault).toHaveBeenCalledTimes(1);
    await Promise.resolve();
    expect(destroyWindow).not.toHaveBeenCalled();

    answer.resolve(true);
    await guarding;
    expect(destroyWindow).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Discard destroys the window', { choice: 'discard', currentPath: OLD }, true],
    ['a successful Save destroys the window after writing', { choice: 'save', currentPath: OLD }, true],
    ['Cancel keeps the window', { choice: 'cancel', currentPath: OLD }, false],
    ['a failed Save keeps the window', { choice: 'save', currentPath: OLD, saveError: 'Cannot save' }, false],
    ['a cancelled Save dialog keeps the window', { choice: 'save', currentPath: null, saveAnswer: null }, false],
  ])('with unsaved changes, %s', async (_rule, options, destroyed) => {
    const { workflow, state, calls } = setup({ dirty: true, ...options });
    const destroyWindow = vi.fn(async () => {
      calls.push(['destroyWindow']);
    });
    const guard = createCloseGuard({ state, confirmDiscard: workflow.confirmDiscard, destroyWindow });

    await guard(null, closeRequest());

    expect(destroyWindow).toHaveBeenCalledTimes(destroyed ? 1 : 0);
    if (destroyed && options.choice === 'save') {
      expect(calls.map(([name]) => name).slice(-2)).toEqual(['save_file', 'destroyWindow']);
    }
    if (!destroyed) expect(state.dirty).toBe(true);
  });
});
