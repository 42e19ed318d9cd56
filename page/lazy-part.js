// Parts of the page that the first screen does not need (the export menu with its HTML
// renderer, for instance) are loaded after the first document is shown: when the page is
// next idle, or at once when the user reaches for them first. The user sees the same page
// either way; only the start-up no longer parses and runs their code.
//
//   startPage({
//     initExportMenu: lazyInit(() => import('./export/export-menu.js').then((m) => m.initExportMenu), {
//       trigger: () => document.querySelector('.export-menu'),
//     }),
//   });

// Runs `task` once the page is idle after the next frame has been rendered, or after
// `timeout` ms at the latest. Waiting for the frame first keeps idle work (the menus, the
// export menu, KaTeX) out of the frame that first shows a document: a timer set while the
// editor is built could otherwise fire before that frame is painted and hold it back. A
// page that renders no frames (a hidden window) still gets its idle work after FRAME_WAIT.
const FRAME_WAIT = 500;
export function whenIdle(task, { timeout = 2000, win = globalThis } = {}) {
  const idle = () => {
    if (typeof win.requestIdleCallback === 'function') {
      win.requestIdleCallback(() => task(), { timeout });
    } else {
      win.setTimeout(() => task(), 50);
    }
  };
  if (typeof win.requestAnimationFrame !== 'function') {
    idle();
    return;
  }
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    idle();
  };
  win.requestAnimationFrame(() => win.setTimeout(start, 0));
  win.setTimeout(start, FRAME_WAIT);
}

// Wraps an operation that lives in a module loaded later. `load` answers a promise of the
// operation (e.g. a dynamic import and the export taken from it). The returned function is
// called where the operation would be called (with the same arguments); it returns at once,
// and the operation runs when the module has arrived: in idle time, or as soon as the user
// presses or clicks inside `trigger()` (an element), whichever is first. Such a press or
// click that comes before the module is wired is held back and given again once it is, so
// the first click on the part does what it always does.
export function lazyInit(load, { trigger = () => null, idle = whenIdle, onError = () => {} } = {}) {
  return (...args) => {
    let started = null;
    const element = trigger();
    const start = () => {
      started ??= (async () => load())()
        .then((init) => init(...args))
        .catch(onError)
        .finally(() => element?.removeEventListener('click', early, true));
      return started;
    };
    // A click before the part is wired: stop it here and click the same target again once
    // the part's own listeners are in place.
    function early(event) {
      event.preventDefault();
      event.stopImmediatePropagation();
      const target = event.target;
      start().then(() => target.click?.());
    }
    element?.addEventListener('click', early, true);
    idle(start);
    return undefined;
  };
}
