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
// moves, so moves count as well; the view is built before the editor handles the event,
// which then reaches it (the block handle shows on that very move).
// A pointer already resting over the editor when it is built sends no "pointerover" when it
// moves, so moves count as well.
const REACHING_EVENTS = ['pointerover', 'pointermove', 'mousemove', 'pointerdown', 'focusin', 'keydown'];
const POINTER_MOVES = new Set(['pointerover', 'pointermove', 'mousemove']);
// Moves given again already: several deferred views may be built by the same event.
const movedAgain = new WeakSet();

// The block handle and the link preview follow the pointer, but connect to the editor only
// on the frame after they are built, so the move that built them would be lost to them:
// once they are connected, the pointer's position is given again as a move on the same
// element (the handle then shows on that very move, as it would have).
function movePointerAgain(event, win = globalThis) {
  const { target, clientX, clientY, screenX, screenY } = event;
  win.requestAnimationFrame(() =>
    win.setTimeout(() => {
      if (!target.isConnected) return;
      const position = { bubbles: true, cancelable: true, clientX, clientY, screenX, screenY };
      target.dispatchEvent(new win.PointerEvent('pointermove', { ...position, pointerType: 'mouse', isPrimary: true }));
      target.dispatchEvent(new win.MouseEvent('mousemove', position));
    }, 0),
  );
}

// Wraps a plugin view factory (`(editorView) => { update?, destroy? }`) so that the view is
// built on the first idle moment or the first sign of the user, whichever comes first.
// Updates before that are dropped: the view reads the editor's state when it is built.
export function deferPluginView(createView, { idle = whenIdle, moveAgain = movePointerAgain } = {}) {
  return (editorView) => {
    let view = null;
    let destroyed = false;
    const reach = (event) => {
      if (!build()) return;
      if (POINTER_MOVES.has(event.type) && !movedAgain.has(event)) {
        movedAgain.add(event);
        moveAgain(event);
      }
    };
    const stopWatching = () => {
      for (const type of REACHING_EVENTS) editorView.dom.removeEventListener(type, reach, true);
    };
    // Builds the view unless it is built or gone; answers whether it did.
    function build() {
      if (view || destroyed) return false;
      stopWatching();
      view = createView(editorView);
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
