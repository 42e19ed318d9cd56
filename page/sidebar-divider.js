// The divider between the sidebar and the editor: dragging it sets the sidebar's width for
// as long as the page runs (the program keeps no settings). The width stays between a
// narrow strip and most of the window, so neither side can be dragged away.

export const MIN_SIDEBAR_WIDTH = 120;
// At most this share of the row the two sides share.
export const MAX_SIDEBAR_SHARE = 0.7;

export function clampedWidth(width, rowWidth) {
  const most = Math.max(MIN_SIDEBAR_WIDTH, Math.floor(rowWidth * MAX_SIDEBAR_SHARE));
  return Math.round(Math.min(Math.max(width, MIN_SIDEBAR_WIDTH), most));
}

// Puts the divider after the sidebar and follows the pointer while it is held on it.
export function initSidebarDivider(root = document) {
  const sidebar = root.getElementById('sidebar');
  if (!sidebar) return null;
  const divider = root.createElement('div');
  divider.id = 'sidebar-divider';
  divider.setAttribute('role', 'separator');
  divider.setAttribute('aria-orientation', 'vertical');
  sidebar.after(divider);

  divider.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    divider.setPointerCapture?.(event.pointerId);
    const startX = event.clientX;
    const startWidth = sidebar.getBoundingClientRect().width;
    const rowWidth = sidebar.parentElement.getBoundingClientRect().width;
    divider.classList.add('dragging');
    const move = (moved) => {
      sidebar.style.width = `${clampedWidth(startWidth + moved.clientX - startX, rowWidth)}px`;
    };
    // The release carries the pointer's last place, which may not have come as a move of its
    // own (the last motion before a release can be merged into it).
    const end = (ended) => {
      if (ended.type === 'pointerup') move(ended);
      divider.classList.remove('dragging');
      divider.removeEventListener('pointermove', move);
      divider.removeEventListener('pointerup', end);
      divider.removeEventListener('pointercancel', end);
    };
    divider.addEventListener('pointermove', move);
    divider.addEventListener('pointerup', end);
    divider.addEventListener('pointercancel', end);
  });
  return divider;
}
