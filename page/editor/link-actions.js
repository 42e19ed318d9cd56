// Following and inspecting links in the editor. A plain click places the caret, as in any
// text; Ctrl+click (Cmd+click) follows the link: a link to a heading of the document ("#id")
// scrolls to it, a link to another Markdown file goes to the page's handler for those
// (linked-documents.js), any other address is handed to the window, whose navigation guard
// gives web, mail and telephone addresses to the desktop's default application and refuses
// the rest. Hovering a link shows the editor's link preview also while the focus is elsewhere
// (in the sidebar, on a button): the editor's own preview shows only in a focused editor.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { isScriptAddress } from '../link-address.js';

export const LINK_PREVIEW_SPEC = 'LINK_PREVIEW_TOOLTIP_SPEC';
const linkClicksKey = new PluginKey('veltrin-link-clicks');

// The editor view as the link preview's hover handler sees it: focused. Everything else is
// the view itself.
function seenAsFocused(view) {
  return new Proxy(view, {
    get(target, key) {
      if (key === 'hasFocus') return () => true;
      const value = Reflect.get(target, key, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
}

// A link to a heading is followed the way a heading link in the link preview is (the lazy
// document scrolls to the heading, parsing its part in when needed): by a click on a link
// outside the editable text. Answers whether the heading was found.
function followHeadingLink(view, href) {
  const root = view.dom.closest('.milkdown') ?? view.dom.parentElement;
  if (!root) return false;
  const anchor = root.ownerDocument.createElement('a');
  anchor.setAttribute('href', href);
  anchor.hidden = true;
  root.append(anchor);
  try {
    return !anchor.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  } finally {
    anchor.remove();
  }
}

function openAddress(href, win) {
  // A script address would run in the page instead of being navigated to.
  if (isScriptAddress(href)) return;
  win.location.assign(href);
}

// What follows a link to another document: a function of the address that answers whether
// it took the link (null: none).
let documentLinks = null;

// Has links to other documents followed by `follow(href)` (see linked-documents.js).
export function followDocumentLinksWith(follow) {
  documentLinks = follow;
}

// Follows the link `href` of the editor `view`.
export function followLink(view, href, win = globalThis) {
  if (href.startsWith('#')) followHeadingLink(view, href);
  else if (!documentLinks?.(href)) openAddress(href, win);
}

export function isFollowClick(event) {
  return event.button === 0 && (event.ctrlKey || event.metaKey) && !event.altKey;
}

// Lets the link preview show on hover in an editor without the focus; `crepe` is not
// created yet.
export function previewLinksOnHover(crepe) {
  crepe.editor.config((ctx) => {
    if (!ctx.isInjected(LINK_PREVIEW_SPEC)) return;
    const spec = ctx.get(LINK_PREVIEW_SPEC);
    const events = spec?.props?.handleDOMEvents;
    if (typeof events?.mousemove !== 'function') return;
    ctx.set(LINK_PREVIEW_SPEC, {
      ...spec,
      props: {
        ...spec.props,
        handleDOMEvents: { ...events, mousemove: (view, event) => events.mousemove(seenAsFocused(view), event) },
      },
    });
  });
  return crepe;
}

// Ctrl+click on a link of the editable text follows it; `follow` is for tests.
export function linkClicksPlugin(follow = followLink) {
  const linkOf = (view, event) => {
    if (!isFollowClick(event) || !(event.target instanceof Element)) return null;
    const anchor = event.target.closest('a[href]');
    return anchor && view.dom.contains(anchor) ? anchor : null;
  };
  return new Plugin({
    key: linkClicksKey,
    props: {
      // The press of a Ctrl+click on a link neither moves the caret nor selects the
      // paragraph (the editor's own meaning of Ctrl+click).
      handleDOMEvents: {
        mousedown(view, event) {
          if (!linkOf(view, event)) return false;
          event.preventDefault();
          return true;
        },
      },
    },
    view(view) {
      const onClick = (event) => {
        const anchor = linkOf(view, event);
        if (!anchor) return;
        event.preventDefault();
        follow(view, anchor.getAttribute('href'));
      };
      view.dom.addEventListener('click', onClick);
      return {
        destroy() {
          view.dom.removeEventListener('click', onClick);
        },
      };
    },
  });
}
