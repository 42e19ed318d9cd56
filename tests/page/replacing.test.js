// Replacing in a chunk's Markdown source must give the document that replacing the text in
// the editor gives. A seeded fuzzer checks that over the installed READMEs and change logs
// (and the fuzz fixtures): a word of the text, options and a replacement at random; wherever
// the source is replaced, its parse must equal the parse of the original with the matches
// replaced as the editor replaces them. A failure is shrunk to the fewest lines that still
// show it. FUZZ_REPLACE_CASES (600) and FUZZ_REPLACE_SEED (1) choose the run.

import { parserCtx } from '@milkdown/kit/core';
import { EditorState } from '@milkdown/kit/prose/state';
import { describe, expect, it } from 'vitest';
import { matchesIn, matchesInNode, plainMarkdown, queryPattern } from '../../page/find/find-search.js';
import { replaceInSource, replacementTransaction, replacesInSource } from '../../page/find/replacing.js';
import { scanMarkdown } from '../../page/editor/markdown-chunks.js';
import { fuzzDocuments, windowOf } from './edit-fuzz-documents.js';
import { createRandom } from './edit-fuzz-ops.js';
import { openEditor, useRealEditors } from './real-editor.js';

useRealEditors();

const cases = Number(process.env.FUZZ_REPLACE_CASES ?? 600);
const seed = Number(process.env.FUZZ_REPLACE_SEED ?? 1);

const replace = (source, query, text, { matchCase = false, wholeWord = false } = {}) =>
  replaceInSource(source, queryPattern(query, { matchCase }), wholeWord, text);

describe('replacing in the source', () => {
  it.each([
    ['plain words', 'The outline of it.\n', 'The sketch of it.\n'],
    ['emphasis around the word', 'An **outline** and _outline_ here.\n', 'An **sketch** and _sketch_ here.\n'],
    ['a heading, a list item, a quote and a table cell', '# Outline\n\n- outline\n\n> outline\n\n| outline | x |\n| --- | --- |\n', '# sketch\n\n- sketch\n\n> sketch\n\n| sketch | x |\n| --- | --- |\n'],
    ['code with a dollar sign', '```bash\necho "$f" >> outline.log\n```\n', '```bash\necho "$f" >> sketch.log\n```\n'],
    ['code keeps the replacement as text', '```\nthe outline\n```\n\n`outline`\n', '```\nthe sketch\n```\n\n`sketch`\n'],
    ['line ends as they were', 'outline one\r\n\r\noutline two\r', 'sketch one\r\n\r\nsketch two\r'],
    ['a word after a link with the word in its target', 'See [text](https://example.com/outline) outline.\n', 'See [text](https://example.com/outline) sketch.\n'],
    ['the text of an inline link, not its target', 'See [the outline](https://example.com/outline "outline") here.\n', 'See [the sketch](https://example.com/outline "outline") here.\n'],
    ['code spans are text, brackets and all', 'Call `outline[0] <x` now.\n', 'Call `sketch[0] <x` now.\n'],
    ['a line with links, tags and addresses, the word outside them', 'The outline: [docs](https://example.com/x), <b>bold</b> and <https://example.com>.\n', 'The sketch: [docs](https://example.com/x), <b>bold</b> and <https://example.com>.\n'],
    ['a line without a match is left alone, syntax and all', 'An outline.\n\nSee [the docs](https://example.com/docs).\n', 'An sketch.\n\nSee [the docs](https://example.com/docs).\n'],
  ])('%s', (_what, source, expected) => {
    expect(replace(source, 'outline', 'sketch')).toBe(expected);
  });

  // Lines whose word may be syntax, or whose reader's text would change otherwise: the chunk
  // is parsed and replaced in the editor instead.
  it.each([
    ['a reference label', 'See [outline][] here.\n\n[outline]: https://example.com\n'],
    ['a definition title on its own line', '[api]: https://example.com\n  "The outline"\n'],
    ['a line inside an HTML block', '<div>\nThe outline\n</div>\n'],
    ['a line inside an HTML comment, blank lines and all', '<!--\n\nThe outline\n-->\n'],
    ['an autolink', 'At www.outline.com today.\n'],
    ['an entity', 'Tom &outline; here.\n'],
    ['an escape', 'A \\outline here.\n'],
    ['a word that is not one in what the reader sees', '_outline_ **outline**x\n'],
    ['a replacement that would start a list', 'outline. Then more.\n'],
    ['a link text that is its own label', 'See [outline] and [outline][] here.\n\n[outline]: https://example.com\n'],
    ['an image', 'An ![outline](pic.png) here.\n'],
    ['an address', 'Mail outline@example.com now.\n'],
    ['text that looks like a tag', 'It prints <outline 78 e0> here.\n'],
    ['what looks like a link target in code', '```\n[a](outline)\n```\n'],
    ['a link target on the line after its text', 'See [the docs](\nhttps://example.com "outline") here.\n'],
    ['the rest of a tag begun on the line before', 'A <span\ntitle="outline">x</span>\n'],
  ])('%s is not replaced in the source', (_what, source) => {
    expect(replace(source, 'outline', '2', { wholeWord: true })).toBeNull();
  });

  it('a reference after code that looks like HTML is still a reference', () => {
    // The code's `<p>` line starts no HTML block, so the fence closes where it does.
    const source = '```html\n<p>x</p>\n```\n\nTyped with [outline][].\n';
    expect(replaceInSource(source, queryPattern('outline'), false, 'sketch', { defined: (label) => label === 'outline' })).toBeNull();
  });

  it('only words are replaced in sources', () => {
    expect(replacesInSource('outline', 'two words')).toBe(true);
    for (const [query, text] of [['outline', ''], ['outline', '*x*'], ['a.b', 'c'], ['outline', ' lead'], ['outline', 'trail ']]) {
      expect(replacesInSource(query, text)).toBe(false);
    }
  });
});

