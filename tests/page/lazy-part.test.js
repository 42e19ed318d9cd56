import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lazyInit } from '../../page/lazy-part.js';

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
