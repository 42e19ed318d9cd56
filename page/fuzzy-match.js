// Subsequence matching for the quick open palette: a path matches when the query's
// characters appear in it in order, without case. The score prefers characters that start
// a word (after "/", "-", "_", ".", a space, or a lower-case letter before a capital), runs
// of consecutive characters and characters in the file's own name over its folders, and a
// shorter path when all else is equal.

const SEPARATORS = new Set(['/', '\\', '-', '_', '.', ' ']);

const START_BONUS = 8;
const CAMEL_BONUS = 6;
const RUN_BONUS = 7;
const NAME_BONUS = 3;
const GAP_PENALTY = 3;

function bonusAt(text, lower, index, nameStart) {
  let bonus = 1;
  if (index === 0 || SEPARATORS.has(text[index - 1])) bonus += START_BONUS;
  else if (text[index] !== lower[index] && text[index - 1] === lower[index - 1]) bonus += CAMEL_BONUS;
  if (index >= nameStart) bonus += NAME_BONUS;
  return bonus;
}

// The best way to match `query` in `text`: { score, positions } (the indices of `text` the
// query's characters matched), or null when `text` does not hold the query in order.
// An empty query matches everything with score 0.
export function fuzzyMatch(query, text) {
  if (!query) return { score: -text.length / 100, positions: [] };
  const q = query.toLowerCase();
  const lower = text.toLowerCase();
  // A quick test first: most paths fail it and cost no more than this scan.
  if (lower.length !== text.length) return plainFallback(q, lower);
  for (let i = 0, j = 0; i < q.length; i += 1, j += 1) {
    j = lower.indexOf(q[i], j);
    if (j === -1) return null;
  }
  const n = text.length;
  const m = q.length;
  const nameStart = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\')) + 1;
  // score[i * n + j]: the best score with query character i matched at text index j.
  const none = -Infinity;
  const score = new Float64Array(m * n).fill(none);
  const from = new Int32Array(m * n).fill(-1);
  for (let i = 0; i < m; i += 1) {
    // The best of row i - 1 at an index before j - 1, and where it was.
    let best = none;
    let bestAt = -1;
    for (let j = i; j < n; j += 1) {
      if (i > 0 && j >= 2) {
        const previous = score[(i - 1) * n + j - 2];
        if (previous > best) {
          best = previous;
          bestAt = j - 2;
        }
      }
      if (lower[j] !== q[i]) continue;
      const bonus = bonusAt(text, lower, j, nameStart);
      if (i === 0) {
        score[j] = bonus - j * 0.01;
        continue;
      }
      const run = score[(i - 1) * n + j - 1];
      const viaRun = run === none ? none : run + RUN_BONUS;
      const viaGap = best === none ? none : best - GAP_PENALTY;
      if (viaRun === none && viaGap === none) continue;
      if (viaRun >= viaGap) {
        score[i * n + j] = viaRun + bonus;
        from[i * n + j] = j - 1;
      } else {
        score[i * n + j] = viaGap + bonus;
        from[i * n + j] = bestAt;
      }
    }
  }
  let end = -1;
  let top = none;
  for (let j = m - 1; j < n; j += 1) {
    if (score[(m - 1) * n + j] > top) {
      top = score[(m - 1) * n + j];
      end = j;
    }
  }
  if (end === -1) return null;
  const positions = new Array(m);
  for (let i = m - 1, j = end; i >= 0; i -= 1) {
    positions[i] = j;
    j = from[i * n + j];
  }
  return { score: top - n / 100, positions };
}

// Text whose lower-case form has another length (a few special letters): matched in order
// without the finer score, and without positions to mark.
function plainFallback(q, lower) {
  for (let i = 0, j = 0; i < q.length; i += 1, j += 1) {
    j = lower.indexOf(q[i], j);
    if (j === -1) return null;
  }
  return { score: -lower.length / 100, positions: [] };
}

// Rows of the score table, reused from call to call: ranking thousands of paths per key
// press must not allocate a table for each.
let previousRow = new Float64Array(256);
let currentRow = new Float64Array(256);

// The score fuzzyMatch gives, or null, without the positions: two rows of its table.
export function fuzzyScore(query, text) {
  if (!query) return -text.length / 100;
  const q = query.toLowerCase();
  const lower = text.toLowerCase();
  if (lower.length !== text.length) return plainFallback(q, lower)?.score ?? null;
  for (let i = 0, j = 0; i < q.length; i += 1, j += 1) {
    j = lower.indexOf(q[i], j);
    if (j === -1) return null;
  }
  const n = text.length;
  if (previousRow.length < n) {
    previousRow = new Float64Array(n * 2);
    currentRow = new Float64Array(n * 2);
  }
  const nameStart = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\')) + 1;
  let prev = previousRow;
  let row = currentRow;
  for (let i = 0; i < q.length; i += 1) {
    let best = -Infinity;
    row.fill(-Infinity, 0, n);
    for (let j = i; j < n; j += 1) {
      if (i > 0 && j >= 2 && prev[j - 2] > best) best = prev[j - 2];
      if (lower[j] !== q[i]) continue;
      const bonus = bonusAt(text, lower, j, nameStart);
      if (i === 0) {
        row[j] = bonus - j * 0.01;
        continue;
      }
      const viaRun = prev[j - 1] + RUN_BONUS;
      const viaGap = best - GAP_PENALTY;
      const via = viaRun >= viaGap ? viaRun : viaGap;
      if (via !== -Infinity) row[j] = via + bonus;
    }
    [prev, row] = [row, prev];
  }
  let top = -Infinity;
  for (let j = q.length - 1; j < n; j += 1) if (prev[j] > top) top = prev[j];
  return top === -Infinity ? null : top - n / 100;
}

// The items whose `key(item)` matches `query`, best first (ties in their given order), at
// most `limit` of them, each as { item, positions }.
// The positions to mark are worked out for the items answered only.
export function rankMatches(items, query, { key = (item) => item, limit = Infinity } = {}) {
  const ranked = [];
  items.forEach((item, index) => {
    const score = fuzzyScore(query, key(item));
    if (score !== null) ranked.push({ item, index, score });
  });
  ranked.sort((a, b) => b.score - a.score || a.index - b.index);
  return ranked.slice(0, limit).map(({ item }) => ({ item, positions: fuzzyMatch(query, key(item))?.positions ?? [] }));
}
