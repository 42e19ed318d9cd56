// The editor's menus and tooltips (the slash menu, the block handle, the selection toolbar,
// the link preview and link editor, the inline formula editor) are each a small framework
// app with its icons, and building them is a good part of building the editor. None is on
// screen until the user acts (the menu shows on "/", the handle on a pointer over a block,
// the toolbar on a selection, the link preview on a pointer over a link), so they are built
// when the page is first idle after the document is shown, or at once when the user
// reaches the editor before that: a pointer over it or moving on it, a press in it, focus,
// or a key.

import { whenIdle } from '../lazy-part.js';

// The editor's settings that hold those plugin views.
export const DEFERRED_MENUS = [
  'CREPE_MENU_SLASH_SPEC',
  'blockSpec',
  'CREPE_TOOLBAR_TOOLTIP_SPEC',
  'LINK_PREVIEW_TOOLTIP_SPEC',
  'LINK_EDIT_TOOLTIP_SPEC',
  'INLINE_LATEX_TOOLTIP_SPEC',
];

// A pointer already resting over the editor when it is built sends no "pointerover" when it
// moves, so moves count as well.
const REACHING_EVENTS = ['pointerover', 'pointermove', 'mousemove', 'pointerdown', 'focusin', 'keydown'];
const POINTER_MOVES = ['pointerover', 'pointermove', 'mousemove'];
// Moves given again already (and the moves that give them again): several deferred views may
// be built by the same event or connect while the same pointer moves.
const movedAgain = new WeakSet();

// The block handle and the link preview follow the pointer, but connect to the editor only
// on the frame after they are built, so a move between their building and that frame (the
// move that built them, or one made just after the page built them while idle) would be
// lost to them: once they are connected, the last such move is given again as a move on
// the same element (the handle then shows where the pointer is, as it would have).
function afterNextFrame(task, win = globalThis) {
  win.requestAnimationFrame(() => win.setTimeout(task, 0));
}

function movePointerAgain(event, win = globalThis) {
  const { target, clientX, clientY, screenX, screenY } = event;
  if (!target.isConnected) return;
  const position = { bubbles: true, cancelable: true, clientX, clientY, screenX, screenY };
  for (const again of [
    new win.PointerEvent('pointermove', { ...position, pointerType: 'mouse', isPrimary: true }),
    new win.MouseEvent('mousemove', position),
  ]) {
    movedAgain.add(again);
    target.dispatchEvent(again);
  }
}

// Wraps a plugin view factory (`(editorView) => { update?, destroy? }`) so that the view is
// built on the first idle moment or the first sign of the user, whichever comes first.
// Updates before that are dropped: the view reads the editor's state when it is built.
export function deferPluginView(createView, { idle = whenIdle, moveAgain = movePointerAgain, afterConnect = afterNextFrame } = {}) {
  return (editorView) => {
    let view = null;
    let destroyed = false;
    // The last pointer move on the editor from its building until the view has connected.
    let lastMove = null;
    const noteMove = (event) => {
      if (!movedAgain.has(event)) lastMove = event;
    };
    const reach = (event) => {
      if (POINTER_MOVES.includes(event.type)) noteMove(event);
      build();
    };
    const stopWatching = () => {
      for (const type of REACHING_EVENTS) editorView.dom.removeEventListener(type, reach, true);
    };
    function connected() {
      for (const type of POINTER_MOVES) editorView.dom.removeEventListener(type, noteMove, true);
      const move = lastMove;
      lastMove = null;
      if (destroyed || !move || movedAgain.has(move)) return;
      movedAgain.add(move);
      moveAgain(move);
    }
    // Builds the view unless it is built or gone; answers whether it did.
    function build() {
      if (view || destroyed) return false;
      stopWatching();
      view = createView(editorView);
      for (const type of POINTER_MOVES) editorView.dom.addEventListener(type, noteMove, true);
      afterConnect(connected);
      return true;
    }
    for (const type of REACHING_EVENTS) editorView.dom.addEventListener(type, reach, true);
    idle(build);
    return {
      update(updated, previous) {
        if (!view && updated.hasFocus()) build();
        view?.update?.(updated, previous);
      },
      destroy() {
        destroyed = true;
        stopWatching();
        for (const type of POINTER_MOVES) editorView.dom.removeEventListener(type, noteMove, true);
        view?.destroy?.();
      },
    };
  };
}

// Defers the menus of `crepe` (not created yet); a menu whose feature is off is left alone.
export function deferMenus(crepe, { idle } = {}) {
  crepe.editor.config((ctx) => {
    for (const name of DEFERRED_MENUS) {
      if (!ctx.isInjected(name)) continue;
      const spec = ctx.get(name);
      if (typeof spec?.view !== 'function') continue;
      ctx.set(name, { ...spec, view: deferPluginView(spec.view, { idle }) });
    }
  });
  return crepe;
}
