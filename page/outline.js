// The sidebar's two views: the file tree (the default) and the outline, the document's
// headings as an indented list. A switch at the top of the sidebar changes between them;
// the tree is only hidden meanwhile, so switching back shows it as it was, scrolled as it
// was. A click on a heading scrolls the editor to it; while the editor scrolls, the heading
// at the top of the view is marked; the list follows edits a moment after them.
//
// A large document has thousands of headings, and laying out thousands of items held the
// page for seconds: the list is as tall as all its items, but only those in and near the
// sidebar's view are in the page.

import { activeEditor, onEditorUpdate } from './editor/active-editor.js';
import { createOutline, revealOutlineHeading } from './editor/outline-headings.js';
import { recordSpan } from './timeline.js';

const DELAY_MS = 200;
// The height of one item (style.css), and the items kept in the page above and below the
// sidebar's view.
export const ROW_PX = 20;
const SPARE_ROWS = 20;

// `sidebar` is the sidebar element, whose file tree (sidebar.js) stays in it while the
// outline shows, hidden by the `showing-outline` class. `views` are further views with a
// tab of their own after Outline ({ name, label, element, onShow? }), each shown with the
// class `showing-{name}`. Answers { show(name), view }.
export function createSidebarViews(sidebar, { editor = activeEditor, subscribe = onEditorUpdate, views = [] } = {}) {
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
  const extraTabs = views.map((view) => makeTab(view.name, view.label));
  bar.append(filesTab, outlineTab, ...extraTabs);
  const outline = doc.createElement('nav');
  outline.className = 'outline';
  outline.setAttribute('aria-label', 'Outline');
  outline.hidden = true;
  const list = doc.createElement('ul');
  list.className = 'outline-list';
  outline.append(list);
  sidebar.prepend(bar, outline, ...views.map((view) => view.element));

  let current = 'files';
  let treeScroll = 0;
  let outlineOf = null; // { view, outline }
  let entries = [];
  let top = 1; // the level shown without indent
  let shownRange = [0, 0]; // the entries whose items are in the page
  let markedIndex = -1;
  let timer = null;
  let scroller = null;
  let scrollPending = false;
  let listPending = false;

  const nextFrame = (run) => (doc.defaultView?.requestAnimationFrame ? doc.defaultView.requestAnimationFrame(run) : setTimeout(run, 16));

  function outlineFor(active) {
    if (outlineOf?.view !== active.view) outlineOf = { view: active.view, outline: createOutline(active.lazy.chunks) };
    return outlineOf.outline;
  }

  function render() {
    const started = performance.now();
    try {
      update();
    } finally {
      recordSpan('veltrin-outline', started);
    }
  }

  function update() {
    timer = null;
    const active = editor();
    if (current !== 'outline') return;
    const next = active ? outlineFor(active).headings(active.view.state.doc) : [];
    // An edit that touched no heading leaves the list as it is.
    if (next === entries && next.changed === false) return;
    entries = next;
    top = entries.reduce((least, entry) => Math.min(least, entry.level), 6);
    list.style.height = `${entries.length * ROW_PX}px`;
    shownRange = [0, 0];
    showItems(true);
    watchScroll(active?.view);
    markTop();
  }

  // Puts the items of the entries in and near the sidebar's view into the page.
  function showItems(force = false) {
    const listTop = list.offsetTop || 0;
    const height = sidebar.clientHeight || 1000;
    const first = Math.max(0, Math.floor((sidebar.scrollTop - listTop) / ROW_PX) - SPARE_ROWS);
    const last = Math.min(entries.length, first + Math.ceil(height / ROW_PX) + 2 * SPARE_ROWS);
    if (!force && first === shownRange[0] && last === shownRange[1]) return;
    shownRange = [first, last];
    const fragment = doc.createDocumentFragment();
    for (let index = first; index < last; index++) {
      const entry = entries[index];
      const item = doc.createElement('li');
      item.className = index === markedIndex ? 'outline-item outline-current' : 'outline-item';
      if (index === markedIndex) item.setAttribute('aria-current', 'location');
      item.dataset.index = String(index);
      item.style.top = `${index * ROW_PX}px`;
      item.style.paddingLeft = `${(entry.level - top) * 12 + 4}px`;
      item.textContent = entry.text || '\u00A0';
      item.title = entry.text;
      fragment.append(item);
    }
    if (entries.length === 0) {
      const empty = doc.createElement('li');
      empty.className = 'outline-empty';
      empty.textContent = 'No headings';
      fragment.append(empty);
    }
    list.replaceChildren(fragment);
  }

  function schedule() {
    if (timer === null && current === 'outline') timer = setTimeout(render, DELAY_MS);
  }

  // Where each unparsed chunk's box starts: the placeholder's position and, in a placeholder
  // of several chunks, the heights of the chunks before it. Reading the chunk's own box
  // would lay out its text.
  function chunkBoxes(view) {
    const boxes = new Map();
    view.state.doc.forEach((node, offset) => {
      if (node.type.name !== 'md_chunk') return;
      let below = 0;
      for (let i = 0; i < node.attrs.count; i++) {
        boxes.set(node.attrs.index + i, { pos: offset, below });
        below += node.attrs.parts?.[i]?.[1] ?? 0;
      }
    });
    return boxes;
  }

  // The top of an entry's heading on screen (a heading in an unparsed chunk: that chunk's
  // box), or null when it is not in the view's document any more.
  function entryTop(view, entry, boxes) {
    if (entry.chunk === undefined) return view.nodeDOM(entry.pos)?.getBoundingClientRect?.().top ?? null;
    const box = boxes.get(entry.chunk);
    const element = box && view.nodeDOM(box.pos);
    return element?.getBoundingClientRect ? element.getBoundingClientRect().top + box.below : null;
  }

  function mark(index) {
    if (index === markedIndex) return;
    markedIndex = index;
    for (const item of list.querySelectorAll('.outline-current')) {
      item.classList.remove('outline-current');
      item.removeAttribute('aria-current');
    }
    const item = list.querySelector(`[data-index="${index}"]`);
    item?.classList.add('outline-current');
    item?.setAttribute('aria-current', 'location');
    // The marked heading stays in the sidebar's view.
    const itemTop = (list.offsetTop || 0) + index * ROW_PX;
    if (itemTop < sidebar.scrollTop || itemTop + ROW_PX > sidebar.scrollTop + sidebar.clientHeight) {
      sidebar.scrollTop = Math.max(0, itemTop - sidebar.clientHeight / 2);
      showItems();
    }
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
    const boxes = chunkBoxes(view);
    while (low <= high) {
      const middle = (low + high) >> 1;
      const entryAt = entryTop(view, entries[middle], boxes);
      if (entryAt !== null && entryAt <= limit) {
        found = middle;
        low = middle + 1;
      } else high = middle - 1;
    }
    mark(Math.max(found, 0));
  }

  function onScroll() {
    if (scrollPending) return;
    scrollPending = true;
    nextFrame(() => {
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

  sidebar.addEventListener(
    'scroll',
    () => {
      if (current !== 'outline' || listPending) return;
      listPending = true;
      nextFrame(() => {
        listPending = false;
        showItems();
      });
    },
    { passive: true },
  );

  function show(name) {
    if (name === current) return;
    if (current === 'files') treeScroll = sidebar.scrollTop;
    current = name;
    outline.hidden = name !== 'outline';
    filesTab.setAttribute('aria-selected', String(name === 'files'));
    outlineTab.setAttribute('aria-selected', String(name === 'outline'));
    sidebar.classList.toggle('showing-outline', name === 'outline');
    views.forEach((view, index) => {
      view.element.hidden = name !== view.name;
      extraTabs[index].setAttribute('aria-selected', String(name === view.name));
      sidebar.classList.toggle(`showing-${view.name}`, name === view.name);
    });
    if (name === 'outline') {
      entries = [];
      markedIndex = -1;
      sidebar.scrollTop = 0;
      render();
      return;
    }
    scroller?.removeEventListener('scroll', onScroll);
    scroller = null;
    if (name === 'files') sidebar.scrollTop = treeScroll;
    else {
      sidebar.scrollTop = 0;
      views.find((view) => view.name === name)?.onShow?.();
    }
  }

  filesTab.addEventListener('click', () => show('files'));
  outlineTab.addEventListener('click', () => show('outline'));
  views.forEach((view, index) => {
    extraTabs[index].addEventListener('click', () => show(view.name));
    extraTabs[index].setAttribute('aria-selected', 'false');
  });
  filesTab.setAttribute('aria-selected', 'true');
  outlineTab.setAttribute('aria-selected', 'false');

  list.addEventListener('click', (event) => {
    const item = event.target.closest?.('.outline-item');
    const active = editor();
    if (!item || !active) return;
    // The list may be a moment behind the document: read the headings afresh.
    const index = Number(item.dataset.index);
    const fresh = outlineFor(active).headings(active.view.state.doc);
    const entry = fresh[index];
    if (!entry) return;
    revealOutlineHeading(active.view, active.lazy, entry);
    render();
    mark(index);
  });

  subscribe((active, change) => {
    // Another document lists its own headings at once, not at its first change.
    if (change.replaced) outlineOf = null;
    if (change.docChanged || change.replaced) schedule();
  });

  return {
    show,
    get view() {
      return current;
    },
  };
}
