import { describe, expect, it } from 'vitest';
import { escapeNonAscii } from '../../tools/ascii-scripts.js';

// Each snippet is a script expression; escaped, it must be ASCII and evaluate to the same.
describe('escapeNonAscii', () => {
  it.each([
    ['a string', '"né — ●"'],
    ['a regular expression class', '/^[₊₋₀₁ₐ]+$/.test("₀ₐ₊")'],
    ['an identity escape in a regular expression', '/\\é/.test("é")'],
    ['an escaped backslash before a character', '/\\\\é/.test("\\\\é")'],
    ['an astral character with the u flag', '/^😀$/u.test("😀") && "😀".length'],
    ['an astral character in a class without the u flag', '"😀".replace(/[😀]/g, "x")'],
    ['an identifier', '(() => { const café = 1; return café + 1; })()'],
  ])('%s', (_case, source) => {
    const escaped = escapeNonAscii(source);
    expect(escaped).toMatch(/^[\x00-\x7f]*$/);
    expect((0, eval)(escaped)).toEqual((0, eval)(source));
  });
});
