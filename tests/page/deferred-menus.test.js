import { describe, expect, it, vi } from 'vitest';
import { deferPluginView } from '../../page/editor/deferred-menus.js';
import { createCrepeEditor } from '../../page/editor-host.js';

// An editor view stand-in: a DOM element and a focus flag.
function editorViewStub() {
  const dom = document.createElement('div');
  document.body.append(dom);
  return { dom, focused: false, hasFocus() { return this.focused; } };
}

function deferred({ moveAgain = () => {} } = {}) {
  const built = [];
  const createView = vi.fn((editorView) => {
    const view = { update: vi.fn(), destroy: vi.fn() };
    built.push(view);
    return view;
  });
  let idleTask = null;
  const connecting = [];
  const wrapped = deferPluginView(createView, { idle: (task) => (idleTask = task), moveAgain, afterConnect: (task) => connecting.push(task) });
  // Runs what waits for the built view to connect (the next frame in the page).
  const connect = () => connecting.splice(0).forEach((task) => task());
  return { createView, built, wrapped, runIdle: () => idleTask(), connect };
}

describe('deferPluginView', () => {
  it('builds the view when the page is idle, once, and forwards updates from then on', () => {
    const { createView, built, wrapped, runIdle } = deferred();
    const editorView = editorViewStub();
    const view = wrapped(editorView);
    view.update(editorView, 'state 0');
    expect(createView).not.toHaveBeenCalled();
    runIdle();
    runIdle();
    expect(createView).toHaveBeenCalledTimes(1);
    expect(createView).toHaveBeenCalledWith(editorView);
    view.update(editorView, 'state 1');
    expect(built[0].update).toHaveBeenCalledWith(editorView, 'state 1');
    view.destroy();
    expect(built[0].destroy).toHaveBeenCalled();
  });

  it.each(['pointerover', 'pointermove', 'mousemove', 'pointerdown', 'focusin', 'keydown'])('a %s in the editor builds it before idle', (type) => {
    const { createView, wrapped, runIdle } = deferred();
    const editorView = editorViewStub();
    wrapped(editorView);
    editorView.dom.dispatchEvent(new Event(type, { bubbles: true }));
    expect(createView).toHaveBeenCalledTimes(1);
    runIdle();
    expect(createView).toHaveBeenCalledTimes(1);
  });

  it('a pointer move that builds the views is given again once, a key is not', () => {
    const moveAgain = vi.fn();
    const editorView = editorViewStub();
    const first = deferred({ moveAgain });
    const second = deferred({ moveAgain });
    first.wrapped(editorView);
    second.wrapped(editorView);
    const move = new Event('pointermove', { bubbles: true });
    editorView.dom.dispatchEvent(move);
    expect(first.createView).toHaveBeenCalledTimes(1);
    expect(second.createView).toHaveBeenCalledTimes(1);
    first.connect();
    second.connect();
    expect(moveAgain.mock.calls).toEqual([[move]]);

    const third = deferred({ moveAgain });
    third.wrapped(editorView);
    editorView.dom.dispatchEvent(new Event('keydown', { bubbles: true }));
    third.connect();
    expect(third.createView).toHaveBeenCalledTimes(1);
    expect(moveAgain).toHaveBeenCalledTimes(1);
  });

  it('the last pointer move made while a view built when idle connects is given again once it has connected', () => {
    const moveAgain = vi.fn();
    const editorView = editorViewStub();
    const menu = deferred({ moveAgain });
    menu.wrapped(editorView);
    menu.runIdle();
    const early = new Event('pointermove', { bubbles: true });
    const last = new Event('mousemove', { bubbles: true });
    editorView.dom.dispatchEvent(early);
    editorView.dom.dispatchEvent(last);
    expect(moveAgain).not.toHaveBeenCalled();
    menu.connect();
    expect(moveAgain.mock.calls).toEqual([[last]]);
    // Once connected, the view follows the pointer itself.
    editorView.dom.dispatchEvent(new Event('pointermove', { bubbles: true }));
    expect(moveAgain).toHaveBeenCalledTimes(1);

    // Without a move while connecting, or with the view destroyed by then, nothing is given again.
    const quiet = deferred({ moveAgain });
    quiet.wrapped(editorView);
    quiet.runIdle();
    quiet.connect();
    const gone = deferred({ moveAgain });
    const view = gone.wrapped(editorView);
    gone.runIdle();
    editorView.dom.dispatchEvent(new Event('pointermove', { bubbles: true }));
    view.destroy();
    gone.connect();
    expect(moveAgain).toHaveBeenCalledTimes(1);
  });

  it('an update while the editor has focus builds it and reaches it', () => {
    const { built, wrapped } = deferred();
    const editorView = editorViewStub();
    const view = wrapped(editorView);
    editorView.focused = true;
    view.update(editorView, 'state 1');
    expect(built).toHaveLength(1);
    expect(built[0].update).toHaveBeenCalledWith(editorView, 'state 1');
  });

  it('a view destroyed before it was built is never built', () => {
    const { createView, wrapped, runIdle } = deferred();
    const editorView = editorViewStub();
    wrapped(editorView).destroy();
    editorView.dom.dispatchEvent(new Event('pointerover'));
    runIdle();
    expect(createView).not.toHaveBeenCalled();
  });
});

describe('the editor', () => {
  it('builds no menu or tooltip until the page is idle', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    const idleTasks = [];
    const editor = createCrepeEditor({ root, defaultValue: '# Title\n\nSome text.\n', idle: (task) => idleTasks.push(task) });
    await editor.create();
    const menus = () =>
      document.querySelectorAll('.milkdown-slash-menu, .milkdown-block-handle, .milkdown-toolbar, .milkdown-link-preview, .milkdown-link-edit, .milkdown-latex-inline-edit').length;
    // Built at once, the menus would be in the page within their providers' 20 ms debounce.
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(menus()).toBe(0);
    expect(idleTasks).toHaveLength(6);
    for (const task of idleTasks) task();
    await vi.waitFor(() => expect(menus()).toBe(6), { timeout: 5000 });
    await editor.destroy();
    expect(menus()).toBe(0);
  });
});
