// The element that scrolls the editor: the nearest scrolling ancestor of `element` (the
// editable text), or the document's.
export function scrollerOf(element) {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (/(auto|scroll)/.test(style.overflowY) && node.scrollHeight > node.clientHeight) return node;
  }
  return document.scrollingElement ?? document.documentElement;
}
