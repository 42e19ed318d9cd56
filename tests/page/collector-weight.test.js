import { describe, expect, test } from 'vitest';
import { weighForCollector, weightOf } from '../../page/editor/collector-weight.js';

describe('a weight for the collector', () => {
  test('hangs whole WebAssembly pages of at least the size asked for on the object', () => {
    const dom = {};
    expect(weighForCollector(dom, 100_000)).toBe(true);
    expect(weightOf(dom)).toBe(2 * 65536);
    // Nothing of it shows among the object's own keys.
    expect(Object.keys(dom)).toEqual([]);
  });

  test.each([
    ['no object', null, 1000],
    ['no size', {}, 0],
    ['a size that is not a number', {}, Number.NaN],
    ['more than the engine will reserve', {}, 2 ** 40],
  ])('%s: the object goes unweighted and nothing throws', (_, target, bytes) => {
    expect(weighForCollector(target, bytes)).toBe(false);
    expect(weightOf(target)).toBe(0);
  });
});
