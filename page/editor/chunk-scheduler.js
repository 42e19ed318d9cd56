// The editor plugin that keeps the DOM to what is near the screen: placeholders near the
// viewport are parsed and swapped in (in the chunk parser ahead of time, or here), untouched
// chunks far away are put back, and nothing is built while the view flies past.

import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { recordSpan } from '../timeline.js';
import { isUserEdit } from './change-tracker.js';
import { BYTES_PER_SOURCE_BYTE, weighForCollector } from './collector-weight.js';
import { SWAP_META } from './chunk-swaps.js';
import { createDocumentKeys } from './document-keys.js';
import { fragmentId } from './heading-anchors.js';
import { scrollerOf } from './scroller.js';

// How far outside the viewport a placeholder is parsed in, and how far an untouched chunk
// must be before it is put back (pixels).
const NEAR_MARGIN = 2000;
const FAR_DISTANCE = 4000;
// While the user scrolls, far chunks are put back at most this often (ms), so a long
// scroll never lets the whole document build up in the page.
const COLLAPSE_EVERY = 250;
// At most this many chunks are parsed in at once for one placeholder near the viewport.
const EXPAND_AT_ONCE = 6;
// How long a chunk on screen waits for the chunk parser before it is parsed on the page's
// thread (ms).
const WORKER_WAIT = 150;
// With the chunk parser, at most this many chunks are swapped in per frame (the nearest
// first; the rest in the frames after).
const EXPAND_PER_FRAME = 1;
// After a jump of more than a screen (a fling, a drag of the scroll bar), chunks are swapped
// in only once the viewport has stayed within a screen for this long (ms): what the jump
// passes is never built, and placeholders show its text meanwhile.
const FLING_SETTLE = 120;

const lazyKey = new PluginKey('veltrin-lazy-document');

