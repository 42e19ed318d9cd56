// Raw HTML in a document (`<details>`, `<img width=...>`, `<!-- comments -->`) is kept by the
// editor as it was written, and shown as what it is, source text in the code face and a
// muted colour (the page's stylesheet), so that it is not taken for prose. The editor holds
// it as one unit; a double click on it, or Enter while it is selected, opens its text in a
// field to change it, and leaving the field (or Ctrl+Enter) puts the change in. Escape
// leaves it as it was.

import { htmlSchema } from '@milkdown/kit/preset/commonmark';
import { NodeSelection, Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { $prose, $view } from '@milkdown/kit/utils';

export const RAW_HTML = 'html';

// Each view's element and what opens its field.
const editors = new WeakMap();

function textOf(node) {
  return typeof node.attrs.value === 'string' ? node.attrs.value : '';
}

export function rawHtmlView(node, view, getPos) {
  let current = node;
  const dom = document.createElement('span');
  dom.className = 'raw-html';
  dom.dataset.type = 'html';
  dom.textContent = textOf(node);
  let field = null;

  // Alone in its paragraph it is a block of HTML, shown on lines of its own.
  function markBlock() {
    const pos = getPos();
    if (pos == null || pos > view.state.doc.content.size) return;
    dom.classList.toggle('raw-html-block', view.state.doc.resolve(pos).parent.childCount === 1);
  }

  function finish(keep) {
    if (!field) return;
    const { value } = field;
    const closing = field;
    field = null; // a blur on removal finds the field closed
    closing.remove();
    dom.textContent = textOf(current);
    dom.classList.remove('editing');
    const pos = getPos();
    if (keep && pos != null && value !== textOf(current) && view.editable) {
      view.dispatch(view.state.tr.setNodeMarkup(pos, null, { ...current.attrs, value }));
    }
    view.focus();
  }

  function edit() {
    if (field || !view.editable) return;
    field = document.createElement('textarea');
    field.className = 'raw-html-field';
    field.value = textOf(current);
    field.spellcheck = false;
    field.rows = Math.max(1, field.value.split('\n').length);
    field.addEventListener('blur', () => finish(true));
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        finish(false);
      } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        finish(true);
      }
      event.stopPropagation();
    });
    dom.classList.add('editing');
    dom.replaceChildren(field);
    field.focus();
  }

  dom.addEventListener('dblclick', (event) => {
    event.preventDefault();
    edit();
  });
  editors.set(dom, edit);
  markBlock();

  return {
    dom,
    edit,
    update(updated) {
      if (updated.type !== current.type) return false;
      current = updated;
      if (!field) dom.textContent = textOf(updated);
      markBlock();
      return true;
    },
    selectNode() {
      dom.classList.add('ProseMirror-selectednode');
    },
    deselectNode() {
      dom.classList.remove('ProseMirror-selectednode');
    },
    // The field's own keys and clicks stay the field's.
    stopEvent: (event) => event.target === field,
    ignoreMutation: () => true,
  };
}

// Enter on a selected piece of raw HTML opens its field.
const rawHtmlKeys = $prose(
  () =>
    new Plugin({
      key: new PluginKey('veltrin-raw-html-keys'),
      props: {
        handleKeyDown(view, event) {
          const { selection } = view.state;
          if (event.key !== 'Enter' || !(selection instanceof NodeSelection) || selection.node.type.name !== RAW_HTML) return false;
          const edit = editors.get(view.nodeDOM(selection.from));
          if (!edit) return false;
          event.preventDefault();
          edit();
          return true;
        },
      },
    }),
);

// Shows the raw HTML of `crepe` (not created yet) with this view; returns `crepe`.
export function useRawHtmlView(crepe) {
  crepe.editor.use([$view(htmlSchema.node, () => rawHtmlView), rawHtmlKeys]);
  return crepe;
}
