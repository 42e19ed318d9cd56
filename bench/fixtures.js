// Deterministic Markdown documents of an exact size for the editor benchmarks. The text
// mixes the blocks people write (headings, paragraphs with emphasis, links and inline code,
// bullet, ordered and task lists, tables, fenced code with a language, block quotes) and
// ends with a paragraph of its own (`lastParagraph`) by which a benchmark can tell that the
// whole document reached the editor. Output is ASCII, so its length in characters is its
// size in bytes.

const WORDS = (
  'editor window page buffer native render paragraph heading table cell column row list item ' +
  'quote block code inline emphasis strong link anchor title folder sidebar toolbar export print ' +
  'save open close draft note chapter section outline summary detail value option setting style ' +
  'theme font margin width height scroll cursor select search replace undo redo history change ' +
  'report figure measure sample median latency memory process thread queue event signal'
).split(' ');

const CODE_SAMPLES = [
  ['javascript', (r) => `function ${word(r)}Total(items) {\n  let sum = 0;\n  for (const item of items) sum += item.${word(r)};\n  return sum;\n}\n`],
  ['python', (r) => `def ${word(r)}_count(values):\n    seen = {}\n    for v in values:\n        seen[v] = seen.get(v, 0) + 1\n    return seen\n`],
  ['rust', (r) => `fn ${word(r)}_len(input: &str) -> usize {\n    input.split_whitespace().count()\n}\n`],
  ['sql', (r) => `SELECT ${word(r)}, COUNT(*) AS n\nFROM ${word(r)}s\nGROUP BY ${word(r)}\nORDER BY n DESC;\n`],
  ['css', (r) => `.${word(r)} {\n  margin: 0 auto;\n  max-width: ${40 + Math.floor(r() * 40)}rem;\n}\n`],
  ['bash', (r) => `for f in *.md; do\n  wc -c "$f" >> ${word(r)}.log\ndone\n`],
];

// A small seeded generator (mulberry32): the same seed gives the same document.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function word(r) {
  return WORDS[Math.floor(r() * WORDS.length)];
}

function words(r, min, max) {
  const n = min + Math.floor(r() * (max - min + 1));
  return Array.from({ length: n }, () => word(r)).join(' ');
}

function capitalised(text) {
  return text[0].toUpperCase() + text.slice(1);
}

// One sentence with, now and then, inline markup.
function sentence(r, linkCounter) {
  const parts = [];
  const n = 4 + Math.floor(r() * 6);
  for (let i = 0; i < n; i++) {
    const roll = r();
    if (roll < 0.07) parts.push(`**${words(r, 1, 2)}**`);
    else if (roll < 0.14) parts.push(`*${words(r, 1, 2)}*`);
    else if (roll < 0.19) parts.push(`\`${word(r)}_${word(r)}()\``);
    else if (roll < 0.23) parts.push(`[${words(r, 1, 3)}](https://example.com/${word(r)}/${linkCounter.next++})`);
    else parts.push(word(r));
  }
  return `${capitalised(parts.join(' '))}.`;
}

function paragraph(r, links) {
  const n = 2 + Math.floor(r() * 4);
  return Array.from({ length: n }, () => sentence(r, links)).join(' ');
}

const BLOCKS = [
  // [weight, build]
  [30, (r, links) => paragraph(r, links)],
  [8, (r) => `${'#'.repeat(2 + Math.floor(r() * 3))} ${capitalised(words(r, 2, 5))}`],
  [10, (r, links) => Array.from({ length: 3 + Math.floor(r() * 3) }, () => `- ${sentence(r, links)}`).join('\n')],
  [8, (r, links) => Array.from({ length: 3 + Math.floor(r() * 3) }, (_, i) => `${i + 1}. ${sentence(r, links)}`).join('\n')],
  [7, (r) => Array.from({ length: 3 + Math.floor(r() * 3) }, () => `- [${r() < 0.4 ? 'x' : ' '}] ${capitalised(words(r, 2, 6))}`).join('\n')],
  [7, (r) => {
    const rows = [`| ${capitalised(word(r))} | ${capitalised(word(r))} | Count |`, '| --- | --- | ---: |'];
    for (let i = 0, n = 2 + Math.floor(r() * 4); i < n; i++) {
      rows.push(`| ${words(r, 1, 3)} | ${words(r, 1, 3)} | ${Math.floor(r() * 1000)} |`);
    }
    return rows.join('\n');
  }],
  [6, (r) => {
    const [language, body] = CODE_SAMPLES[Math.floor(r() * CODE_SAMPLES.length)];
    return `\`\`\`${language}\n${body(r)}\`\`\``;
  }],
  [6, (r, links) => `> ${sentence(r, links)} ${sentence(r, links)}\n>\n> ${sentence(r, links)}`],
];
const TOTAL_WEIGHT = BLOCKS.reduce((sum, [w]) => sum + w, 0);

