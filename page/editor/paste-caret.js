// After a paste the caret is after what was pasted, in text, and the view shows it. The
// editor's clipboard handling replaces the selection with the pasted content and leaves the
// selection as the replacement does: on a block that ends the paste (an image), that block is
// selected, invisibly, and the next key or paste replaces it, out of view. A paste is known by
// its DOM event, which comes before the editor's own handling of it; the transaction that
// follows within the same event is the paste's.

import { NodeSelection, Plugin, PluginKey, TextSelection } from '@milkdown/kit/prose/state';

const key = new PluginKey('veltrin-paste-caret');

// The transaction that puts the caret after the block selected at the end of a paste: into
// the text that follows it, or into a new empty paragraph after it when no text follows
// (an empty paragraph is written as nothing). Null when nothing needs to change.
export function caretAfterPastedBlock(state) {
  const { selection } = state;
  if (!(selection instanceof NodeSelection)) return null;
  const tr = state.tr;
  const after = state.doc.resolve(selection.to);
  const next = after.nodeAfter;
  if (next && next.isTextblock) return tr.setSelection(TextSelection.create(state.doc, selection.to + 1));
  const paragraph = state.schema.nodes.paragraph;
  const index = after.index();
  if (paragraph && after.parent.canReplaceWith(index, index, paragraph)) {
    tr.insert(selection.to, paragraph.create());
    return tr.setSelection(TextSelection.create(tr.doc, selection.to + 1));
  }
  return null;
}

export function pasteCaretPlugin() {
  let pasting = false;
  return new Plugin({
    key,
    props: {
      handleDOMEvents: {
        paste() {
          pasting = true;
          // A paste that changed nothing leaves no mark for a later transaction.
          setTimeout(() => {
            pasting = false;
          }, 0);
          return false;
        },
      },
    },
    appendTransaction(transactions, oldState, newState) {
      if (!pasting || !transactions.some((tr) => tr.docChanged)) return null;
      pasting = false;
      return (caretAfterPastedBlock(newState) ?? newState.tr).scrollIntoView();
    },
  });
}
