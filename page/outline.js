// The sidebar's two views: the file tree (the default) and the outline, the document's
// headings as an indented list. A switch at the top of the sidebar changes between them;
// the tree is only hidden meanwhile, so switching back shows it as it was, scrolled as it
// was. A click on a heading scrolls the editor to it; while the editor scrolls, the heading
// at the top of the view is marked; the list follows edits a moment after them.

import { activeEditor, onEditorUpdate } from './editor/active-editor.js';
import { createOutline, revealOutlineHeading } from './editor/outline-headings.js';

const DELAY_MS = 200;

// `sidebar` is the sidebar element, whose file tree (sidebar.js) stays in it while the
// outline shows, hidden by the `showing-outline` class. Answers { show(name), view }.
export function createSidebarViews(sidebar, { editor = activeEditor, subscribe = onEditorUpdate } = {}) {
  const doc = sidebar.ownerDocument;
  const bar = doc.createElement('div');
  bar.className = 'sidebar-switch';
  bar.setAttribute('role', 'tablist');
  const makeTab = (name, label) => {
    const tab = doc.createElement('button');
    tab.type = 'button';
    tab.className = `sidebar-tab sidebar-tab-${name}`;
    tab.textContent = label;
    tab.setAttribute('role', 'tab');
    return tab;
  };
  const filesTab = makeTab('files', 'Files');
  const outlineTab = makeTab('outline', 'Outline');
  bar.append(filesTab, outlineTab);
  const outline = doc.createElement('nav');
  outline.className = 'outline';
  outline.setAttribute('aria-label', 'Outline');
  outline.hidden = true;
  const list = doc.createElement('ul');
  list.className = 'outline-list';
  outline.append(list);
  sidebar.prepend(bar, outline);

  let current = 'files';
  let treeScroll = 0;
  let outlineOf = null; // { view, outline }
  let entries = [];
  let signature = '';
  let timer = null;
  let marked = null;
  let scroller = null;
  let scrollPending = false;

  function outlineFor(active) {
    if (outlineOf?.view !== active.view) outlineOf = { view: active.view, outline: createOutline(active.lazy.chunks) };
    return outlineOf.outline;
  }

  function render() {
    timer = null;
    const active = editor();
    if (current !== 'outline') return;
    entries = active ? outlineFor(active).headings(active.view.state.doc) : [];
    const next = entries.map((entry) => `${entry.level} ${entry.text}`).join('\n');
    if (next !== signature) {
      signature = next;
      const fragment = doc.createDocumentFragment();
      const top = Math.min(6, ...entries.map((entry) => entry.level));
      entries.forEach((entry, index) => {
        const item = doc.createElement('li');
        item.className = 'outline-item';
        item.dataset.index = String(index);
        item.style.paddingLeft = `${(entry.level - top) * 12 + 4}px`;
        item.textContent = entry.text || '\u00A0';
        item.title = entry.text;
        fragment.append(item);
      });
      list.replaceChildren(fragment);
      marked = null;
      if (entries.length === 0) {
        const empty = doc.createElement('li');
        empty.className = 'outline-empty';
        empty.textContent = 'No headings';
        list.append(empty);
      }
    }
    watchScroll(active?.view);
    markTop();
  }

  function schedule() {
    if (timer === null && current === 'outline') timer = setTimeout(render, DELAY_MS);
  }

  // The top of an entry's heading on screen (a heading in an unparsed chunk: that chunk's
  // box), or null when it is not in the view's document any more.
  function entryTop(view, entry) {
    let element = null;
    if (entry.chunk === undefined) element = view.nodeDOM(entry.pos);
    else {
      const box = view.dom.querySelector(`.md-chunk[data-chunk="${entry.chunk}"]`);
      element = box;
      if (!box) {
        for (const group of view.dom.querySelectorAll('.md-chunk-group')) {
          const first = Number(group.dataset.chunk);
          if (entry.chunk >= first && entry.chunk < first + Number(group.dataset.count)) element = group.children[entry.chunk - first];
        }
      }
    }
    return element?.getBoundingClientRect ? element.getBoundingClientRect().top : null;
  }

  // Marks the last heading whose top is above the top of the editor's view (a few pixels
  // below it count, so a heading just scrolled to is the marked one).
  function markTop() {
    const active = editor();
    if (!active || current !== 'outline' || entries.length === 0) return;
    const { view } = active;
    // Scrolled to the end, the headings on screen cannot reach the top: the last one shown
    // is the one marked.
    const atEnd = scroller && scroller.scrollHeight > scroller.clientHeight && scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2;
    const frame = scroller?.getBoundingClientRect?.();
    const limit = atEnd ? frame.bottom - 8 : (frame?.top ?? 0) + 8;
    let low = 0;
    let high = entries.length - 1;
    let found = -1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const top = entryTop(view, entries[middle]);
      if (top !== null && top <= limit) {
        found = middle;
        low = middle + 1;
      } else high = middle - 1;
    }
    const item = list.children[Math.max(found, 0)];
    if (item === marked) return;
    marked?.classList.remove('outline-current');
    marked?.removeAttribute('aria-current');
    marked = item ?? null;
    if (marked) {
      marked.classList.add('outline-current');
      marked.setAttribute('aria-current', 'location');
      const box = marked.getBoundingClientRect?.();
      const frame = sidebar.getBoundingClientRect?.();
      if (box && frame && (box.top < frame.top || box.bottom > frame.bottom)) marked.scrollIntoView?.({ block: 'nearest' });
    }
  }

  function onScroll() {
    if (scrollPending) return;
    scrollPending = true;
    const frame = doc.defaultView?.requestAnimationFrame?.bind(doc.defaultView) ?? ((run) => setTimeout(run, 16));
    frame(() => {
      scrollPending = false;
      markTop();
    });
  }

  function watchScroll(view) {
    const next = view?.dom.closest?.('#editor') ?? view?.dom.parentElement ?? null;
    if (next === scroller) return;
    scroller?.removeEventListener('scroll', onScroll);
    scroller = next;
    scroller?.addEventListener('scroll', onScroll, { passive: true });
  }

  function show(name) {
    if (name === current) return;
    if (name === 'outline') treeScroll = sidebar.scrollTop;
    current = name;
    outline.hidden = name !== 'outline';
    filesTab.setAttribute('aria-selected', String(name === 'files'));
    outlineTab.setAttribute('aria-selected', String(name === 'outline'));
    sidebar.classList.toggle('showing-outline', name === 'outline');
    if (name === 'outline') {
      signature = '';
      render();
    } else {
      scroller?.removeEventListener('scroll', onScroll);
      scroller = null;
      sidebar.scrollTop = treeScroll;
    }
  }

  filesTab.addEventListener('click', () => show('files'));
  outlineTab.addEventListener('click', () => show('outline'));
  filesTab.setAttribute('aria-selected', 'true');
  outlineTab.setAttribute('aria-selected', 'false');

  list.addEventListener('click', (event) => {
    const item = event.target.closest?.('.outline-item');
    const active = editor();
    if (!item || !active) return;
    // The list may be a moment behind the document: read the headings afresh.
    entries = outlineFor(active).headings(active.view.state.doc);
    const entry = entries[Number(item.dataset.index)];
    if (!entry) return;
    revealOutlineHeading(active.view, active.lazy, entry);
    render();
    marked?.classList.remove('outline-current');
    marked = item;
    item.classList.add('outline-current');
    item.setAttribute('aria-current', 'location');
  });

  subscribe((active, change) => {
    if (change.replaced) outlineOf = null;
    if (change.docChanged) schedule();
  });

  return {
    show,
    get view() {
      return current;
    },
  };
}
