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

// Runs `task` once the page is idle (after the next frame has been rendered), or after
// `timeout` ms at the latest.
export function whenIdle(task, { timeout = 2000, win = globalThis } = {}) {
  if (typeof win.requestIdleCallback === 'function') {
    win.requestIdleCallback(() => task(), { timeout });
  } else {
    win.setTimeout(() => task(), 50);
  }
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
