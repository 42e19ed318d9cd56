// Documents for the edit fuzzer: the READMEs and change logs of the installed packages, the
// real documents of other projects in ../shared/corpus beside the project (when it is
// there), the page tests' Markdown fixtures, and small synthetic files that each hold a
// construct the writer has to get right (definitions of every form, unclosed blocks at the
// end, lists cut into chunks, ...). A document can be given a variant: a byte-order mark,
// CRLF or CR line ends, no final line feed.

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { installedMarkdownFiles } from './installed-markdown.js';

const fixtures = path.join(import.meta.dirname, 'fixtures/markdown');
// Larger files are cut to a window of about this many characters, starting at a blank line.
const WINDOW = 12000;

const words = (n, seed = 0) =>
  Array.from({ length: n }, (_, i) => ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta'][(i * 7 + seed) % 8]).join(' ');
const repeat = (n, item) => Array.from({ length: n }, (_, i) => item(i)).join('');

// Synthetic documents: [name, text].
export const SYNTHETIC = [
  ['definitions of every form', `# Links\n\nSee [one], [two][], [the third][three], [four] and [five].\n\n${words(30)}.\n\n[one]: https://example.com/one\n[two]:\n  https://example.com/two\n[three]: https://example.com/three\n  "Title on the next line"\n[four]: <https://example.com/four with space> 'single'\n[five]: https://example.com/five (a title\nover two lines)\n\n${words(20, 3)} [one] again.\n`],
  ['definitions on continuation lines, far from their use', `Use of [api] and [docs][].\n\n${repeat(12, (i) => `## Part ${i}\n\n${words(25, i)}.\n\n`)}[api]:\n  https://example.com/api\n  "The API"\n[docs]: https://example.com/docs\n`],
  ['duplicate labels', `First [dup] and [Dup][] and [other].\n\n${repeat(8, (i) => `Paragraph ${i}: ${words(20, i)}.\n\n`)}[dup]: https://example.com/first\n[other]: https://example.com/other\n\n${words(10)}.\n\n[DUP]: https://example.com/second\n\n${repeat(6, (i) => `Later ${i}: ${words(20, i)} [dup].\n\n`)}`],
  ['footnotes', `Text with a note[^a] and another[^long].\n\n${repeat(8, (i) => `Para ${i} ${words(18, i)}[^a].\n\n`)}[^a]: The first note.\n\n[^long]: A note\n    with a second line.\n`],
  ['unclosed fence at the end', `Intro with [ref].\n\n${repeat(6, (i) => `Text ${i} ${words(20, i)}.\n\n`)}[ref]: https://example.com/ref\n\n\`\`\`js\nlet open = true;\n\nstill code\n`],
  ['unclosed math at the end', `Intro with [ref] and $x^2$.\n\n${repeat(6, (i) => `Text ${i} ${words(20, i)}.\n\n`)}[ref]: https://example.com/ref\n\n$$\na + b\n\nc\n`],
  ['unclosed HTML comment at the end', `Intro with [ref].\n\n${repeat(6, (i) => `Text ${i} ${words(20, i)}.\n\n`)}[ref]: https://example.com/ref\n\n<!-- a comment\n\nthat never ends\n`],
  ['fence open inside a list item, then a real code block', `- item one\n  \`\`\`\n  code in the item\n- item two\n\n${repeat(6, (i) => `Text ${i} ${words(20, i)}.\n\n`)}\`\`\`\nreal code\n\nmore real code\n\`\`\`\n\n${repeat(4, (i) => `After ${i} ${words(15, i)}.\n\n`)}`],
  ['long loose list', `Intro.\n\n${repeat(60, (i) => `- loose item ${i} ${words(6, i)}\n\n`)}After.\n`],
  ['long tight list', `Intro.\n\n${repeat(90, (i) => `- tight item ${i} ${words(5, i)}\n`)}\nAfter.\n`],
  ['long numbered loose list', `${repeat(50, (i) => `${i + 1}. numbered ${words(6, i)}\n\n`)}End.\n`],
  ['lists of both markers side by side', `Intro.\n\n- dash one\n- dash two\n\n* star one\n* star two\n\n- dash again\n\n+ plus one\n\n1. one\n2. two\n\n1) paren\n2) paren two\n\nEnd.\n`],
  ['two lists of the same marker around a paragraph', `- first list a\n- first list b\n\nBetween the lists.\n\n- second list a\n- second list b\n\n---\n\nLast paragraph.\n`],
  ['tables', `| Name | Value |\n| ---- | :---: |\n| a | *one* |\n| b | \`two\` |\n\n${words(20)}.\n\n| x |\n|---|\n| [link][l] |\n\n[l]: https://example.com/l\n`],
  ['math', `Inline $a^2 + b^2$ math.\n\n$$\n\\int_0^1 x\\,dx\n$$\n\n${words(15)} $c$.\n`],
  ['emphasis, breaks, autolinks and escapes', `Some *star* and _under_ emphasis, **strong** and __strong__, ***both***.\n\nA hard break with spaces  \nand one with a backslash\\\nend.\n\nAutolinks <https://example.com> and <mail@example.com> and www.example.com.\n\nEscapes \\* \\_ \\[ \\] \\# \\\` and &amp; &copy;.\n\n\`code *not em*\` and [inline](https://example.com "t").\n`],
  ['headings, rules and quotes', `Setext heading\n==============\n\nText.\n\n* * *\n\n> A quote\n> over lines\n\n___\n\n## ATX ##\n\n- - -\n\nEnd.\n`],
  ['front matter', `---\ntitle: A page\ntags: [a, b]\n---\n\n# Heading\n\n${words(20)}.\n\n---\n\nAfter a rule.\n`],
  ['a paragraph before a rule', `First paragraph.\n\nSecond paragraph.\n\n---\n\nThird paragraph.\n`],
  ['HTML blocks', `<div align="center">\n  <img src="x.png">\n</div>\n\n${words(10)}.\n\n<details>\n<summary>More</summary>\n\nHidden *text*.\n\n</details>\n\n<!-- comment -->\n\nEnd.\n`],
  ['HTML comments and blocks on the first lines, right above text', `<!-- MANPAGE: BEGIN EXCLUDED SECTION -->\n<div align="center">\n\n[![Logo](https://example.com/logo.svg)](#readme)\n\n</div>\n<!-- MANPAGE: END EXCLUDED SECTION -->\n\n${words(20)}.\n<!-- a comment right under a paragraph -->\n${words(8, 2)}.\n\n<p align="center"><img src="shot.png" width="400"></p>\n\n${words(12, 4)}.\n`],
  ['escaped lines that would read as definitions, lists or headings', `\\[^1]: Not a footnote, only a line that starts like one.\n\n\\[^note]: Another one\nover two lines, ${words(6)}.\n\n\\[label]: /not-a-definition "nor a title"\n\n\\* not a list item, ${words(5, 1)}\n\n1\\. not a numbered item, ${words(5, 2)}\n\n\\# not a heading, ${words(4, 3)}\n\n\\> not a quote, ${words(4, 5)}\n\n\\- [ ] not a task\n\nText with a real note[^real] and ${words(6, 6)}.\n\n[^real]: The real note.\n`],
  ['tables inside list items and quotes', `- An item with a table:\n\n   | Name      | Value |\n   |-----------|-------|\n   | alpha     | 1     |\n   | beta      | 22    |\n\n- Another item\n\n  | A   | B   |\n  | --- | :-: |\n  | x   | y   |\n\n1. Numbered, with a table\n   | Key | Meaning       |\n   | --- | ------------- |\n   | k   | the key       |\n\n> | Quoted | Table |\n> |--------|-------|\n> | q      | t     |\n\n${words(10)}.\n`],
  ['indented paragraphs and references', `References:\n\n   [1] Knuth, The Art of Computer Programming,\n   volume 1, ${words(5)}.\n\n   [2] Another reference that\n       hangs under its number.\n\n  (3) A third in parentheses, ${words(6, 2)}.\n\n [4]: not a definition because of this text\n\n   Plain indented paragraph, ${words(8, 3)},\n   over two lines.\n`],
];

function fixtureDocuments() {
  return readdirSync(fixtures)
    .sort()
    .map((name) => [`fixture ${name}`, readFileSync(path.join(fixtures, name), 'utf8')]);
}

const root = path.resolve(import.meta.dirname, '../..');

function installedDocuments() {
  return installedMarkdownFiles().map((file) => [path.relative(root, file), readFileSync(file, 'utf8')]);
}

// The real documents of other projects kept beside the project (a clone's ../shared/corpus;
// SOURCES.md there lists where each came from). Null when the folder is not there.
export const CORPUS = path.resolve(root, '../shared/corpus');

function corpusDocuments() {
  if (!existsSync(CORPUS)) return null;
  return readdirSync(CORPUS)
    .filter((name) => name.endsWith('.md') && name !== 'SOURCES.md')
    .sort()
    .map((name) => [`corpus ${name}`, readFileSync(path.join(CORPUS, name), 'utf8')]);
}

// Every document, as { name, text, made, corpus } (`made`: synthetic or a fixture;
// `corpus`: one of ../shared/corpus), the same every run; `corpusFound` says whether the
// corpus was there.
export function fuzzDocuments() {
  const made = [...SYNTHETIC, ...fixtureDocuments()].map(([name, text]) => ({ name, text, made: true }));
  const installed = installedDocuments().map(([name, text]) => ({ name, text, made: false }));
  const corpus = corpusDocuments();
  const documents = [...made, ...installed, ...(corpus ?? []).map(([name, text]) => ({ name, text, made: false, corpus: true }))].filter(({ text }) => text.trim());
  documents.corpusFound = corpus !== null;
  return documents;
}

// `text` cut to a window of about WINDOW characters starting at the blank line nearest to
// `fraction` of the way in (the whole text when it is small).
export function windowOf(text, fraction) {
  if (text.length <= WINDOW * 1.5) return text;
  let start = Math.floor(fraction * (text.length - WINDOW));
  const blank = text.indexOf('\n\n', start);
  start = blank === -1 ? 0 : blank + 2;
  const end = text.indexOf('\n\n', start + WINDOW);
  return text.slice(start, end === -1 ? text.length : end + 1);
}

export const VARIANTS = {
  plain: (text) => text,
  bom: (text) => `\uFEFF${text}`,
  crlf: (text) => text.replace(/\r?\n/g, '\r\n'),
  cr: (text) => text.replace(/\r?\n/g, '\r'),
  'no final newline': (text) => text.replace(/[\r\n]+$/, ''),
  'bom crlf': (text) => `\uFEFF${text.replace(/\r?\n/g, '\r\n')}`,
};
