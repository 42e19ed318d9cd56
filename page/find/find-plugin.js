// The highlights of find: every match shown in parsed blocks as a decoration (the document
// itself is not changed), the current one marked apart. The find controller hands the
// matches in with a transaction meta; edits in between map them along.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet } from '@milkdown/kit/prose/view';

export const findKey = new PluginKey('veltrin-find');

// `meta` of a transaction: { matches: [{ from, to }], current: index or -1 } (null clears).
export function setHighlights(tr, highlights) {
  return tr.setMeta(findKey, highlights ?? { matches: [], current: -1 });
}

function decorationsFor(doc, { matches, current }) {
  const decorations = [];
  matches.forEach((match, i) => {
    if (match.chunk !== undefined || match.to > doc.content.size) return;
    decorations.push(Decoration.inline(match.from, match.to, { class: i === current ? 'find-match find-current' : 'find-match' }));
  });
  return DecorationSet.create(doc, decorations);
}

export function findPlugin() {
  return new Plugin({
    key: findKey,
    state: {
      init: () => DecorationSet.empty,
      apply(tr, set) {
        const highlights = tr.getMeta(findKey);
        if (highlights) return decorationsFor(tr.doc, highlights);
        return tr.docChanged ? set.map(tr.mapping, tr.doc) : set;
      },
    },
    props: {
      decorations: (state) => findKey.getState(state),
    },
  });
}