function block(r, links) {
  let roll = r() * TOTAL_WEIGHT;
  for (const [weight, build] of BLOCKS) {
    roll -= weight;
    if (roll < 0) return build(r, links);
  }
  return BLOCKS[0][1](r, links);
}

// The text of the paragraph that ends a generated document of `bytes` bytes.
export function lastParagraph(bytes, tag = '') {
  return `Last paragraph of the ${bytes} byte benchmark document${tag ? ` ${tag}` : ''}.`;
}

// A Markdown document of exactly `bytes` bytes (at least the length of its last
// paragraph plus a newline). `tag` makes the last paragraph of otherwise equal documents
// differ.
export function generateMarkdown(bytes, { seed = 1, tag = '' } = {}) {
  const ending = `${lastParagraph(bytes, tag)}\n`;
  if (bytes < ending.length) throw new Error(`a document needs at least ${ending.length} bytes`);
  const r = random(seed);
  const links = { next: 1 };
  const pieces = [`# ${capitalised(words(r, 2, 4))}\n\n`];
  let length = pieces[0].length;
  if (length + ending.length > bytes) {
    pieces.length = 0;
    length = 0;
  }
  for (;;) {
    const next = `${block(r, links)}\n\n`;
    if (length + next.length + ending.length > bytes) break;
    pieces.push(next);
    length += next.length;
  }
  // The bytes left over become one plain paragraph (or blank lines when too few remain).
  const left = bytes - length - ending.length;
  if (left >= 4) {
    let filler = '';
    while (filler.length < left - 2) filler += `${word(r)} `;
    filler = filler.slice(0, left - 3).trimEnd();
    filler = capitalised(filler.padEnd(left - 3, 'x'));
    pieces.push(`${filler}.\n\n`);
  } else {
    pieces.push('\n'.repeat(left));
  }
  pieces.push(ending);
  const text = pieces.join('');
  if (text.length !== bytes) throw new Error(`generated ${text.length} bytes instead of ${bytes}`);
  return text;
}

// An outline of about `bytes` characters: one bullet list nested up to three levels deep,
// as outliners export and as long checklists and link collections are written, or with
// `numbered` a list numbered 1, 2, 3... with bullet lists nested in it. Its last item holds
// `lastItem(tag)`.
export function lastItem(tag = '') {
  return `The last item of the outline${tag ? ` ${tag}` : ''}.`;
}

export function generateOutline(bytes, { seed = 1, tag = '', numbered = false } = {}) {
  const r = random(seed);
  const links = { next: 1 };
  const pieces = [];
  let length = 0;
  let depth = 0;
  let items = 0;
  // Nested items are indented past their top-level item's marker.
  let indent = 2;
  for (let first = true; ; first = false) {
    // One level deeper, the same, one level up, or back to the top.
    const roll = r();
    depth = first ? 0 : roll < 0.3 ? Math.min(3, depth + 1) : roll < 0.6 ? depth : roll < 0.9 ? Math.max(0, depth - 1) : 0;
    const text = sentence(r, links).replace(/\.$/, '');
    const marker = numbered ? `${items + 1}. ` : '- ';
    const ending = `${marker}${lastItem(tag)}\n`;
    const next = depth === 0 ? `${marker}${text}\n` : `${' '.repeat(indent + 2 * (depth - 1))}- ${text}\n`;
    if (length + next.length + ending.length > bytes) {
      pieces.push(ending);
      break;
    }
    if (depth === 0) {
      items++;
      indent = marker.length;
    }
    pieces.push(next);
    length += next.length;
  }
  return pieces.join('');
}
