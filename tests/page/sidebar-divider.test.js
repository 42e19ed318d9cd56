import { describe, expect, it } from 'vitest';
import { MIN_SIDEBAR_WIDTH, clampedWidth, initSidebarDivider } from '../../page/sidebar-divider.js';

describe('the sidebar divider', () => {
  it.each([
    ['a width inside the bounds is taken', 300, 1000, 300],
    ['the sidebar keeps a narrow strip', 20, 1000, MIN_SIDEBAR_WIDTH],
    ['the editor keeps most of the row', 950, 1000, 700],
    ['a tiny row still leaves the strip', 500, 100, MIN_SIDEBAR_WIDTH],
  ])('%s', (_rule, width, row, expected) => {
    expect(clampedWidth(width, row)).toBe(expected);
  });

  it('sits between sidebar and editor and drags the sidebar\'s width while the pointer is held', () => {
    const root = document.implementation.createHTMLDocument('');
    root.body.innerHTML = '<div id="main"><aside id="sidebar"></aside><div id="editor"></div></div>';
    const sidebar = root.getElementById('sidebar');
    sidebar.getBoundingClientRect = () => ({ width: 220 });
    root.getElementById('main').getBoundingClientRect = () => ({ width: 1000 });
    const divider = initSidebarDivider(root);
    const pointer = (type, clientX, button = 0) => divider.dispatchEvent(new PointerEvent(type, { clientX, button, bubbles: true, cancelable: true }));

    expect([...root.getElementById('main').children].map((element) => element.id)).toEqual(['sidebar', 'sidebar-divider', 'editor']);
    pointer('pointerdown', 220);
    pointer('pointermove', 300);
    expect(sidebar.style.width).toBe('300px');
    // A release further on than the last move (its motion merged into it) still counts.
    pointer('pointerup', 340);
    expect(sidebar.style.width).toBe('340px');
    pointer('pointermove', 500);
    expect(sidebar.style.width).toBe('340px');
  });
});
