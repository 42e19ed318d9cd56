// The writer's merges as text in, text out: an edit (the change between two serialisations,
// `before` and `after`) written onto the source text of a block, each case the smallest
// source that shows one piece at fault.

import { describe, expect, it } from 'vitest';
import { compactTableRows, mergeTableRows } from '../../page/editor/line-merge.js';
import { alignSource, mergeOntoSource } from '../../page/editor/source-merge.js';

const merge = (source, before, after, side = 'left', keepBlanks = false) => mergeOntoSource(source, before, after, alignSource(source, before), side, keepBlanks)?.text ?? null;

describe('a change merged onto the source character by character', () => {
  it.each([
    // The serializer escapes "[1]" before the edit and not after it; the alignment pairs its
    // backslash with the source's indentation, and taking the backslash out took that too.
    ['an escape the serialisation drops keeps the indentation beside it', '   [1] The first\n   second line', '\\[1] The first\nsecond line', '[1] The **first**\nsecond line', true, '   [1] The **first**\n   second line'],
    ['without keeping blanks the indentation goes with the escape', '   [1] The first', '\\[1] The first', '[1] The **first**', false, '[1] The **first**'],
    // What only the source has in place of what the change takes out still goes with it.
    ['emphasis taken off takes the source\'s own delimiters', 'x _a_ y', 'x *a* y', 'x a y', true, 'x a y'],
    ['a hard break taken out takes its two spaces', 'foo  \nbar', 'foo\\\nbar', 'foobar', false, 'foobar'],
  ])('%s', (_what, source, before, after, keepBlanks, merged) => {
    expect(merge(source, before, after, 'left', keepBlanks)).toBe(merged);
  });

  // The alignment took the dot of "example.com" for the last full stop, so the end of the
  // serialisation lay in text the source writes as a reference: the merge gave up, and the
  // line was written as the serializer writes it (the reference links made inline).
  // The character alignment paired "](" of the serialisation past the image with letters of
  // the reference's label: text typed right after the image had nowhere to go, and the line
  // was written as the serializer writes it.
  it('lined up from the end, text typed after an image in a link goes after its reference', () => {
    const source = '[![Downloads][badge-downloads-image]][badge-downloads-url]';
    const before = '[![Downloads](https://img.shields.io/npm/dm/vfile-message.svg)](https://www.npmjs.com/package/vfile-message)';
    const at = before.indexOf('svg)') + 4;
    const after = `${before.slice(0, at)} more${before.slice(at)}`;
    expect(merge(source, before, after)).toBeNull();
    expect(mergeOntoSource(source, before, after, alignSource(source, before, true), 'right', true).text).toBe('[![Downloads][badge-downloads-image] more][badge-downloads-url]');
  });

  it('text added at the very end goes at the end of the source', () => {
    const source = 'See [two][] and [five].';
    const before = 'See [two](https://example.com/two) and [five](https://example.com/five "a title").';
    expect(merge(source, before, `${before}x`)).toBe('See [two][] and [five].x');
  });
});

describe('tables without the serializer\'s padding', () => {
  it('keeps the lines around them and the marks that hold them', () => {
    const serialized = '- item\n\n  | Name  | Value |\n  | :---- | ----: |\n  | a\\|b  | 1     |\n\n> | q | t |\n> | - | - |\n\nText | with a pipe';
    expect(compactTableRows(serialized)).toBe('- item\n\n  | Name | Value |\n  | :- | -: |\n  | a\\|b | 1 |\n\n> | q | t |\n> | - | - |\n\nText | with a pipe');
  });

  // A row of a table shown as code was compacted in one serialisation and not in the other
  // (where the edit made it no row), and the merge padded the code.
  it('leaves lines of code as they are', () => {
    const serialized = '```md\n| Marie      | Curie     |\n```\n\n| First name | Last name |\n| ---------- | --------- |';
    expect(compactTableRows(serialized)).toBe('```md\n| Marie      | Curie     |\n```\n\n| First name | Last name |\n| - | - |');
  });

  // The serializer pads every row to the widest cell: one typed character in a table inside a
  // list item changed every row of it, and the edited cell lost the source's padding.
  it.each([
    ['a cell made wider changes that cell alone', '- item\n\n   | A   | B   |\n   | --- | --- |\n   | 1   | 2   |', '- item\n\n  | A | B |\n  | - | - |\n  | 1 | 2 |', '- item\n\n  | A  | B |\n  | -- | - |\n  | 1x | 2 |', '- item\n\n   | A   | B   |\n   | --- | --- |\n   | 1x   | 2   |'],
    ['an edited cell keeps its padding', '1. item\n\n   | Name      | Value |\n   |-----------|-------|\n   | a         | b     |', '1. item\n\n   | Name | Value |\n   | ---- | ----- |\n   | a    | b     |', '1. item\n\n   | Name | Value |\n   | ---- | ----- |\n   | ax   | b     |', '1. item\n\n   | Name      | Value |\n   |-----------|-------|\n   | ax         | b     |'],
  ])('%s', (_what, source, before, after, merged) => {
    expect(merge(source, compactTableRows(before), compactTableRows(after), 'left', true)).toBe(merged);
  });

  it('an edited row of a file of carriage returns keeps its padding', () => {
    const own = '| cell | formula |\r| ---- | ------- |\r| one  | two     |';
    const before = '| cell | formula |\n| ---- | ------- |\n| one  | two     |';
    const after = '| cell | formula a\\_b |\n| ---- | ------------ |\n| one  | two          |';
    expect(mergeTableRows(own, before, after, '\r')).toBe('| cell | formula a\\_b |\r| ---- | ------- |\r| one  | two     |');
  });
});
