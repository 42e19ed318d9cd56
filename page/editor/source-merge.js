// Writes an edit onto the source text of the blocks it changed, character by character: the
// blocks are serialised as they were parsed (`before`) and as they are now (`after`); the
// difference between the two is what the user changed, and it is applied to the source
// text at the places that line up with `before`. What the user did not change keeps the
// form it has in the file: reference links, emphasis delimiters, escapes, autolinks, hard
// breaks. The caller checks the result by parsing it (a merge can mean something else).

import { diffChars } from 'diff';

// Lining up the source with its serialisation costs time in the number of differences
// between them; past these, the merge gives up (the caller falls back).
const MAX_ALIGN_EDITS = 2000;
const ALIGN_TIMEOUT_MS = 40;

const reversed = (text) => Array.from(text).reverse().join('');

// Segments that line up `source` with `before`: { from, to } in `before`, { start, end } in
// the source, and whether the two are equal there. Null when they are too far apart.
// `fromEnd` lines them up from their ends: where the characters the two share can be paired
// in more than one way (a link's address against the label of its reference), the pairing
// found from the end differs, and may leave room for a change the other one does not.
export function alignSource(source, before, fromEnd = false) {
  const options = { maxEditLength: MAX_ALIGN_EDITS, timeout: ALIGN_TIMEOUT_MS };
  let parts = fromEnd ? diffChars(reversed(source), reversed(before), options) : diffChars(source, before, options);
  if (!parts) return null;
  if (fromEnd) parts = parts.reverse().map((part) => ({ ...part, value: reversed(part.value) }));
  const segments = [];
  let s = 0;
  let b = 0;
  for (const part of parts) {
    const length = part.value.length;
    if (part.added) {
      // Only in the serialisation.
      segments.push({ from: b, to: b + length, start: s, end: s, equal: false });
      b += length;
    } else if (part.removed) {
      // Only in the source.
      segments.push({ from: b, to: b, start: s, end: s + length, equal: false });
      s += length;
    } else {
      segments.push({ from: b, to: b + length, start: s, end: s + length, equal: true });
      s += length;
      b += length;
    }
  }
  return segments;
}

// The source position of position `at` of `before`, where `side` says which way a point
// between a source-only run and its neighbours leans ('left': before it, 'right': after
// it). Null when `at` lies inside text that only the serialisation has.
function sourcePosition(segments, at, side) {
  let found = null;
  for (const segment of segments) {
    if (segment.equal && at >= segment.from && at <= segment.to) {
      const position = segment.start + (at - segment.from);
      if (found === null || side === 'right') found = position;
      if (side === 'left') return found;
    } else if (!segment.equal && segment.from < at && at < segment.to) {
      return null;
    } else if (!segment.equal && segment.from === segment.to && segment.from === at) {
      // A source-only run at this point.
      if (side === 'left') return found ?? segment.start;
      found = segment.end;
    } else if (segment.from > at) break;
  }
  return found;
}

// The changes from `before` to `after`, as { from, to, text }: `before.slice(from, to)`
// replaced by `text`; null when there are too many to find in time.
function changes(before, after) {
  const parts = diffChars(before, after, { maxEditLength: MAX_ALIGN_EDITS, timeout: ALIGN_TIMEOUT_MS });
  if (!parts) return null;
  const hunks = [];
  let at = 0;
  let open = null;
  for (const part of parts) {
    if (part.added || part.removed) {
      open ??= { from: at, to: at, text: '' };
      if (part.added) open.text += part.value;
      else {
        at += part.value.length;
        open.to = at;
      }
    } else {
      if (open) hunks.push(open);
      open = null;
      at += part.value.length;
    }
  }
  if (open) hunks.push(open);
  return hunks;
}

const BLANKS = /^[ \t]*$/;

// `source` with the change from `before` to `after` applied, leaning insertions at
// ambiguous points to `side`, as { text, inserted }: `inserted` are the ranges of `text` that
// the change put in. Null when a change touches text that the source writes otherwise (the
// caller then falls back). `segments` is alignSource(source, before).
//
// A change that takes text out takes with it what only the source has at its edges (the
// source's form of what the serialisation writes there: "_" for "*", two spaces for a
// backslash break). With `keepBlanks`, blanks only the source has at its edges stay: an
// escape the serialisation drops next to a line's indentation is no reason to drop the
// indentation, though the alignment pairs the two.
export function mergeOntoSource(source, before, after, segments, side = 'left', keepBlanks = false) {
  if (!segments) return null;
  let merged = source;
  const hunks = changes(before, after);
  if (!hunks) return null;
  const inserted = [];
  let lastStart = Infinity;
  for (let i = hunks.length - 1; i >= 0; i--) {
    const { from, to, text } = hunks[i];
    let start = sourcePosition(segments, from, from === to ? side : 'left');
    // Text added at the very end goes at the end of the source, whatever the alignment made
    // of the serialisation's last characters (a dot in a link's address taken for the last
    // full stop).
    if (start === null && from === to && from === before.length) start = source.length;
    let end = from === to ? start : sourcePosition(segments, to, 'right');
    if (keepBlanks && from !== to && start !== null && end !== null) {
      const inner = sourcePosition(segments, from, 'right');
      if (inner !== null && inner <= end && BLANKS.test(source.slice(start, inner))) start = inner;
      const innerEnd = sourcePosition(segments, to, 'left');
      if (innerEnd !== null && innerEnd >= start && BLANKS.test(source.slice(innerEnd, end))) end = innerEnd;
    }
    // Hunks are applied from the last to the first; one that would reach into text already
    // changed cannot be placed.
    if (start === null || end === null || end < start || end > lastStart) return null;
    merged = merged.slice(0, start) + text + merged.slice(end);
    const shift = text.length - (end - start);
    for (const range of inserted) {
      range[0] += shift;
      range[1] += shift;
    }
    if (text) inserted.push([start, start + text.length]);
    lastStart = start;
  }
  return { text: merged, inserted };
}
