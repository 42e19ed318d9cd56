import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeContextMenu, showContextMenu } from '../../page/context-menu.js';

const menus = () => [...document.querySelectorAll('.context-menu')];
const itemButtons = (menu) => [...menu.querySelectorAll('button')];

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  // Consume any waiting document listener so it cannot leak into the next test.
  vi.runAllTimers();
  document.body.click();
  closeContextMenu();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('building the menu', () => {
  it('appends a menu at the pointer with one button per item in order', () => {
    document.body.appendChild(document.createElement('main'));
    showContextMenu(120, 45, [
      { label: 'Rename', onClick() {} },
      { label: 'Move to…', onClick() {} },
      { label: 'Delete', danger: true, onClick() {} },
    ]);

    const menu = document.body.lastElementChild;
    expect(menu.className).toBe('context-menu');
    expect([menu.style.left, menu.style.top]).toEqual(['120px', '45px']);
    expect(itemButtons(menu).map((b) => b.textContent)).toEqual(['Rename', 'Move to…', 'Delete']);
  });

  it('marks only dangerous items with the danger class', () => {
    showContextMenu(0, 0, [
      { label: 'Rename', onClick() {} },
      { label: 'Delete', danger: true, onClick() {} },
    ]);
    expect(itemButtons(menus()[0]).map((b) => b.classList.contains('danger'))).toEqual([false, true]);
  });

  it('shows labels as plain text, never as markup', () => {
    const label = '<img src=x onerror=alert(1)> & "a"';
    showContextMenu(0, 0, [{ label, onClick() {} }]);
    const [button] = itemButtons(menus()[0]);
    expect(button.textContent).toBe(label);
    expect(button.children).toHaveLength(0);
  });
});

describe('closing', () => {
  it('opening a second menu replaces the first', () => {
    showContextMenu(0, 0, [{ label: 'First', onClick() {} }]);
    const first = menus()[0];
    showContextMenu(10, 10, [{ label: 'Second', onClick() {} }]);

    expect(first.isConnected).toBe(false);
    expect(menus()).toHaveLength(1);
    expect(menus()[0].textContent).toBe('Second');
  });

  it('the next click anywhere in the page closes the menu', () => {
    showContextMenu(0, 0, [{ label: 'Rename', onClick() {} }]);
    vi.runAllTimers();
    document.body.click();
    expect(menus()).toHaveLength(0);
  });

  it('the click that opened the menu does not close it', () => {
    const opener = document.createElement('button');
    opener.addEventListener('click', () => showContextMenu(0, 0, [{ label: 'Rename', onClick() {} }]));
    document.body.appendChild(opener);

    opener.click();
    vi.runAllTimers();
    expect(menus()).toHaveLength(1);
  });

  it('closeContextMenu removes the open menu and is harmless when none is open', () => {
    showContextMenu(0, 0, [{ label: 'Rename', onClick() {} }]);
    closeContextMenu();
    expect(menus()).toHaveLength(0);
    expect(() => closeContextMenu()).not.toThrow();
  });
});

describe('choosing an item', () => {
  it('closes the menu before running the item action', () => {
    let menuOpenDuringAction;
    showContextMenu(0, 0, [
      { label: 'Rename', onClick: () => (menuOpenDuringAction = menus().length > 0) },
    ]);
    itemButtons(menus()[0])[0].click();
    expect(menuOpenDuringAction).toBe(false);
  });

  it('runs only the chosen item action, once, without waiting for it', () => {
    const rename = vi.fn(() => new Promise(() => {}));
    const remove = vi.fn();
    showContextMenu(0, 0, [
      { label: 'Rename', onClick: rename },
      { label: 'Delete', danger: true, onClick: remove },
    ]);
    vi.runAllTimers();

    itemButtons(menus()[0])[0].click();
    expect(rename).toHaveBeenCalledTimes(1);
    expect(remove).not.toHaveBeenCalled();
    expect(menus()).toHaveLength(0);
  });
});
