// The inline formula's node view: the same element the formula's schema
// renders (a span with its type and TeX source, typeset by KaTeX), but typeset
// only when the formula comes near the viewport. A document with thousands of
// formulas then typesets the few on screen when it opens, and the rest as the
// user scrolls to them. Until then the span shows the TeX source, so the line
// keeps roughly its length. Copying still goes through the schema, which
// typesets what is copied.

import katex from 'katex';

export const MATH_INLINE = 'math_inline';

// How far outside the viewport a formula is typeset ahead of being seen.
const AHEAD_PX = 800;
const AHEAD = `${AHEAD_PX}px 0px`;

function typeset(dom, value) {
  katex.render(value, dom, { throwOnError: false });
}

// The element that scrolls the editor (the page's editor pane), or null for
// the viewport: what "near the viewport" is measured against.
function scrollParent(element) {
  for (let node = element?.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

// One observer per editor; it typesets a formula the first time it comes
// within AHEAD of the visible part of the editor and then forgets it.
function observerFor(root, pending) {
  if (typeof IntersectionObserver !== 'function') return null;
  return new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) pending.get(entry.target)?.();
      }
    },
    { root, rootMargin: AHEAD },
  );
}

export function lazyInlineMathView() {
  // Formulas waiting to be typeset: their element and what typesets it.
  const pending = new Map();
  let observer;
  let root = null;
  let frame = 0;

  // The observer reports only after a frame has been painted, so formulas
  // already on screen when they are created would show their source for one
  // frame. Before that first paint, this typesets those near the visible
  // part of the editor (all positions read first, then all typeset).
  function typesetNearOnes() {
    frame = 0;
    const area = root ? root.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
    const near = [];
    for (const [dom, typesetNow] of pending) {
      const box = dom.getBoundingClientRect();
      if (dom.isConnected && box.bottom >= area.top - AHEAD_PX && box.top <= area.bottom + AHEAD_PX) near.push(typesetNow);
    }
    for (const typesetNow of near) typesetNow();
  }

  return (initialNode, view) => {
    let node = initialNode;
    let isTypeset = false;
    const dom = document.createElement('span');
    dom.dataset.type = MATH_INLINE;

    function show() {
      const { value } = node.attrs;
      dom.dataset.value = value;
      if (isTypeset) {
        typeset(dom, value);
        return;
      }
      dom.textContent = value;
    }

    function typesetNow() {
      pending.delete(dom);
      observer?.unobserve(dom);
      isTypeset = true;
      show();
    }

    show();
    if (observer === undefined) {
      root = scrollParent(view.dom);
      observer = observerFor(root, pending);
    }
    if (observer) {
      pending.set(dom, typesetNow);
      observer.observe(dom);
      if (!frame) frame = requestAnimationFrame(typesetNearOnes);
    } else {
      typesetNow();
    }

    return {
      dom,
      update(updatedNode) {
        if (updatedNode.type !== initialNode.type) return false;
        if (updatedNode.attrs.value !== node.attrs.value) {
          node = updatedNode;
          show();
        }
        node = updatedNode;
        return true;
      },
      // Typesetting rewrites the span's children: nothing for the editor to read.
      ignoreMutation: (mutation) => mutation.type !== 'selection',
      destroy() {
        if (pending.delete(dom)) observer?.unobserve(dom);
      },
    };
  };
}
