// Documents for the edit fuzzer: the READMEs and change logs of the installed packages, the
// page tests' Markdown fixtures, and small synthetic files that each hold a construct the
// writer has to get right (definitions of every form, unclosed blocks at the end, lists cut
// into chunks, ...). A document can be given a variant: a byte-order mark, CRLF or CR line
// ends, no final line feed.

import { readdirSync, readFileSync } from 'node:fs';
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
];

function fixtureDocuments() {
  return readdirSync(fixtures)
    .sort()
    .map((name) => [`fixture ${name}`, readFileSync(path.join(fixtures, name), 'utf8')]);
}

function installedDocuments() {
  const root = path.resolve(import.meta.dirname, '../..');
  return installedMarkdownFiles().map((file) => [path.relative(root, file), readFileSync(file, 'utf8')]);
}

// Every document, as { name, text, made } (`made`: synthetic or a fixture), the same every run.
export function fuzzDocuments() {
  const made = [...SYNTHETIC, ...fixtureDocuments()].map(([name, text]) => ({ name, text, made: true }));
  const installed = installedDocuments().map(([name, text]) => ({ name, text, made: false }));
  return [...made, ...installed].filter(({ text }) => text.trim());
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
