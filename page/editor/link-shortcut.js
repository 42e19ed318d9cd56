// Ctrl+K (Cmd+K) with text selected makes it a link, as in the editors people know: to the
// web or mail address the clipboard holds, when it holds one; otherwise the editor's own
// link field opens on the selection to ask for the address.

import { linkTooltipAPI } from '@milkdown/kit/component/link-tooltip';
import { linkSchema } from '@milkdown/kit/preset/commonmark';
import { Plugin, PluginKey, TextSelection } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

const ADDRESS = /^(?:https?:\/\/[^\s<>]+|mailto:[^\s<>]+)$/i;
// How long the clipboard may take to answer before the address is asked for instead.
const CLIPBOARD_WAIT_MS = 500;

// The clipboard's text ("" when it has none or cannot be read).
export function readClipboardText(win = globalThis) {
  const read = win.navigator?.clipboard?.readText;
  if (typeof read !== 'function') return Promise.resolve('');
  return Promise.race([
    read.call(win.navigator.clipboard).catch(() => ''),
    new Promise((resolve) => win.setTimeout(() => resolve(''), CLIPBOARD_WAIT_MS)),
  ]).then((text) => (typeof text === 'string' ? text : ''));
}

// The address in the clipboard's `text` a link may take, or null.
export function clipboardAddress(text) {
  const address = text.trim();
  return ADDRESS.test(address) ? address : null;
}

export function isLinkShortcut(event) {
  return event.key.toLowerCase() === 'k' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
}

const linkShortcutKey = new PluginKey('veltrin-link-shortcut');

// The plugin; `readClipboard` is for tests.
export function linkShortcut(readClipboard = readClipboardText) {
  return $prose(
    (ctx) =>
      new Plugin({
        key: linkShortcutKey,
        props: {
          handleKeyDown(view, event) {
            if (!isLinkShortcut(event)) return false;
            const { selection } = view.state;
            if (!(selection instanceof TextSelection) || selection.empty || selection.$from.parent.type.spec.code) return false;
            event.preventDefault();
            const { from, to } = selection;
            const doc = view.state.doc;
            readClipboard().then((text) => {
              // The document changed meanwhile: the selection is not what was asked about.
              if (view.isDestroyed || view.state.doc !== doc) return;
              const address = clipboardAddress(text);
              if (address) {
                const link = linkSchema.type(ctx);
                view.dispatch(view.state.tr.removeMark(from, to, link).addMark(from, to, link.create({ href: address })));
                view.focus();
              } else {
                ctx.get(linkTooltipAPI.key).addLink(from, to);
              }
            });
            return true;
          },
        },
      }),
  );
}
