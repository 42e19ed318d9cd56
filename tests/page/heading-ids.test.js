// Heading ids as GitHub makes them: the rule for one heading's text, and how repeats are
// numbered.

import { describe, expect, it } from 'vitest';
import { headingSlug, numberedIds } from '../../page/editor/heading-ids.js';

describe("a heading's id", () => {
  it.each([
    ['Installation', 'installation'],
    ['General Options:', 'general-options'],
    ['What is `fzf`? (and why)', 'what-is-fzf-and-why'],
    ['C++ & C#: a comparison!', 'c--c-a-comparison'],
    ['snake_case and kebab-case', 'snake_case-and-kebab-case'],
    ['  Two  spaces  ', '--two--spaces--'],
    ['1.2.3 Release notes', '123-release-notes'],
    ['Übersicht der Änderungen', 'übersicht-der-änderungen'],
    ['Привет, мир', 'привет-мир'],
    ['日本語の見出し', '日本語の見出し'],
    ['Café naïve', 'café-naïve'],
    ['🚀 Quickstart', '-quickstart'],
    ['Emoji 👍🏽 inside', 'emoji--inside'],
    ['Thanks ❤️', 'thanks-'],
    ['"Quotes" — and dashes – here', 'quotes--and-dashes--here'],
    ['<Tag> & [brackets] {braces}', 'tag--brackets-braces'],
    ['Ⅻ roman ½', 'ⅻ-roman-½'],
  ])('%j is %j', (text, id) => {
    expect(headingSlug(text)).toBe(id);
  });
});

describe('repeated ids', () => {
  it.each([
    ['one of each stays as it is', ['a', 'b'], ['a', 'b']],
    ['repeats count from 1', ['usage', 'usage', 'usage'], ['usage', 'usage-1', 'usage-2']],
    ['a number a heading took is skipped', ['usage', 'usage-1', 'usage'], ['usage', 'usage-1', 'usage-2']],
    ['a heading after a numbered one takes the next free number', ['x', 'x', 'x-1'], ['x', 'x-1', 'x-1-1']],
    ['empty ids are numbered too', ['', ''], ['', '-1']],
    ['names of object properties count like any other', ['constructor', 'constructor', '__proto__', '__proto__'], ['constructor', 'constructor-1', '__proto__', '__proto__-1']],
  ])('%s', (_rule, bases, ids) => {
    expect(numberedIds(bases)).toEqual(ids);
  });
});

describe("a heading whose id is one of the page's own elements'", () => {
  it.each([
    ['toast', true],
    ['main', true],
    ['installation', false],
  ])('%s', async (id, prefixed) => {
    const { headingElementId } = await import('../../page/editor/heading-ids.js');
    document.body.innerHTML = '<div id="main"><div class="ProseMirror"><h2 id="installation">Installation</h2><h2 id="toast">Toast</h2></div></div><div id="toast"></div>';
    expect(headingElementId(id)).toBe(prefixed ? `user-content-${id}` : id);
    document.body.innerHTML = '';
  });
});