// `lazy` is the document's shared state, `swaps` its chunk swaps, `anchors` its heading
// anchors; `clipboardSerializer` the serializer for copied placeholders.
export function createLazyPlugin(lazy, swaps, anchors, clipboardSerializer, parser) {
  // Whether chunks were swapped since the placeholders were last looked for.
  let swappedSinceScan = false;
  const { chunks, chunkHeight, blocksOf, chunkInput } = lazy;
  const { layout, remember, swap, carryOrigins } = swaps;
  const { revealHeading } = anchors;

  const documentKeys = createDocumentKeys(lazy, swaps);

  const requestIdle = globalThis.requestIdleCallback
    ? (fn) => globalThis.requestIdleCallback(fn, { timeout: 500 })
    : (fn) => setTimeout(fn, 50);

  function lazyPlugin(schema) {
    return new Plugin({
      key: lazyKey,
      state: {
        init: () => null,
        apply(tr, value, oldState, newState) {
          if (tr.getMeta(SWAP_META)) swappedSinceScan = true;
          if (tr.docChanged && !tr.getMeta(SWAP_META) && !isUserEdit(tr)) carryOrigins(oldState.doc, newState.doc);
          return value;
        },
      },
      props: {
        // Copying a placeholder copies what it stands for, as the editor would show it.
        clipboardSerializer: clipboardSerializer(schema),
      },
      view(view) {
        // Placeholders within NEAR_MARGIN of the viewport.
        const near = new Set();
        let frame = null;
        let destroyed = false;
        let collapseTimer = null;
        let waitTimer = null;
        // When each chunk on screen that waits for the chunk parser was first seen there.
        const waitingSince = new Map();
        let lastScrollTop = null;
        // The worker starts with the first scroll: a document only read where it opened
        // never pays for one.
        let scrolled = false;
        const usingWorker = () => scrolled && Boolean(lazy.parses?.available);
        let flingUntil = 0;
        let flingTimer = null;
        // True from the moment a fling has settled until the next swap frame.
        let settling = false;
        lazy.parses = parser?.session((index) => chunkInput(chunks[index]), () => schedule(), (index) => chunks[index].revision) ?? null;
        const observer =
          typeof IntersectionObserver === 'function'
            ? new IntersectionObserver(
                (entries) => {
                  for (const entry of entries) {
                    if (entry.isIntersecting) near.add(entry.target);
                    else near.delete(entry.target);
                  }
                  if (near.size) schedule();
                },
                { rootMargin: `${NEAR_MARGIN}px 0px` },
              )
            : null;
        const observed = new Set();

        function observePlaceholders() {
          if (!observer) return;
          const current = new Set(view.dom.querySelectorAll(':scope > .md-chunk'));
          for (const element of observed) {
            if (!current.has(element)) {
              observer.unobserve(element);
              observed.delete(element);
              near.delete(element);
            }
          }
          for (const element of current) {
            if (!observed.has(element)) {
              observer.observe(element);
              observed.add(element);
            }
          }
        }

        // Keeps the first block on screen where it was while chunks above it change size; a
        // view at the start or the end of the document stays there.
        function keepingScroll(change) {
          const scroller = scrollerOf(view.dom);
          const atStart = scroller.scrollTop <= 0;
          const atEnd = !atStart && scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
          if (atStart || atEnd) {
            change();
            scroller.scrollTop = atStart ? 0 : scroller.scrollHeight;
            return;
          }
          const top = scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
          let anchor = null;
          let anchorTop = 0;
          for (const element of view.dom.children) {
            const rect = element.getBoundingClientRect();
            if (rect.bottom > top) {
              anchor = element;
              anchorTop = rect.top;
              break;
            }
          }
          change();
          if (anchor && anchor.isConnected) {
            const delta = anchor.getBoundingClientRect().top - anchorTop;
            if (Math.abs(delta) > 1) scroller.scrollTop += delta;
          }
        }

        // Parses chunks ahead: in the chunk parser, or here in idle time without one.
        function prefetch(indexes) {
          if (usingWorker()) {
            lazy.parses.want(indexes.filter((index) => chunks[index] && !chunks[index].blocks));
            return;
          }
          requestIdle(() => {
            if (destroyed) return;
            for (const index of indexes) {
              const chunk = chunks[index];
              if (chunk && !chunk.blocks) {
                blocksOf(chunk);
                remember(index);
                // One chunk per idle period keeps typing and scrolling smooth.
                prefetch(indexes.filter((other) => other !== index));
                return;
              }
            }
          });
        }

        // The chunks of a placeholder element that lie near the viewport, from the heights
        // its chunks are expected to take (scaled to the height it has).
        function chunksNear(element) {
          const first = Number(element.dataset.chunk);
          const count = Number(element.dataset.count ?? 1);
          if (Number.isNaN(first) || !element.isConnected) return [];
          const rect = element.getBoundingClientRect();
          if (!(count > 1)) return [{ index: first, distance: 0, visible: rect.bottom > 0 && rect.top < window.innerHeight }];
          let total = 0;
          for (let i = first; i < first + count; i++) total += chunkHeight(chunks[i]);
          const scale = total > 0 ? rect.height / total : 1;
          const middle = window.innerHeight / 2;
          const near = [];
          let top = rect.top;
          for (let i = first; i < first + count; i++) {
            const bottom = top + chunkHeight(chunks[i]) * scale;
            if (bottom >= -NEAR_MARGIN && top <= window.innerHeight + NEAR_MARGIN) {
              near.push({ index: i, distance: Math.abs((top + bottom) / 2 - middle), visible: bottom > 0 && top < window.innerHeight });
            }
            top = bottom;
          }
          // Nearest the middle of the viewport first, and only a few at once.
          near.sort((a, b) => a.distance - b.distance);
          return near.slice(0, EXPAND_AT_ONCE);
        }

        // Which near chunks to swap in now. With the chunk parser, a chunk is swapped in
        // once its answer is here; one on screen whose answer takes longer than WORKER_WAIT
        // is parsed here after all. The others wait (their placeholders show their text).
        function choose(candidates) {
          const now = performance.now();
          const expand = [];
          const waiting = [];
          let onScreenWaiting = false;
          const worker = usingWorker();
          const limit = worker ? EXPAND_PER_FRAME : Infinity;
          let more = false;
          for (const { index, visible } of candidates) {
            if (!worker || chunks[index].blocks || lazy.parses.has(index)) {
              if (expand.length < limit) expand.push(index);
              else more = true;
              continue;
            }
            if (visible) {
              // Where a fling has just stopped, the chunks on screen are what the user
              // waits for: they are parsed here at once, without waiting for the worker.
              const since = waitingSince.get(index) ?? (settling ? now - WORKER_WAIT : now);
              waitingSince.set(index, since);
              if (now - since >= WORKER_WAIT && expand.length < limit) {
                expand.push(index);
                continue;
              }
              onScreenWaiting = true;
            }
            waiting.push(index);
          }
          for (const index of waitingSince.keys()) {
            if (!waiting.includes(index)) waitingSince.delete(index);
          }
          return { expand, waiting, onScreenWaiting, more };
        }

        // While the view flies past, nothing is swapped in or parsed (the parse queue is
        // emptied when the fling begins): what it passes is gone before an answer could
        // come, and the worker would only take the CPU the scrolling needs. The fling
        // timer asks again once the view has settled.
        const inFling = () => usingWorker() && performance.now() < flingUntil;

        function schedule() {
          if (frame !== null || destroyed || inFling()) return;
          frame = requestAnimationFrame(() => {
            frame = null;
            if (destroyed || inFling()) return;
            const candidates = [...near].flatMap(chunksNear).sort((a, b) => a.distance - b.distance);
            if (candidates.length === 0) return;
            const { expand, waiting, onScreenWaiting, more } = choose(candidates);
            settling = false;
            if (expand.length) keepingScroll(() => swap(view, { expand }));
            if (more) schedule();
            const indexes = candidates.map((candidate) => candidate.index);
            const next = Math.max(...indexes) + 1;
            const previous = Math.min(...indexes) - 1;
            const ahead = usingWorker() ? [next, next + 1, next + 2, next + 3, previous] : [next, next + 1, previous];
            prefetch([...waiting, ...ahead.filter((i) => i >= 0 && i < chunks.length)]);
            if (onScreenWaiting && waitTimer === null) {
              waitTimer = setTimeout(() => {
                waitTimer = null;
                schedule();
              }, WORKER_WAIT);
            }
          });
        }

        // Puts back untouched chunks that are far from the viewport. Each placeholder keeps
        // the height its chunk had on screen, so nothing around it moves.
        function collapseFar() {
          collapseTimer = null;
          if (destroyed) return;
          // Measuring the chunks on screen would lay the page out in the middle of a fling.
          if (inFling()) {
            collapseTimer = setTimeout(collapseFar, COLLAPSE_EVERY);
            return;
          }
          const placed = layout(view.state.doc);
          const viewport = window.innerHeight;
          const collapse = [];
          const leaving = [];
          // The chunk that holds the selection stays: put back, it would leave the caret
          // wherever its text went (even in a code block's editor, which scrolls to it).
          const { from: selectedFrom, to: selectedTo } = view.state.selection;
          for (const [index, at] of placed) {
            if (at.placeholder) continue;
            if (selectedTo >= at.from && selectedFrom <= at.to) continue;
            const first = view.nodeDOM(at.from);
            const lastNode = view.state.doc.resolve(at.to).nodeBefore;
            const last = lastNode ? view.nodeDOM(at.to - lastNode.nodeSize) : first;
            if (!(first instanceof Element) || !(last instanceof Element)) continue;
            const top = first.getBoundingClientRect().top;
            const bottom = last.getBoundingClientRect().bottom;
            if (bottom < -FAR_DISTANCE || top > viewport + FAR_DISTANCE) {
              const next = last.nextElementSibling;
              const end = next ? next.getBoundingClientRect().top : bottom;
              chunks[index].height = Math.max(1, Math.round(end - top));
              collapse.push(index);
              leaving.push([first, chunks[index].source.length]);
            }
          }
          if (collapse.length) keepingScroll(() => swap(view, { collapse }));
          // The DOM now out of the page is garbage the collector cannot see.
          const weighing = performance.now();
          let weighed = 0;
          for (const [dom, bytes] of leaving) {
            if (!dom.isConnected && weighForCollector(dom, bytes * BYTES_PER_SOURCE_BYTE)) weighed++;
          }
          if (weighed) recordSpan('veltrin-chunk-weigh', weighing);
        }

        // At most one put-back every COLLAPSE_EVERY ms while scrolling goes on, and one
        // after it stops.
        function onScroll(event) {
          if (collapseTimer === null) collapseTimer = setTimeout(collapseFar, COLLAPSE_EVERY);
          const scroller = event?.target === document ? document.scrollingElement : event?.target;
          if (!(scroller instanceof Element) || !scroller.contains(view.dom)) return;
          scrolled = true;
          const top = scroller.scrollTop;
          if (lastScrollTop !== null && Math.abs(top - lastScrollTop) > window.innerHeight) {
            flingUntil = performance.now() + FLING_SETTLE;
            if (usingWorker()) lazy.parses.want([]);
            settling = false;
            clearTimeout(flingTimer);
            flingTimer = setTimeout(() => {
              flingTimer = null;
              settling = true;
              schedule();
            }, FLING_SETTLE + 10);
          }
          lastScrollTop = top;
        }

        // A link to a heading of this document ("#id"), from outside the editable text (the
        // link preview) or as the page's address, scrolls to the heading.
        function followAnchor(event) {
          const anchor = event.target instanceof Element ? event.target.closest('a[href^="#"]') : null;
          const root = view.dom.closest('.milkdown') ?? view.dom.parentElement;
          if (!anchor || anchor.isContentEditable || !root?.contains(anchor)) return;
          const id = fragmentId(anchor.getAttribute('href'));
          if (id && revealHeading(view, id)) event.preventDefault();
        }
        function onHashChange() {
          const id = fragmentId(location.hash);
          if (id) revealHeading(view, id);
        }

        // The document's own moves (document-keys.js), taken before the editor's keymaps
        // and before a code block's editor.
        const onKeyDown = (event) => documentKeys.handleKeyDown(view, event);
        view.dom.addEventListener('keydown', onKeyDown, true);
        window.addEventListener('scroll', onScroll, true);
        document.addEventListener('click', followAnchor, true);
        window.addEventListener('hashchange', onHashChange);
        observePlaceholders();
        if (chunks.length > 1) prefetch([1, 2]);

        return {
          // Placeholders come and go only with the top-level blocks: typing inside a block
          // costs no scan of the page.
          update(updated, previous) {
            if (!swappedSinceScan && updated.state.doc.childCount === previous.doc.childCount) return;
            swappedSinceScan = false;
            observePlaceholders();
          },
          destroy() {
            destroyed = true;
            observer?.disconnect();
            if (frame !== null) cancelAnimationFrame(frame);
            clearTimeout(collapseTimer);
            clearTimeout(waitTimer);
            clearTimeout(flingTimer);
            lazy.parses?.close();
            lazy.parses = null;
            view.dom.removeEventListener('keydown', onKeyDown, true);
            window.removeEventListener('scroll', onScroll, true);
            document.removeEventListener('click', followAnchor, true);
            window.removeEventListener('hashchange', onHashChange);
          },
        };
      },
    });
  }

  return lazyPlugin;
}
