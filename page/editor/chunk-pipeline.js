// The Markdown parse a chunk goes through, built outside the editor: the same remark
// plugins in the same order and with the same options as the editor's own parser (the
// CommonMark and GFM presets, the image block's and the formula feature's transforms), so
// a tree made here builds the same nodes as one made by the editor (a test compares them
// on every chunk of real Markdown). The chunk parse worker runs it off the page's thread.
// The image block's and formula feature's transforms are written out here: their modules
// bring a user interface (Vue, KaTeX) a worker has no use for.

import {
  remarkAddOrderInListPlugin,
  remarkHtmlTransformer,
  remarkInlineLinkPlugin,
  remarkLineBreak,
  remarkMarker,
  remarkPreserveEmptyLinePlugin,
} from '@milkdown/kit/preset/commonmark';
import { remarkGFMPlugin } from '@milkdown/kit/preset/gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { visit } from 'unist-util-visit';
import { keepingPositions } from './tree-positions.js';

// The image block's transform: a paragraph holding only an image becomes an image block.
function imageBlocks() {
  return (tree) =>
    visit(tree, 'paragraph', (node, index, parent) => {
      if (node.children?.length !== 1) return;
      const image = node.children[0];
      if (!image || image.type !== 'image') return;
      parent.children.splice(index, 1, { type: 'image-block', url: image.url, alt: image.alt, title: image.title });
    });
}

// The formula feature's transforms (the editor registers them with remark-math): a display
// formula becomes a LaTeX code block, and "$...$" that is not a formula (space inside the
// dollars, or a digit after them) stays text.
function mathBlocksAsCode() {
  return (tree) =>
    visit(tree, 'math', (node, index, parent) => {
      parent.children.splice(index, 1, { type: 'code', lang: 'LaTeX', value: node.value });
    });
}

function inlineMathGuard() {
  return (tree, file) => {
    const source = typeof file.value === 'string' ? file.value : undefined;
    if (!source) return;
    visit(tree, 'inlineMath', (node, index, parent) => {
      const start = node.position?.start.offset;
      const end = node.position?.end.offset;
      if (start == null || end == null || source[start + 1] === '$') return;
      const raw = source.slice(start, end);
      const valid = !/^\$\s/.test(raw) && !/\s\$$/.test(raw) && !/\d/.test(source[end] ?? '');
      if (valid) return;
      parent.children.splice(index, 1, { type: 'text', value: raw });
    });
  };
}

// The remark plugins a Milkdown `$remark` definition adds, run against a context that
// holds nothing but their default options.
async function pluginsOf(definitions) {
  let plugins = [];
  const ctx = {
    wait: async () => {},
    get: () => ({}),
    isInjected: () => false,
    update: (_key, change) => {
      plugins = change(plugins);
    },
  };
  for (const definition of definitions) await definition.plugin(ctx)();
  return plugins;
}

// A unified processor that parses and transforms a chunk's Markdown as the editor does.
export async function createChunkProcessor() {
  const plugins = await pluginsOf([
    remarkAddOrderInListPlugin,
    remarkInlineLinkPlugin,
    remarkLineBreak,
    remarkHtmlTransformer,
    remarkMarker,
    remarkPreserveEmptyLinePlugin,
    remarkGFMPlugin,
  ]);
  plugins.push({ plugin: imageBlocks, options: {} }, { plugin: remarkMath, options: {} }, { plugin: mathBlocksAsCode, options: {} }, { plugin: inlineMathGuard, options: {} });
  return plugins.reduce((processor, { plugin, options }) => processor.use(plugin, options), unified().use(remarkParse));
}

// The transformed syntax tree of `input`.
export function parseTree(processor, input) {
  return keepingPositions(processor.parse(input), (parsed) => processor.runSync(parsed, input));
}
