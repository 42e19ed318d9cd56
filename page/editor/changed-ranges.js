// The parts of a document that transactions changed, as [from, to] ranges in
// the coordinates of the document after them. Plugins that keep something in
// step with the document look at these ranges only, instead of walking the
// whole document after every keystroke.

// The ranges that `tr` changed, in the coordinates of `tr.doc`. A step that
// only changes a node's attributes or marks maps no positions, so the node it
// names counts as its range.
export function changedRanges(tr) {
  let ranges = [];
  tr.steps.forEach((step, index) => {
    const map = tr.mapping.maps[index];
    ranges = ranges.map(([from, to]) => [map.map(from, -1), map.map(to, 1)]);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => ranges.push([newStart, newEnd]));
    if (typeof step.pos === 'number') ranges.push([step.pos, step.pos + 1]);
  });
  return ranges;
}

// `ranges` (of the document before `tr`) carried over to the document after
// it, together with the ranges `tr` changed; overlapping ranges are merged,
// so the list stays short however many transactions it spans.
export function carriedRanges(ranges, tr) {
  const carried = ranges.map(([from, to]) => [tr.mapping.map(from, -1), tr.mapping.map(to, 1)]);
  const all = carried.concat(changedRanges(tr)).sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const [from, to] of all) {
    const last = merged[merged.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  return merged;
}

// Each range widened by one position on both sides (so nodes that merely
// touch it count as well) and clipped to the document.
export function widened(ranges, doc) {
  const size = doc.content.size;
  return ranges.map(([from, to]) => [Math.max(0, from - 1), Math.min(size, to + 1)]);
}
