// The list item's node view as plain DOM. It builds the same elements, classes
// and attributes as the editor's own list-item view (a framework app per item
// whose icon is sanitised on every render) and behaves the same: a bullet, an
// ordered label or a task check box in front of the item's content, and a
// pointer press on a check box toggles it. Icons come from the editor's
// list-item configuration and are sanitised once per distinct icon. The one
// difference in the DOM: no "data-v-app" marker, which only the framework
// puts on the elements it mounts an app into.
//
//   div.milkdown-list-item-block
//     li.list-item
//       div.label-wrapper[contenteditable=false]
//         span.milkdown-icon.label.(bullet|ordered|checked|unchecked)[.readonly]
//       div.children
//         div.content-dom[data-content-dom=true]   <- the item's content

import DOMPurify from 'dompurify';
import { listItemBlockConfig } from '@milkdown/kit/component/list-item-block';

// Sanitised icons by the icon text the configuration gave, each held parsed
// in an element of its own; a document has a handful of distinct icons and
// labels, each sanitised and parsed once and then copied.
const preparedIcons = new Map();

// A copy of the sanitised, parsed `icon`, as a fragment.
function iconNodes(icon) {
  let holder = preparedIcons.get(icon);
  if (holder === undefined) {
    holder = document.createElement('span');
    holder.innerHTML = DOMPurify.sanitize(icon.trim());
    preparedIcons.set(icon, holder);
  }
  const fragment = document.createDocumentFragment();
  fragment.append(...holder.cloneNode(true).childNodes);
  return fragment;
}

// The elements every item starts from, built once and copied per item.
let skeleton = null;

function itemSkeleton() {
  if (!skeleton) {
    skeleton = element('div', 'milkdown-list-item-block');
    const item = element('li', 'list-item');
    const wrapper = element('div', 'label-wrapper');
    wrapper.setAttribute('contenteditable', 'false');
    const children = element('div', 'children');
    const contentDOM = document.createElement('div');
    contentDOM.setAttribute('data-content-dom', 'true');
    contentDOM.className = 'content-dom';
    wrapper.append(document.createElement('span'));
    children.append(contentDOM);
    item.append(wrapper, children);
    skeleton.append(item);
  }
  return skeleton.cloneNode(true);
}

// The label's look by the item's attributes, as the editor's view names it.
function labelKind({ checked, listType }) {
  if (checked == null) return listType === 'bullet' ? 'bullet' : 'ordered';
  return checked ? 'checked' : 'unchecked';
}

function element(tag, className) {
  const node = document.createElement(tag);
  node.className = className;
  return node;
}

// A node view constructor for list items, reading its icons from the
// editor's list-item configuration in `ctx`.
export function plainListItemView(ctx) {
  const { renderLabel } = ctx.get(listItemBlockConfig.key);

  return (initialNode, view, getPos) => {
    let node = initialNode;
    const dom = itemSkeleton();
    const item = dom.firstChild;
    const wrapper = item.firstChild;
    const icon = wrapper.firstChild;
    const contentDOM = item.lastChild.firstChild;

    // What the label shows, so an update only touches the icon when it changed.
    let shownIcon = null;
    let shownClass = null;
    function showLabel() {
      const { label, listType, checked } = node.attrs;
      const readonly = !view.editable;
      const iconText = renderLabel({ label, listType, checked, readonly });
      const shown = iconText || '';
      if (shown !== shownIcon) {
        if (shown) icon.replaceChildren(iconNodes(shown));
        else icon.replaceChildren();
        shownIcon = shown;
      }
      const className = `milkdown-icon label${readonly ? ' readonly' : ''} ${labelKind(node.attrs)}`;
      if (className !== shownClass) {
        icon.className = className;
        shownClass = className;
      }
    }
    showLabel();

    // A press on a check box toggles it; bullets and numbers leave the press
    // to the browser so text can still be selected from there.
    wrapper.addEventListener('pointerdown', (event) => {
      const { checked } = node.attrs;
      if (checked == null) return;
      event.stopPropagation();
      event.preventDefault();
      if (!view.editable) return;
      const pos = getPos();
      if (pos == null) return;
      if (!view.hasFocus()) view.focus();
      view.dispatch(view.state.tr.setNodeAttribute(pos, 'checked', !checked));
    });

    return {
      dom,
      contentDOM,
      update(updatedNode) {
        if (updatedNode.type !== initialNode.type) return false;
        if (updatedNode.sameMarkup(node) && updatedNode.content.eq(node.content)) return true;
        node = updatedNode;
        showLabel();
        return true;
      },
      ignoreMutation(mutation) {
        if (mutation.type === 'selection') return false;
        if (mutation.target === contentDOM && mutation.type === 'attributes') return true;
        return !contentDOM.contains(mutation.target);
      },
      selectNode() {
        dom.classList.add('selected');
        item.classList.add('ProseMirror-selectednode');
      },
      deselectNode() {
        dom.classList.remove('selected');
        item.classList.remove('ProseMirror-selectednode');
      },
    };
  };
}
