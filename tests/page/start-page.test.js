import { describe, expect, it, vi } from 'vitest';


import { createDocumentState } from '../../page/document-state.js';
import { createStartPage } from '../../page/start-page.js';

const PAGE_MARKUP = `
  <div id="toolbar">
    <button id="btn-open">Open</button>
    <button id="btn-save">Save</button>
    <button id="btn-save-as">Save As</button>
  </div>
  <aside id="sidebar"></aside>
  <div id="editor"></div>
  <div id="toast" hidden></div>`;

function deferred() {
  let resolve;
  const promise = new Promise((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

// A start routine over stand-ins, in a document of its own so that the listeners of one
// test never see the events of another. Every call that is a step of start-up is recorded
// in `calls`, in the order it happens.
function setup({
  startupFile = null,
  startupError = null,
  readError = null,
  editorReady = Promise.resolve(),
  recovery = undefined,
} = {}) {
  const calls = [];
  const root = document.implementation.createHTMLDocument('');
  root.body.innerHTML = PAGE_MARKUP;

  const subscriptions = new Map();
  const bridge = {
    invoke: vi.fn(async (name, args) => {
      calls.push(`invoke ${name}`);
      if (name === 'file_identity') return `identity of ${args.path}`;
      if (name === 'open_file') {
        if (readError) throw readError;
        return `text of ${args.path}`;
      }
      if (startupError) throw startupError;
      return startupFile;
    }),
    listen: vi.fn((event, handler) => {
      calls.push(`listen ${event}`);
      subscriptions.set(event, handler);
      return () => {};
    }),
    setWindowTitle: vi.fn(async () => {}),
    destroyWindow: vi.fn(async () => {}),
  };

  const state = createDocumentState();
  const addStateListener = state.addStateListener;
  state.addStateListener = vi.fn((listener) => {
    calls.push('addStateListener');
    addStateListener(listener);
  });
  vi.spyOn(state, 'setDirty');

  const initEditor = vi.fn(async (element, onChange, text) => {
    calls.push(text ? `initEditor ${text}` : 'initEditor');
    await editorReady;
    calls.push('editor ready');
  });

  const workflow = {
    confirmDiscard: vi.fn(async () => true),
    openPath: vi.fn(async (path) => {
      calls.push(`openPath ${path}`);
    }),
    openFromDialog: vi.fn(async () => {}),
    saveDocument: vi.fn(async () => true),
    saveDocumentAs: vi.fn(async () => true),
    recordOpened: vi.fn(async (path) => {
      calls.push(`recordOpened ${path}`);
    }),
    pathMoved: vi.fn(async () => {}),
  };
  const showToast = vi.fn();

  for (const id of ['btn-open', 'btn-save', 'btn-save-as']) {
    const button = root.getElementById(id);
    const add = button.addEventListener.bind(button);
    button.addEventListener = (type, ...rest) => {
      calls.push(`${type} ${id}`);
      add(type, ...rest);
    };
  }
  const addToRoot = root.addEventListener.bind(root);
  root.addEventListener = (type, ...rest) => {
    calls.push(`${type} document`);
    addToRoot(type, ...rest);
  };

  const sidebarRerootListener = vi.fn();
  const parts = {
    initSidebar: vi.fn(() => calls.push('initSidebar')),
    sidebarRerootListener,
    initExportMenu: vi.fn(() => calls.push('initExportMenu')),
  };

  const startPage = createStartPage({ bridge, state, initEditor, workflow, showToast, root, recovery });
  const emit = (event, payload, record = { preventDefault: vi.fn() }) => subscriptions.get(event)(payload, record);
  const pressKey = (init) =>
    root.getElementById('editor').dispatchEvent(
      new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }),
    );

  return { startPage, parts, calls, root, bridge, state, initEditor, workflow, showToast, emit, pressKey };
}

describe('start-up order', () => {
  it('reads the startup file first, builds one editor with its text, wires every step in order and records the file before it listens for files handed over', async () => {
    const { startPage, parts, calls, workflow } = setup({ startupFile: 'C:\\notes\\plan.md' });
    await startPage(parts);
    calls.push('started');

    expect(calls).toEqual([
      'invoke get_startup_file',
      'invoke file_identity',
      'invoke open_file',
      'initEditor text of C:\\notes\\plan.md',
      'editor ready',
      'initSidebar',
      'addStateListener',
      'addStateListener',
      'click btn-open',
      'click btn-save',
      'click btn-save-as',
      'initExportMenu',
      'keydown document',
      'listen close-requested',
      'recordOpened C:\\notes\\plan.md',
      'listen open-path',
      'started',
    ]);
    expect(workflow.recordOpened).toHaveBeenCalledWith('C:\\notes\\plan.md', 'identity of C:\\notes\\plan.md');
    expect(workflow.openPath).not.toHaveBeenCalled();
  });

  it('waits for the first editor before wiring anything else', async () => {
    const editor = deferred();
    const { startPage, parts, calls } = setup({ editorReady: editor.promise });

    const starting = startPage(parts);
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
    expect(calls).toEqual(['invoke get_startup_file', 'initEditor']);

    editor.resolve();
    await starting;
    expect(calls).toContain('listen open-path');
  });

  it('completes only when the startup file has been recorded', async () => {
    const opened = deferred();
    const { startPage, parts, workflow } = setup({ startupFile: '/a.md' });
    workflow.recordOpened.mockReturnValue(opened.promise);

    let done = false;
    const starting = startPage(parts).then(() => {
      done = true;
    });
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
    expect(workflow.recordOpened).toHaveBeenCalledWith('/a.md', 'identity of /a.md');
    expect(done).toBe(false);

    opened.resolve();
    await starting;
    expect(done).toBe(true);
  });

  it('gives the editor the editor element and a change callback that marks the document dirty', async () => {
    const { startPage, initEditor, root, state } = setup();
    await startPage();

    const [element, onChange] = initEditor.mock.calls[0];
    expect(element).toBe(root.getElementById('editor'));
    onChange();
    expect(state.setDirty).toHaveBeenCalledWith(true);
    expect(state.dirty).toBe(true);
  });

  it('hands openPath and pathMoved to the sidebar and registers the title listener before the re-root listener', async () => {
    const { startPage, parts, state, bridge, workflow } = setup();
    await startPage(parts);

    expect(parts.initSidebar).toHaveBeenCalledWith(workflow.openPath, workflow.pathMoved);
    const [[titleListener], [rerootListener]] = state.addStateListener.mock.calls;
    expect(rerootListener).toBe(parts.sidebarRerootListener);

    titleListener({ currentPath: '/home/u/plan.md', dirty: true });
    expect(bridge.setWindowTitle).toHaveBeenCalledWith('\u25CF plan.md \u2014 veltrin');
  });

  it('without the sidebar and the export menu wires everything else and registers only the title listener', async () => {
    const { startPage, calls, state } = setup({ startupFile: '/a.md' });
    await startPage();

    expect(calls).not.toContain('initSidebar');
    expect(calls).not.toContain('initExportMenu');
    expect(state.addStateListener).toHaveBeenCalledTimes(1);
    expect(calls.slice(-3)).toEqual(['listen close-requested', 'recordOpened /a.md', 'listen open-path']);
  });

  it('notifies no state listener and sets no title on its own', async () => {
    const { startPage, parts, bridge } = setup();
    await startPage(parts);

    expect(parts.sidebarRerootListener).not.toHaveBeenCalled();
    expect(bridge.setWindowTitle).not.toHaveBeenCalled();
  });
});

describe('startup file', () => {
  it.each([
    ['a path is read, shown and recorded', '/notes/a.md', ['/notes/a.md'], 'text of /notes/a.md'],
    ['an empty answer opens nothing', '', [], ''],
    ['a null answer opens nothing', null, [], ''],
  ])('%s', async (_rule, answer, opened, shown) => {
    const { startPage, parts, workflow, initEditor, bridge } = setup({ startupFile: answer });
    await startPage(parts);
    const read = bridge.invoke.mock.calls.filter(([name]) => name === 'open_file');
    expect(read.map(([, args]) => args.path)).toEqual(opened);
    expect(workflow.recordOpened.mock.calls.map(([path]) => path)).toEqual(opened);
    expect(initEditor).toHaveBeenCalledTimes(1);
    expect(initEditor.mock.calls[0][2]).toBe(shown);
  });

  it('takes a read already under way instead of asking again', async () => {
    const { startPage, parts, bridge, initEditor, workflow } = setup({ startupFile: '/ignored.md' });
    const startupFile = Promise.resolve({ path: '/early.md', read: true, text: 'early text', seen: 'early identity' });
    await startPage({ ...parts, startupFile });

    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(initEditor.mock.calls[0][2]).toBe('early text');
    expect(workflow.recordOpened).toHaveBeenCalledWith('/early.md', 'early identity');
  });

  it('an unreadable startup file starts an empty, untitled editor and shows the read failure once everything is wired', async () => {
    const { startPage, parts, calls, workflow, showToast, initEditor } = setup({
      startupFile: '/gone.md',
      readError: 'Cannot read /gone.md: No such file or directory',
    });
    showToast.mockImplementation(() => calls.push('toast'));
    await startPage(parts);

    expect(initEditor).toHaveBeenCalledTimes(1);
    expect(initEditor.mock.calls[0][2]).toBe('');
    expect(showToast).toHaveBeenCalledWith('Cannot read /gone.md: No such file or directory');
    expect(calls.slice(-2)).toEqual(['toast', 'listen open-path']);
    expect(workflow.recordOpened).not.toHaveBeenCalled();
  });

  it('a text the editor cannot show starts an empty editor, shows the failure and records nothing', async () => {
    const { startPage, parts, workflow, showToast, initEditor, calls } = setup({ startupFile: '/bad.md' });
    initEditor.mockImplementationOnce(async () => {
      throw new Error('cannot build');
    });
    await startPage(parts);

    expect(initEditor.mock.calls.map((call) => call[2])).toEqual(['text of /bad.md', '']);
    expect(showToast).toHaveBeenCalledWith('Error: cannot build');
    expect(workflow.recordOpened).not.toHaveBeenCalled();
    expect(calls).toContain('listen open-path');
  });

  it('a failing get_startup_file ends start-up silently with everything else wired', async () => {
    const { startPage, parts, workflow, showToast, emit, pressKey, root, bridge } = setup({ startupError: 'channel closed' });
    await expect(startPage(parts)).resolves.toBeUndefined();

    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(showToast).not.toHaveBeenCalled();

    pressKey({ key: 's', ctrlKey: true });
    root.getElementById('btn-open').click();
    emit('open-path', '/second.md');
    expect(workflow.saveDocument).toHaveBeenCalledTimes(1);
    expect(workflow.openFromDialog).toHaveBeenCalledTimes(1);
    expect(workflow.openPath).toHaveBeenCalledWith('/second.md');
  });

  it('a failing first editor is shown in the toast and nothing else is wired', async () => {
    const { startPage, parts, calls, showToast } = setup({ editorReady: Promise.reject(new Error('no editor')) });
    await expect(startPage(parts)).resolves.toBeUndefined();

    expect(showToast).toHaveBeenCalledWith('Error: no editor');
    expect(calls).toEqual(['invoke get_startup_file', 'initEditor']);
  });
});

describe('wiring', () => {
  it.each([
    ['btn-open runs the Open action', 'btn-open', 'openFromDialog'],
    ['btn-save runs the Save action', 'btn-save', 'saveDocument'],
    ['btn-save-as runs the Save As action', 'btn-save-as', 'saveDocumentAs'],
  ])('%s', async (_rule, id, action) => {
    const { startPage, root, workflow } = setup();
    await startPage();

    root.getElementById(id).click();
    expect(workflow[action]).toHaveBeenCalledTimes(1);
  });

  it('shortcuts work wherever the focus is, even when an inner element stops the key', async () => {
    const { startPage, root, workflow } = setup();
    await startPage();

    const field = root.createElement('input');
    field.addEventListener('keydown', (event) => event.stopPropagation());
    root.getElementById('editor').appendChild(field);
    const event = new KeyboardEvent('keydown', { key: 'S', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true });
    field.dispatchEvent(event);

    expect(workflow.saveDocumentAs).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
  });

  it('an "open-path" event runs openPath with its payload, also an empty one, without waiting', async () => {
    const { startPage, workflow, emit } = setup();
    await startPage();
    workflow.openPath.mockReturnValue(new Promise(() => {}));

    expect(emit('open-path', '')).toBeUndefined();
    expect(workflow.openPath).toHaveBeenCalledWith('');
  });

  it.each([
    ['a clean document is left to close', false, false],
    ['a dirty document has its close prevented and asks first', true, true],
  ])('the close guard is subscribed: %s', async (_rule, dirty, guarded) => {
    const { startPage, state, workflow, bridge, emit } = setup();
    await startPage();
    state.dirty = dirty;

    const record = { preventDefault: vi.fn() };
    await emit('close-requested', null, record);

    expect(record.preventDefault).toHaveBeenCalledTimes(guarded ? 1 : 0);
    expect(workflow.confirmDiscard).toHaveBeenCalledTimes(guarded ? 1 : 0);
    expect(bridge.destroyWindow).toHaveBeenCalledTimes(guarded ? 1 : 0);
  });
});

describe('the end of the session', () => {
  it.each([
    ['a dirty document has its recovery copy written, and the shell waits for it', true],
    ['a clean document has nothing to write: the shell need not wait', false],
  ])('%s', async (_rule, dirty) => {
    const recovery = { writeNow: vi.fn(async () => {}), offer: vi.fn() };
    const { startPage, state, emit } = setup({ recovery });
    await startPage();
    state.dirty = dirty;

    const record = { preventDefault: vi.fn() };
    await emit('session-ending', null, record);

    expect(record.preventDefault).toHaveBeenCalledTimes(dirty ? 1 : 0);
    expect(recovery.writeNow).toHaveBeenCalledTimes(dirty ? 1 : 0);
  });
});
