import { afterEach, describe, expect, it } from 'vitest';
import { KEPT_PER_NAME, recordSpan } from '../../page/timeline.js';

const spans = (name) => performance.getEntriesByName(name, 'measure');

afterEach(() => performance.clearMeasures());

describe('spans in the timeline', () => {
  it('keeps at most a bounded number of one name, the newest among them, and leaves other names alone', () => {
    recordSpan('other', 0, 1);
    for (let i = 0; i <= KEPT_PER_NAME + 10; i++) recordSpan('busy', i, i + 0.5);
    expect(spans('busy').length).toBeLessThanOrEqual(KEPT_PER_NAME);
    expect(spans('busy').at(-1).startTime).toBe(KEPT_PER_NAME + 10);
    expect(spans('other')).toHaveLength(1);
  });

  it('leaves out a span on a clock the timeline refuses, and goes on', () => {
    recordSpan('odd', -5, -1);
    recordSpan('odd', 1, 2);
    expect(spans('odd').map((span) => span.startTime)).toEqual([1]);
  });
});
