// The page's message line at the bottom of the window. Each message is shown
// for its own full 4000 ms; a newer one replaces the text and restarts the time.

const TOAST_DURATION_MS = 4000;

let hideTimer = null;

export function showToast(text) {
  const toast = document.getElementById('toast');
  toast.textContent = text;
  toast.removeAttribute('hidden');
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = null;
    toast.setAttribute('hidden', '');
  }, TOAST_DURATION_MS);
}
