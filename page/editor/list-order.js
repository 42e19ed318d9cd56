// Keeps the labels of ordered list items ("1.", "2.", ...) in step with their
// place in the list, with the same results as the editor's own list-order
// plugin, but looking only at the lists that transactions touched instead of
// walking the whole document after every keystroke.
//
// Like that plugin, it adds its changes to a dispatched transaction only when
// the transaction carries no metadata (such as a paste or a change kept out
// of the undo history), and leaves them out of the undo history. Lists changed
// by other transactions are remembered and brought in step one frame later
// (or at the next transaction that does not skip, if that comes first).
//
// What it does to a list:
// - a bullet list whose first item is an ordered item becomes an ordered list
//   starting at 1, its items labelled by their place;
// - an item of an ordered list whose label is not "<place + start>." gets that
//   label (and the ordered list type).
// The editor's plugin addressed the items of a converted bullet list by their
// offset inside the list instead of their place in the document; here they
// are addressed by their place in the document.

import { bulletListSchema, listItemSchema, orderedListSchema } from '@milkdown/kit/preset/commonmark';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';
import { carriedRanges, widened } from './changed-ranges.js';

export const listOrderKey = new PluginKey('VELTRIN_LIST_ORDER');

const skipsSync = (tr) => tr.getMeta('addToHistory') === false || !tr.isGeneric;

export const listOrder = $prose((ctx) => {
  const orderedListType = orderedListSchema.type(ctx);
  const bulletListType = bulletListSchema.type(ctx);
  const listItemType = listItemSchema.type(ctx);
  // Plugin states whose ranges have been brought in step; the next state
  // starts with an empty list of ranges.
  const synced = new WeakSet();

  // Adds to `tr` what the list at `pos` needs; true when it added anything.
  function syncList(tr, list, pos) {
    let changed = false;
    const start = pos + 1;
    if (list.type === bulletListType) {
      const first = list.maybeChild(0);
      if (first?.type !== listItemType || first.attrs.listType !== 'ordered') return false;
      tr.setNodeMarkup(pos, orderedListType, { spread: true });
      list.forEach((item, offset, index) => {
        if (item.type !== listItemType) return;
        const label = `${index + 1}.`;
        if (item.attrs.label !== label) tr.setNodeMarkup(start + offset, undefined, { ...item.attrs, label });
      });
      return true;
    }
    const order = list.attrs.order ?? 1;
    list.forEach((item, offset, index) => {
      if (item.type !== listItemType) return;
      const label = `${index + order}.`;
      if (item.attrs.label === label) return;
      tr.setNodeMarkup(start + offset, undefined, { ...item.attrs, listType: 'ordered', label });
      changed = true;
    });
    return changed;
  }

  // The label changes that the lists in the pending ranges of `state` need,
  // as a transaction, or null.
  function labelFixes(state) {
    const pending = listOrderKey.getState(state);
    synced.add(pending);
    const tr = state.tr;
    const seen = new Set();
    let changed = false;
    for (const [from, to] of widened(pending.ranges, state.doc)) {
      state.doc.nodesBetween(from, to, (node, pos) => {
        if ((node.type === orderedListType || node.type === bulletListType) && !seen.has(pos)) {
          seen.add(pos);
          if (syncList(tr, node, pos)) changed = true;
        }
        return !node.isTextblock;
      });
    }
    return changed ? tr.setMeta('addToHistory', false) : null;
  }

  function appendTransaction(transactions, _oldState, state) {
    // Transactions other plugins appended to the one dispatched always carry
    // metadata; the editor's plugin ran before those plugins and saw only the
    // dispatched transaction, so only that one decides here.
    const dispatched = transactions.filter((tr) => !tr.getMeta('appendedTransaction'));
    if (!state.selection || dispatched.length === 0 || dispatched.some(skipsSync)) return null;
    return labelFixes(state);
  }

  // Lists changed by a transaction that did not bring them in step are
  // brought in step one frame later. With the editor's own list-item view
  // this happened as a side effect: each new item dispatched a transaction
  // one frame after it was shown, and the plugin ran for it. A new editor's
  // whole document is pending too, so it is looked at one frame after it is
  // shown rather than at the first keystroke.
  function laterFixes(editorView) {
    let frame = 0;
    function schedule(view) {
      if (frame || synced.has(listOrderKey.getState(view.state))) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (view.isDestroyed) return;
        const tr = labelFixes(view.state);
        if (tr) view.dispatch(tr);
      });
    }
    schedule(editorView);
    return {
      update: schedule,
      destroy() {
        if (frame) cancelAnimationFrame(frame);
      },
    };
  }

  return new Plugin({
    key: listOrderKey,
    state: {
      init: (_config, state) => ({ ranges: [[0, state.doc.content.size]] }),
      apply(tr, previous) {
        if (!tr.docChanged) return previous;
        return { ranges: carriedRanges(synced.has(previous) ? [] : previous.ranges, tr) };
      },
    },
    appendTransaction,
    view: laterFixes,
  });
});
