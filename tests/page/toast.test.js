import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../page/toast.js';

let toast;

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="toast" hidden></div>';
  toast = document.getElementById('toast');
});

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('toast', () => {
  it('shows the text at once and hides it after 4000 ms', () => {
    showToast('Cannot save a.md: denied');
    expect(toast.hasAttribute('hidden')).toBe(false);
    expect(toast.textContent).toBe('Cannot save a.md: denied');

    vi.advanceTimersByTime(3999);
    expect(toast.hasAttribute('hidden')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toast.hasAttribute('hidden')).toBe(true);
  });

  it('a newer text replaces the old one and is shown for its own full 4000 ms', () => {
    showToast('first');
    vi.advanceTimersByTime(3000);
    showToast('second');
    expect(toast.textContent).toBe('second');

    vi.advanceTimersByTime(3999);
    expect(toast.hasAttribute('hidden')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toast.hasAttribute('hidden')).toBe(true);
  });

  it('shows markup characters as plain text', () => {
    showToast('<b>&"x\'</b>');
    expect(toast.textContent).toBe('<b>&"x\'</b>');
    expect(toast.children).toHaveLength(0);
  });
});
