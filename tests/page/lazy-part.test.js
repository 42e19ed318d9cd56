import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lazyInit, whenIdle } from '../../page/lazy-part.js';

// A part like the export menu: its init wires a click listener on the menu's button.
function menuPart(log) {
  return (label) => {
    log.push(`init ${label}`);
    document.getElementById('btn').addEventListener('click', () => log.push('menu click'));
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

let idleTasks;
const idle = (task) => idleTasks.push(task);
const runIdle = () => idleTasks.splice(0).forEach((task) => task());

beforeEach(() => {
  idleTasks = [];
  document.body.innerHTML = '<div class="menu"><button id="btn">Export</button></div>';
});

afterEach(() => {
  document.body.innerHTML = '';
});

describe('lazyInit', () => {
  it('loads the part in idle time, once, and runs its init with the arguments given', async () => {
    const log = [];
    const load = vi.fn(async () => menuPart(log));
    const init = lazyInit(load, { trigger: () => document.querySelector('.menu'), idle });

    expect(init('menu')).toBeUndefined();
    expect(load).not.toHaveBeenCalled();
    runIdle();
    await flush();
    expect(load).toHaveBeenCalledTimes(1);
    expect(log).toEqual(['init menu']);

    document.getElementById('btn').click();
    expect(log).toEqual(['init menu', 'menu click']);
  });

  it('a click before the part is wired loads it at once and reaches the part exactly once', async () => {
    const log = [];
    let release;
    const load = vi.fn(() => new Promise((resolve) => (release = () => resolve(menuPart(log)))));
    const outside = vi.fn();
    document.body.addEventListener('click', outside);
    const init = lazyInit(load, { trigger: () => document.querySelector('.menu'), idle });
    init('menu');

    document.getElementById('btn').click();
    expect(load).toHaveBeenCalledTimes(1);
    expect(outside).not.toHaveBeenCalled(); // held back, not half-handled
    runIdle(); // the idle load joins the one already running
    release();
    await flush();
    expect(load).toHaveBeenCalledTimes(1);
    expect(log).toEqual(['init menu', 'menu click']);
    expect(outside).toHaveBeenCalledTimes(1);

    document.getElementById('btn').click();
    expect(log).toEqual(['init menu', 'menu click', 'menu click']);
  });

  it('a part that fails to load is reported and no longer holds clicks back', async () => {
    const onError = vi.fn();
    const init = lazyInit(() => Promise.reject(new Error('missing chunk')), {
      trigger: () => document.querySelector('.menu'),
      idle,
      onError,
    });
    init();
    runIdle();
    await flush();
    expect(onError).toHaveBeenCalledWith(new Error('missing chunk'));

    const seen = vi.fn();
    document.body.addEventListener('click', seen);
    document.getElementById('btn').click();
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('whenIdle', () => {
  // A window whose frames, timers and idle callbacks the test runs by hand.
  function handWindow({ idleCallbacks = true } = {}) {
    const queues = { frame: [], timer: [], idle: [] };
    const win = {
      requestAnimationFrame: (run) => queues.frame.push(run),
      setTimeout: (run, ms) => queues.timer.push({ run, ms }),
      ...(idleCallbacks ? { requestIdleCallback: (run) => queues.idle.push(run) } : {}),
    };
    const run = (name) => queues[name].splice(0).forEach((entry) => (entry.run ?? entry)());
    const runTimers = (atMost) => {
      const due = queues.timer.filter((entry) => entry.ms <= atMost);
      queues.timer = queues.timer.filter((entry) => entry.ms > atMost);
      due.forEach((entry) => entry.run());
    };
    return { win, queues, run, runTimers };
  }

  it('runs the task in idle time after the next frame has been rendered, not before', () => {
    for (const idleCallbacks of [true, false]) {
      const page = handWindow({ idleCallbacks });
      const task = vi.fn();
      whenIdle(task, { win: page.win });
      page.runTimers(50); // a short timer set with the task does not run it before the frame
      if (idleCallbacks) page.run('idle');
      expect(task).not.toHaveBeenCalled();
      page.run('frame');
      page.runTimers(0);
      if (idleCallbacks) page.run('idle');
      else page.runTimers(50);
      expect(task).toHaveBeenCalledTimes(1);
      // The timer kept for a page without frames does not run it again.
      page.runTimers(Infinity);
      page.run('idle');
      expect(task).toHaveBeenCalledTimes(1);
    }
  });

  it('still runs the task when no frame comes (a hidden window)', () => {
    const page = handWindow();
    const task = vi.fn();
    whenIdle(task, { win: page.win });
    page.runTimers(Infinity);
    page.run('idle');
    expect(task).toHaveBeenCalledTimes(1);
    page.run('frame');
    page.runTimers(Infinity);
    page.run('idle');
    expect(task).toHaveBeenCalledTimes(1);
  });
});
