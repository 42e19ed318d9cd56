// Spans in the page's performance timeline, seen in the web inspector and counted by the
// benchmarks and tests (where chunks were parsed, what swaps and recovery copies cost).
//
// The timeline keeps every span it is given, and a long day with large documents adds tens
// of thousands (100,000 spans held 28 MiB of the web process). So at most KEPT_PER_NAME
// spans of one name are kept: past that, the name's spans are dropped and counted again.

export const KEPT_PER_NAME = 5000;

const kept = new Map();

// Records the span from `start` to `end` (the page's clock, ms) under `name`, with `detail`
// (optional) as its detail. A clock that is not the page's own gives spans the timeline
// refuses; they are left out.
export function recordSpan(name, start, end = globalThis.performance?.now(), detail = undefined) {
  const timeline = globalThis.performance;
  if (!timeline?.measure) return;
  try {
    const count = kept.get(name) ?? 0;
    if (count >= KEPT_PER_NAME) timeline.clearMeasures?.(name);
    timeline.measure(name, detail === undefined ? { start, end } : { start, end, detail });
    kept.set(name, count >= KEPT_PER_NAME ? 1 : count + 1);
  } catch {
    // not the page's clock, or no timeline
  }
}
