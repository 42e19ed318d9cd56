// One context menu at a time, placed at the pointer. It closes on the next
// click anywhere in the page, on a click on one of its items, or when another
// menu opens.

let openMenu = null;

function closeOnNextClick() {
  closeContextMenu();
}

export function closeContextMenu() {
  if (openMenu) {
    openMenu.remove();
    openMenu = null;
  }
}

// items: [{ label, danger?, onClick }]
export function showContextMenu(x, y, items) {
  closeContextMenu();

  const menu = document.createElement('div');
  menu.className = 'context-menu';
  // Placed exactly at the pointer, even if that makes it overflow the window.
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;

  for (const item of items) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = item.label;
    if (item.danger) button.classList.add('danger');
    button.addEventListener('click', () => {
      closeContextMenu();
      item.onClick();
    });
    menu.appendChild(button);
  }

  document.body.appendChild(menu);
  openMenu = menu;

  // Wait until the event that opened the menu has finished, or its own click
  // would reach the document and close the menu at once. The same function is
  // registered every time, so a listener that is still waiting is not doubled.
  setTimeout(() => {
    document.addEventListener('click', closeOnNextClick, { once: true });
  }, 0);
}