// The parse of `source` with every match replaced as the editor replaces it.
function replacedInEditor(parse, source, pattern, wholeWord, text) {
  const state = EditorState.create({ doc: parse(source) });
  const matches = [];
  state.doc.forEach((node, offset) => matches.push(...matchesInNode(node, offset, pattern, wholeWord)));
  return replacementTransaction(state, matches, text).doc;
}

// Whether replacing in the source of `source` fails to give the editor's document.
function failure(parse, source, { query, matchCase, wholeWord, text }) {
  const pattern = queryPattern(query, { matchCase });
  const labels = new Set(scanMarkdown(source, Infinity).definitions.map((definition) => definition.label));
  const next = replaceInSource(source, pattern, wholeWord, text, { defined: (label) => labels.has(label) });
  if (next === null || next === source) return null;
  const expected = JSON.stringify(replacedInEditor(parse, source, pattern, wholeWord, text).toJSON());
  const got = JSON.stringify(parse(next).toJSON());
  return expected === got ? null : { expected, got, next };
}

// The fewest lines of `source` that still fail.
function shrink(parse, source, options) {
  let lines = source.split('\n');
  for (let size = Math.ceil(lines.length / 2); size >= 1; size = size === 1 ? 0 : Math.ceil(size / 2)) {
    for (let at = 0; at < lines.length; ) {
      const fewer = [...lines.slice(0, at), ...lines.slice(at + size)];
      if (failure(parse, fewer.join('\n'), options)) lines = fewer;
      else at += size;
    }
  }
  return lines.join('\n');
}

const REPLACEMENTS = ['zq', 'Sketch', 'two words', 'x1', 'Überblick'];

describe('replacing in the source gives what replacing in the editor gives', () => {
  it(`on real Markdown (${cases} cases from seed ${seed})`, async () => {
    const { crepe } = await openEditor('');
    const parse = crepe.editor.action((ctx) => ctx.get(parserCtx));
    const documents = fuzzDocuments();
    const random = createRandom(seed);
    let replaced = 0;
    for (let n = 0; n < cases; n++) {
      const { name, text } = random.pick(documents);
      const source = windowOf(text, random.fraction());
      const words = plainMarkdown(source).match(/[\p{L}\p{N}]{3,}/gu) ?? [];
      if (words.length === 0) continue;
      const word = random.pick(words);
      const options = { query: random.int(4) ? word : word.toLowerCase(), matchCase: random.int(2) === 0, wholeWord: random.int(2) === 0, text: random.pick(REPLACEMENTS) };
      const failed = failure(parse, source, options);
      if (failed) {
        const small = shrink(parse, source, options);
        const { expected, got, next } = failure(parse, small, options);
        expect.fail(`case ${n} (seed ${seed}), ${name}, ${JSON.stringify(options)}:\n${JSON.stringify(small)}\nbecame ${JSON.stringify(next)}\neditor: ${expected}\nsource: ${got}`);
      }
      const pattern = queryPattern(options.query, options);
      if (matchesIn(source, pattern, options.wholeWord).length && replaceInSource(source, pattern, options.wholeWord, options.text) !== null) replaced++;
    }
    console.log(`source replacement: ${replaced} of ${cases} cases replaced in the source`);
  }, Math.max(120000, cases * 30));
});
