// The placeholder of chunks not parsed yet: an atom that holds their source text and shows
// it as light, sized text, so the scroll bar and find-in-page work before they are parsed.

import { $node } from '@milkdown/kit/utils';

// parsed document's.
export function estimatedHeight(source) {
  let lines = 0;
  let start = 0;
  while (start <= source.length) {
    const feed = source.indexOf('\n', start);
    const end = feed === -1 ? source.length : feed;
    lines += 1 + Math.floor((end - start) / 90);
    start = end + 1;
  }
  return Math.max(24, Math.round(lines * 20));
}

export const chunkNode = $node('md_chunk', () => ({
  group: 'block',
  atom: true,
  selectable: false,
  draggable: false,
  // Chunks `index` to `index + count - 1`, their joined `source`, and the `height` the
  // placeholder takes (as the chunks had on screen, or estimated; 0: estimate from the text).
  // A placeholder of several chunks has `parts`: each chunk's [length, height].
  attrs: { index: { default: 0 }, count: { default: 1 }, source: { default: '' }, height: { default: 0 }, parts: { default: null } },
  toDOM: (node) => {
    const { index, count, source, height, parts } = node.attrs;
    const attrs = {
      class: 'md-chunk',
      'data-chunk': String(index),
      'data-count': String(count),
      contenteditable: 'false',
      style: `contain-intrinsic-size: auto ${height || estimatedHeight(source)}px`,
    };
    if (!parts) return ['div', attrs, source];
    attrs.class = 'md-chunk md-chunk-group';
    delete attrs.style;
    // Each chunk's text in a box of its own that is laid out only while it is on screen:
    // one box of several hundred kilobytes of text costs every frame it is seen.
    let offset = 0;
    const children = parts.map(([length, partHeight]) => {
      const text = source.slice(offset, offset + length);
      offset += length;
      return ['div', { class: 'md-chunk-part', style: `contain-intrinsic-size: auto ${partHeight}px` }, text];
    });
    return ['div', attrs, ...children];
  },
  parseMarkdown: { match: () => false, runner: () => {} },
  // For a whole-document serialisation: the source as it stands.
  toMarkdown: {
    match: (node) => node.type.name === 'md_chunk',
    runner: (state, node) => {
      state.addNode('html', undefined, node.attrs.source.replace(/\s+$/, ''));
    },
  },
}));
