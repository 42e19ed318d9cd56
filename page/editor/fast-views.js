// Makes the per-node work of the editor cheap on large documents while it
// looks and behaves the same: list items as plain DOM instead of a framework
// app per item, inline formulas typeset when they come near the viewport, and
// heading ids and ordered-list labels kept in step by plugins that look only
// at what a transaction changed instead of the whole document, and each icon
// text sanitised once instead of at every render.

import { SchemaReady, nodeViewCtx, schemaCtx } from '@milkdown/kit/core';
import { listItemBlockView } from '@milkdown/kit/component/list-item-block';
import { listItemSchema, syncHeadingIdPlugin, syncListOrderPlugin } from '@milkdown/kit/preset/commonmark';
import { $view } from '@milkdown/kit/utils';
import { headingIds } from './heading-ids.js';
import { MATH_INLINE, lazyInlineMathView } from './inline-math-view.js';
import { plainListItemView } from './list-item-view.js';
import { listOrder } from './list-order.js';
import { sanitizeOnce } from './sanitize-once.js';

const listItemView = $view(listItemSchema.node, (ctx) => plainListItemView(ctx));

// The inline formula's view, when the editor has inline formulas.
function inlineMathView(ctx) {
  return async () => {
    await ctx.wait(SchemaReady);
    if (!ctx.get(schemaCtx).nodes[MATH_INLINE]) return undefined;
    ctx.update(nodeViewCtx, (views) => [...views, [MATH_INLINE, lazyInlineMathView()]]);
    return () => ctx.update(nodeViewCtx, (views) => views.filter(([name]) => name !== MATH_INLINE));
  };
}

// Whether the cheap views are used: on unless the page's global
// `veltrinFastViews` is false, which the benchmarks set to measure the
// editor's own views in the same run.
function fastViewsWanted() {
  return globalThis.veltrinFastViews !== false;
}

// Swaps the editor's own list-item view and whole-document plugins of `crepe`
// (not created yet) for the cheap ones; returns `crepe`.
export function useFastViews(crepe) {
  if (!fastViewsWanted()) return crepe;
  sanitizeOnce();
  // Removing plugins from an editor that has not been created takes effect at
  // once; the returned promise has nothing more to do.
  crepe.editor.remove([listItemBlockView, syncHeadingIdPlugin, syncListOrderPlugin]);
  crepe.editor.use([listItemView, inlineMathView, headingIds, listOrder]);
  return crepe;
}
