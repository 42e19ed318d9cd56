import { describe, expect, it, vi } from 'vitest';
import { followLink, isFollowClick } from '../../page/editor/link-actions.js';

describe('following a link', () => {
  // A view whose editor root holds a listener that takes heading links, as the lazy
  // document's does.
  function viewWithHeadings(ids) {
    const root = document.createElement('div');
    root.className = 'milkdown';
    const dom = document.createElement('div');
    root.append(dom);
    document.body.append(root);
    const followed = [];
    root.addEventListener('click', (event) => {
      const id = event.target.getAttribute('href').slice(1);
      followed.push(id);
      if (ids.includes(id)) event.preventDefault();
    });
    return { view: { dom }, followed };
  }

  it.each([
    ['a web address goes to the window', 'https://example.com/a', ['https://example.com/a']],
    ['a mail address too', 'mailto:me@example.com', ['mailto:me@example.com']],
    ['a script address does not', ' JavaScript:alert(1)', []],
  ])('%s', (_rule, href, assigned) => {
    const win = { location: { assign: vi.fn() } };
    followLink(viewWithHeadings([]).view, href, win);
    expect(win.location.assign.mock.calls.map(([address]) => address)).toEqual(assigned);
  });

  it('a heading link is followed as the link preview follows one, and leaves nothing behind', () => {
    const win = { location: { assign: vi.fn() } };
    const { view, followed } = viewWithHeadings(['far']);
    followLink(view, '#far', win);

    expect(followed).toEqual(['far']);
    expect(win.location.assign).not.toHaveBeenCalled();
    expect(view.dom.parentElement.querySelector('a')).toBeNull();
  });

  it.each([
    [{ button: 0, ctrlKey: true }, true],
    [{ button: 0, metaKey: true }, true],
    [{ button: 0 }, false],
    [{ button: 1, ctrlKey: true }, false],
    [{ button: 0, ctrlKey: true, altKey: true }, false],
  ])('a click %o follows: %s', (init, follows) => {
    expect(isFollowClick(new MouseEvent('click', init))).toBe(follows);
  });
});
