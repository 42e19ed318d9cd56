// A README often centres Markdown between two blocks of HTML: `<div align="center">`, a blank
// line, a heading and badges in Markdown, a blank line, `</div>`. The blocks between such an
// opening block and its closing block are aligned as the opening tag says (a class of their
// own, style.css). The opening block is an HTML block that starts with `<div align=...>` or
// `<p align=...>` and does not close it; the closing block is the first block that closes it.
// Top-level blocks only; worked out again only when a change touches a block of HTML or adds
// or removes blocks.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { SWAP_META } from './chunk-swaps.js';

const OPENING = /^\s*<(div|p)\b[^>]*?\balign\s*=\s*["']?(center|right|left)\b[^>]*>/i;

export const htmlAlignmentKey = new PluginKey('veltrin-html-alignment');

function htmlValue(node) {
  if (!node.isTextblock || node.childCount !== 1 || node.firstChild.type.name !== 'html') return null;
  const { value } = node.firstChild.attrs;
  return typeof value === 'string' ? value : '';
}

// The decorations of `doc`'s aligned blocks.
export function alignedBlocks(doc) {
  const found = [];
  let open = null;
  doc.forEach((node, offset) => {
    const html = htmlValue(node);
    if (html !== null) {
      if (open) {
        if (new RegExp(`</${open.name}\\s*>`, 'i').test(html)) open = null;
        return;
      }
      const opening = OPENING.exec(html);
      if (opening && !new RegExp(`</${opening[1]}\\s*>`, 'i').test(html)) open = { name: opening[1].toLowerCase(), align: opening[2].toLowerCase() };
      return;
    }
    if (open) found.push(Decoration.node(offset, offset + node.nodeSize, { class: `html-align-${open.align}` }));
  });
  return found;
}

// Whether `tr` may change what is aligned.
function touchesHtml(tr, before) {
  if (tr.getMeta(SWAP_META) || tr.doc.childCount !== before.childCount) return true;
  let touches = false;
  tr.mapping.maps.forEach((map) => {
    map.forEach((oldStart, oldEnd) => {
      if (touches) return;
      before.nodesBetween(Math.max(0, oldStart - 1), Math.min(before.content.size, oldEnd + 1), (node) => {
        if (htmlValue(node) !== null) touches = true;
        return false;
      });
    });
  });
  return touches || tr.steps.some((step) => typeof step.pos === 'number');
}

export const htmlAlignment = $prose(
  () =>
    new Plugin({
      key: htmlAlignmentKey,
      state: {
        init: (_config, state) => DecorationSet.create(state.doc, alignedBlocks(state.doc)),
        apply(tr, previous, before) {
          if (!tr.docChanged) return previous;
          if (touchesHtml(tr, before.doc)) return DecorationSet.create(tr.doc, alignedBlocks(tr.doc));
          return previous.map(tr.mapping, tr.doc);
        },
      },
      props: {
        decorations: (state) => htmlAlignmentKey.getState(state),
      },
    }),
);
