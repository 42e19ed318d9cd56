// Inline HTML tags that open and close around text in one text block (`<kbd>Ctrl</kbd>`,
// `H<sub>2</sub>O`, `<a href="...">docs</a>`) are separate pieces of raw HTML in the editor,
// with the text between them as ordinary text. This gives that text the element the tags
// make, as a decoration: the text stays editable text, the tags (hidden by their view) stay
// in the document as written. Only the inline elements of html-render.js's list are made,
// with the attributes it allows. Text blocks are looked at again only where a transaction
// changed them.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { changedRanges, widened } from './changed-ranges.js';
import { allowedAttributes, loneTag } from './html-render.js';

const INLINE = new Set(['a', 'b', 'i', 'em', 'strong', 'sub', 'sup', 'kbd', 'code', 'span']);
const RAW_HTML = 'html';

export const htmlPairsKey = new PluginKey('veltrin-html-pairs');

// The decorations of the text block `block` whose content starts at `start`.
export function pairsOf(block, start) {
  const open = [];
  const found = [];
  block.forEach((child, offset) => {
    if (child.type.name !== RAW_HTML) return;
    const tag = loneTag(typeof child.attrs.value === 'string' ? child.attrs.value : '');
    if (!tag || !INLINE.has(tag.name)) return;
    const at = start + offset;
    if (!tag.closing) {
      open.push({ tag, from: at + child.nodeSize });
      return;
    }
    const index = open.findLastIndex((opened) => opened.tag.name === tag.name);
    if (index < 0) return;
    // Tags opened inside this pair and never closed end with it.
    const [opened] = open.splice(index);
    if (at <= opened.from) return;
    const attributes = allowedAttributes(opened.tag);
    if (attributes) found.push(Decoration.inline(opened.from, at, { nodeName: tag.name, ...attributes, class: 'raw-html-inline' }));
  });
  return found;
}

// Whether `block` holds any raw HTML.
function holdsHtml(block) {
  let holds = false;
  block.forEach((child) => {
    if (child.type.name === RAW_HTML) holds = true;
  });
  return holds;
}

// The text blocks of `doc` between `from` and `to` that hold raw HTML, as [node, pos].
function blocksWithHtml(doc, from, to) {
  const blocks = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock) return true;
    if (holdsHtml(node)) blocks.push([node, pos]);
    return false;
  });
  return blocks;
}

function decorationsOf(doc, blocks) {
  return blocks.flatMap(([node, pos]) => pairsOf(node, pos + 1));
}

export const htmlPairs = $prose(
  () =>
    new Plugin({
      key: htmlPairsKey,
      state: {
        init(_config, state) {
          const { doc } = state;
          return DecorationSet.create(doc, decorationsOf(doc, blocksWithHtml(doc, 0, doc.content.size)));
        },
        apply(tr, previous) {
          if (!tr.docChanged) return previous;
          let set = previous.map(tr.mapping, tr.doc);
          for (const [from, to] of widened(changedRanges(tr), tr.doc)) {
            // Every text block the change touched is looked at whole.
            const touched = [];
            tr.doc.nodesBetween(from, to, (node, pos) => {
              if (!node.isTextblock) return true;
              touched.push([node, pos]);
              return false;
            });
            for (const [node, pos] of touched) {
              const stale = set.find(pos + 1, pos + node.nodeSize - 1);
              if (stale.length) set = set.remove(stale);
              if (holdsHtml(node)) set = set.add(tr.doc, pairsOf(node, pos + 1));
            }
          }
          return set;
        },
      },
      props: {
        decorations(state) {
          return htmlPairsKey.getState(state);
        },
      },
    }),
);
