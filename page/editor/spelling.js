// Spelling is checked in the editor's text (WebKit's own checker, set up by the native
// side), but not in code: inline code and code blocks say spellcheck="false", as the front
// matter does; formulas are not editable in place, which keeps them out, and Crepe's code
// blocks are CodeMirror editors, which say spellcheck="false" themselves.

import { codeBlockAttr, inlineCodeAttr } from '@milkdown/kit/preset/commonmark';

// Sets the attributes on `crepe` (not created yet); answers `crepe`.
export function noSpellingInCode(crepe) {
  crepe.editor.config((ctx) => {
    ctx.set(inlineCodeAttr.key, () => ({ spellcheck: 'false' }));
    ctx.set(codeBlockAttr.key, () => ({ pre: { spellcheck: 'false' }, code: {} }));
  });
  return crepe;
}

const WORD_CHARACTER = /[\p{L}\p{M}\p{N}'\u2019]/u;

// The [start, end] of the word around `offset` in `text`, or null when there is none.
export function wordAround(text, offset) {
  let start = offset;
  let end = offset;
  while (start > 0 && WORD_CHARACTER.test(text[start - 1])) start--;
  while (end < text.length && WORD_CHARACTER.test(text[end])) end++;
  while (start < end && /['\u2019]/.test(text[start])) start++;
  while (end > start && /['\u2019]/.test(text[end - 1])) end--;
  return end > start ? [start, end] : null;
}

// A right click on a word in the editor's text, with no text selected, selects that word
// before the menu is built: the engine's "Ignore Spelling" and "Learn Spelling" ("Add to
// dictionary") act on the selection, and are offered only for one.
export function selectWordOnContextMenu(root = document) {
  root.addEventListener(
    'contextmenu',
    (event) => {
      const target = event.target;
      const editable = target?.closest?.('.ProseMirror');
      if (!editable || target.closest('[spellcheck="false"]')) return;
      const selection = root.getSelection?.();
      if (!selection || (selection.rangeCount && !selection.isCollapsed)) return;
      const point = root.caretRangeFromPoint?.(event.clientX, event.clientY);
      const node = point?.startContainer;
      if (!node || node.nodeType !== 3 || !editable.contains(node)) return;
      const word = wordAround(node.textContent, point.startOffset);
      if (!word) return;
      const range = root.createRange();
      range.setStart(node, word[0]);
      range.setEnd(node, word[1]);
      selection.removeAllRanges();
      selection.addRange(range);
    },
    true,
  );
}
