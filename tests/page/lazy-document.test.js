// The lazily parsed document with the real editor (Milkdown Crepe on happy-dom): chunks cut
// where the parse cannot change, unedited files read back byte for byte, edits confined to
// their block's lines, the same document as a whole-file parse once every chunk is in,
// swaps that never dirty the document and stay out of the undo history.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { editorViewCtx, parserCtx, schemaCtx, serializerCtx } from '@milkdown/kit/core';
import { undo } from '@milkdown/kit/prose/history';
import { Slice } from '@milkdown/kit/prose/model';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCrepeEditor, createEditorHost } from '../../page/editor-host.js';
import { GROUP_CHUNKS } from '../../page/editor/lazy-document.js';
import { splitFrontMatter } from '../../page/editor/front-matter.js';
import { gatherDefinitions, splitIntoChunks } from '../../page/editor/markdown-chunks.js';
import { installedMarkdownFiles } from './installed-markdown.js';

const root = path.resolve(import.meta.dirname, '../..');
const fixtures = path.join(import.meta.dirname, 'fixtures/markdown');
const liveEditors = [];

async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

// Real Markdown: the small fixtures, and READMEs and change logs of the installed packages.
function corpus() {
  const files = readdirSync(fixtures).map((name) => path.join(fixtures, name));
  const found = installedMarkdownFiles();
  const sized = found.filter((file) => {
      const size = readFileSync(file).length;
      return size > 2000 && size < 60000;
    });
  // An even spread over the installed packages, the same every run.
  const step = Math.max(1, Math.floor(sized.length / 24));
  return [...files, ...sized.filter((_, i) => i % step === 0).slice(0, 24)];
}

async function open(text, { chunkSize = 1500 } = {}) {
  const crepe = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkSize });
  liveEditors.push(crepe);
  await settled(() => crepe.create());
  const view = () => crepe.editor.action((ctx) => ctx.get(editorViewCtx));
  const get = (slice) => crepe.editor.action((ctx) => ctx.get(slice));
  return { crepe, view, get, read: () => crepe.getMarkdown(), lazy: crepe.lazyDocument };
}

// Adjacent lists of one kind joined into one list.
function joinAdjacentLists(nodes) {
  const joined = [];
  for (const node of nodes) {
    const previous = joined[joined.length - 1];
    if (previous && /list/.test(node.type.name) && previous.type === node.type) {
      joined[joined.length - 1] = previous.type.create(previous.attrs, previous.content.append(node.content), previous.marks);
    } else joined.push(node);
  }
  return joined;
}

function topLevel(view) {
  const nodes = [];
  view.state.doc.forEach((node, offset) => nodes.push({ node, offset }));
  return nodes;
}

// Lines that differ between two texts, counted between their common first and last lines.
function changedLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  return Math.max(a.length - head - tail, b.length - head - tail);
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'],
  });
});

afterEach(async () => {
  await settled(() => Promise.all(liveEditors.splice(0).map((editor) => editor.destroy())));
  vi.useRealTimers();
});

describe('cutting into chunks', () => {
  const paragraph = (n) => `Paragraph ${n} with some words in it.\n\n`;
  it.each([
    ['a fenced code block with blank lines', '```js\nlet a;\n\nlet b;\n\nlet c;\n```\n\n'],
    ['a tilde fence', '~~~\nx\n\ny\n~~~\n\n'],
    ['a math block', '$$\na\n\nb\n$$\n\n'],
    ['an HTML comment over blank lines', '<!--\nnote\n\nmore\n-->\n\n'],
    ['a pre block over blank lines', '<pre>\nx\n\ny\n</pre>\n\n'],
    // A bullet list is cut only where its chunk has grown to four times the size (below).
    ['a loose list shorter than four chunks', '- one\n\n- two\n\n- three\n\n', 17],
    ['a list item with an indented paragraph', '1. item\n\n   more of the item\n\n2. next\n\n', 25],
  ])('never inside %s', (_what, block, smallest = 1) => {
    const text = paragraph(1) + block + paragraph(2) + block + paragraph(3);
    for (let size = smallest; size < text.length; size += 3) {
      const chunks = splitIntoChunks(text, size);
      expect(chunks.join('')).toBe(text);
      // A chunk starts at a paragraph or at the block, never inside the block.
      for (const chunk of chunks.slice(1)) {
        expect(chunk.startsWith('Paragraph') || chunk.startsWith(block), `chunk at size ${size}: ${JSON.stringify(chunk.slice(0, 30))}`).toBe(true);
      }
    }
  });

  it('keeps small texts whole and cuts large ones near the size asked for', () => {
    const text = Array.from({ length: 400 }, (_, i) => paragraph(i)).join('');
    expect(splitIntoChunks('short\n', 100)).toEqual(['short\n']);
    const chunks = splitIntoChunks(text, 1000);
    expect(chunks.join('')).toBe(text);
    expect(chunks.length).toBeGreaterThan(10);
    for (const chunk of chunks.slice(0, -1)) expect(chunk.length).toBeLessThan(1100);
  });

  it('cuts a bullet list of four chunks or more only before its items at the left margin', () => {
    const item = (n) => `- item ${n} with a few words\n  - nested ${n}\n\n    more of nested ${n}\n`;
    const list = Array.from({ length: 60 }, (_, i) => item(i)).join('');
    const text = `Intro.\n\n${list}\nAfter the list.\n`;
    const chunks = splitIntoChunks(text, 200);
    expect(chunks.join('')).toBe(text);
    expect(chunks.length).toBeGreaterThan(3);
    for (const chunk of chunks.slice(1, -1)) expect(chunk).toMatch(/^- item \d+ /);
    for (const chunk of chunks) expect(chunk.length).toBeLessThan(4 * 200 + item(10).length * 2);
  });

  it('cuts a numbered list of four chunks or more only before an item with the number the whole list shows for it', () => {
    // Numbered from 7 (item i shows 7 + i), every third item written one less, with nested items.
    const number = (i) => (i % 3 === 1 ? i + 6 : i + 7);
    const list = Array.from({ length: 90 }, (_, i) => `${number(i)}. item with a few words\n   - nested\n`).join('');
    const text = `Intro.\n\n${list}\nAfter the list.\n`;
    const chunks = splitIntoChunks(text, 100);
    expect(chunks.join('')).toBe(text);
    expect(chunks.length).toBeGreaterThan(3);
    let itemsBefore = 0;
    for (const chunk of chunks) {
      const first = /^(\d+)\. item /.exec(chunk);
      if (chunk !== chunks[0] && chunk !== chunks.at(-1)) expect(Number(first?.[1])).toBe(7 + itemsBefore);
      itemsBefore += chunk.match(/^\d+\. /gm)?.length ?? 0;
    }
  });

  it.each([
    ['other markers between', (i) => (i % 2 ? '- a\n' : '* b\n')],
    ['a numbered list written "1. 1. 1."', () => '1. item\n'],
    ['numbers with the other delimiter between', (i) => `${i + 1}${i % 2 ? '.' : ')'} item\n`],
    ['numbered lines that go on with a paragraph', (i) => (i === 0 ? 'Some text\n' : `${i + 1}. item\n`)],
    ['HTML holding item lines', (i) => (i === 0 ? '<div>\n' : '- raw\n')],
    ['a fence holding item lines', (i) => (i === 0 ? '```\n' : '- not an item\n')],
    ['a fence inside an item holding item lines', (i) => (i === 0 ? '- code:\n  ```\n' : '  - not an item\n')],
    ['thematic breaks', () => '- - -\n'],
  ])('does not cut a long run of lines that are not one list: %s', (_what, line) => {
    const text = `Intro.\n\n${Array.from({ length: 200 }, (_, i) => line(i)).join('')}`;
    expect(splitIntoChunks(text, 50)).toEqual([text]);
  });

  it('gathers link and footnote definitions outside code', () => {
    const text = '[a]: /a\n[B c]: /b\n  "title"\n\n```\n[x]: /x\n```\n\n[^n]: note\n';
    expect(gatherDefinitions(text).map(({ label, line }) => ({ label, line }))).toEqual([
      { label: 'a', line: '[a]: /a' },
      { label: 'b c', line: '[B c]: /b\n  "title"' },
      { label: '^n', line: '[^n]: note' },
    ]);
  });
});

describe('fidelity on real Markdown', () => {
  const files = corpus();

  it('has a corpus of fixtures and installed READMEs', () => {
    expect(files.length).toBeGreaterThan(20);
  });

  it.each(files.map((file) => [path.relative(root, file), file]))(
    '%s: unedited reads back byte for byte, in chunks and fully parsed; one edit changes only its block\'s lines',
    async (_name, file) => {
      const text = readFileSync(file, 'utf8');
      const { view, read, lazy, get } = await open(text);
      expect(read()).toBe(text);

      lazy.expandAll(view());
      expect(topLevel(view()).some(({ node }) => node.type.name === 'md_chunk')).toBe(false);
      expect(read()).toBe(text);

      // Expanding every chunk gives the document a whole-file parse gives.
      const { frontMatter, body } = splitFrontMatter(text);
      const serializer = get(serializerCtx);
      const schema = get(schemaCtx);
      const parsedWhole = get(parserCtx)(body);
      const blocks = topLevel(view()).map(({ node }) => node).filter((node) => node.type.name !== 'front_matter');
      // A list far longer than a chunk is cut into parts that show as lists of their own:
      // adjacent lists are taken as one on both sides.
      const whole = [];
      parsedWhole.forEach((node) => whole.push(node));
      const asDocument = (nodes) => schema.topNodeType.create(null, joinAdjacentLists(nodes));
      expect(serializer(asDocument(blocks))).toBe(serializer(asDocument(whole)));
      expect(Boolean(frontMatter)).toBe(topLevel(view())[0].node.type.name === 'front_matter');

      // One word typed at the start of a paragraph in the middle.
      const paragraphs = topLevel(view()).filter(({ node }) => node.type.name === 'paragraph' && node.textContent.trim() && node.firstChild?.isText);
      if (paragraphs.length === 0) return;
      const { offset } = paragraphs[Math.floor(paragraphs.length / 2)];
      view().dispatch(view().state.tr.insertText('Edited ', offset + 1));
      const edited = read();
      expect(edited).toContain('Edited ');
      expect(changedLines(text, edited)).toBe(1);
    },
    60000,
  );
});

describe('chunks in the editor', () => {
  const sections = Array.from({ length: 30 }, (_, i) => `## Section ${i}\n\nText of section ${i} with a [link][home] and a note[^n].\n\n`).join('');
  const text = `${sections}[home]: https://example.com/home\n\n[^n]: The note.\n`;

  it('shows the first chunk parsed and the others as placeholders holding their text', async () => {
    const { view } = await open(text, { chunkSize: 300 });
    const placeholders = view().dom.querySelectorAll('.md-chunk');
    expect(view().dom.querySelector('h2').textContent).toBe('Section 0');
    const unparsed = [...placeholders].reduce((sum, element) => sum + Number(element.dataset.count), 0);
    expect(unparsed).toBeGreaterThan(3);
    expect(view().dom.textContent).toContain('Text of section 29 with a [link][home]');
  });

  it('a placeholder of several chunks shows each chunk in a box of its own, together its whole text', async () => {
    const long = Array.from({ length: 8 }, () => sections).join('') + `[home]: https://example.com/home\n\n[^n]: The note.\n`;
    const { view, lazy } = await open(long, { chunkSize: 300 });
    const group = [...view().dom.querySelectorAll('.md-chunk')].find((element) => Number(element.dataset.count) > 1);
    const first = Number(group.dataset.chunk);
    const parts = [...group.querySelectorAll(':scope > .md-chunk-part')];
    expect(parts.map((part) => part.textContent)).toEqual(lazy.chunks.slice(first, first + Number(group.dataset.count)).map((chunk) => chunk.source));
    expect(group.textContent).toBe(parts.map((part) => part.textContent).join(''));
  });

  it.each([
    ['bullet', (i) => `- Topic ${i} with [a link](https://example.com/${i})\n  - detail ${i}\n    - finer point ${i}\n`, 'bullet_list'],
    // Every third item is written with a number one less than the list shows for it.
    ['numbered', (i) => `${i % 3 === 1 ? i : i + 1}. Topic ${i} with [a link](https://example.com/${i})\n${' '.repeat(String(i + 1).length + 2)}- detail ${i}\n`, 'ordered_list'],
  ])('a long %s outline opens in chunks, reads back as it was, shows its items as the whole list does, and one edit changes one line', async (_kind, item, listType) => {
    const outline = Array.from({ length: 80 }, (_, i) => item(i)).join('');
    const { view, read, lazy, get } = await open(outline, { chunkSize: 300 });
    expect(view().dom.querySelectorAll('.md-chunk').length).toBeGreaterThan(0);
    expect(read()).toBe(outline);

    lazy.expandAll(view());
    expect(read()).toBe(outline);
    // (The editor keeps an empty paragraph after a list that ends the document.)
    const lists = topLevel(view()).map(({ node }) => node).filter((node) => node.textContent);
    expect(lists.length).toBeGreaterThan(3);
    expect(lists.every((node) => node.type.name === listType)).toBe(true);
    // Each item's text, after the number its list shows for it in a numbered list.
    const shown = (nodes) =>
      nodes.flatMap((list) => {
        const texts = [];
        list.forEach((child, _offset, i) => texts.push(list.type.name === 'ordered_list' ? `${list.attrs.order + i}. ${child.textContent}` : child.textContent));
        return texts;
      });
    const whole = [];
    get(parserCtx)(outline).forEach((node) => whole.push(node));
    expect(shown(lists)).toEqual(shown(whole));

    const { offset } = topLevel(view())[2];
    view().dispatch(view().state.tr.insertText('Edited ', offset + 3));
    const edited = read();
    expect(edited).toMatch(/^(?:-|\d+\.) Edited Topic \d+ with /m);
    expect(changedLines(outline, edited)).toBe(1);
  });

  // Such blocks come out of the editor's transforms without a source position of their own.
  it.each([
    ['images', '# Pictures\n\n![](one.png)\n\n![](two.png)\n\n![](three.png)\n', 'image-block'],
    ['display formulas', 'Intro.\n\n$$\na\n$$\n\n$$\nb\n$$\n\n$$\nc\n$$\n', 'code_block'],
  ])('consecutive %s at the end are each a block of their own, and deleting the middle one keeps the others', async (_kind, text, type) => {
    const { view, read } = await open(text);
    const blocks = topLevel(view()).filter(({ node }) => node.type.name === type);
    expect(blocks.length).toBe(3);
    const { node, offset } = blocks[1];
    view().dispatch(view().state.tr.delete(offset, offset + node.nodeSize));
    const lines = text.split('\n\n');
    expect(read()).toBe([...lines.slice(0, 2), ...lines.slice(3)].join('\n\n'));
  });

  // The browser's own moves stop at a placeholder, which holds no place for the caret.
  it('Ctrl+Home and Ctrl+End parse in the chunk at that end and put the caret there; with Shift they extend the selection', async () => {
    const { view, lazy } = await open(text, { chunkSize: 300 });
    const press = (key, { shift = false } = {}) => {
      const event = new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey: shift, bubbles: true, cancelable: true });
      view().dom.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const last = lazy.chunks.length - 1;
    expect(lazy.layout(view().state.doc).get(last).placeholder).toBe(true);
    expect(press('End')).toBe(true);
    expect(lazy.layout(view().state.doc).get(last).placeholder).toBe(false);
    const { selection, doc } = view().state;
    expect(selection.empty && selection.$head.parent.isTextblock).toBe(true);
    expect(selection.head).toBe(doc.content.size - 1);

    lazy.swap(view(), { collapse: [0] });
    expect(lazy.layout(view().state.doc).get(0).placeholder).toBe(true);
    expect(press('Home', { shift: true })).toBe(true);
    expect(lazy.layout(view().state.doc).get(0).placeholder).toBe(false);
    const extended = view().state.selection;
    expect([extended.head, extended.anchor]).toEqual([1, view().state.doc.content.size - 1]);
    expect(press('Home')).toBe(true);
    expect(view().state.selection.head).toBe(1);
    expect(view().state.selection.empty).toBe(true);
  });

  it('an edited list item keeps the marker its list has in the file', async () => {
    const text = 'Intro.\n\n- alpha item\n- beta item\n  * nested one\n  * nested two\n\n+ plus item\n\n1. first\n2. second\n\n1) one\n2) two\n   1. inner one\n   2. inner two\n\nEnd.\n';
    const { view, read } = await open(text);
    for (const word of ['beta', 'nested two', 'plus', 'second', 'two', 'inner two']) {
      let at = -1;
      view().state.doc.descendants((node, pos) => {
        if (node.isText && node.text.startsWith(word)) at = pos;
      });
      view().dispatch(view().state.tr.insertText('X', at));
    }
    expect(read()).toBe('Intro.\n\n- alpha item\n- Xbeta item\n  * nested one\n  * Xnested two\n\n+ Xplus item\n\n1. first\n2. Xsecond\n\n1) one\n2) Xtwo\n   1. inner one\n   2. Xinner two\n\nEnd.\n');
  });

  it('a chunk parsed in resolves definitions from another chunk', async () => {
    const { view, lazy } = await open(text, { chunkSize: 300 });
    lazy.swap(view(), { expand: [3] });
    const links = [...view().dom.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(links.filter((href) => href === 'https://example.com/home').length).toBeGreaterThan(1);
    expect(view().dom.querySelectorAll('sup, [data-type="footnote_reference"]').length).toBeGreaterThan(1);
  });

  it('swaps in and out never mark the document changed and keep the text', async () => {
    const host = createEditorHost({ createEditor: (options) => {
      const crepe = createCrepeEditor({ ...options, chunkSize: 300 });
      liveEditors.push(crepe);
      return crepe;
    } });
    const onChange = vi.fn();
    await settled(() => host.initEditor(document.createElement('div'), onChange));
    await settled(() => host.loadMarkdown(text));
    const crepe = liveEditors[liveEditors.length - 1];
    const view = crepe.editor.action((ctx) => ctx.get(editorViewCtx));

    crepe.lazyDocument.swap(view, { expand: [2, 3, 4] });
    await vi.advanceTimersByTimeAsync(500);
    crepe.lazyDocument.swap(view, { collapse: [2, 4] });
    await vi.advanceTimersByTimeAsync(500);
    host.settleChanges();

    expect(onChange).not.toHaveBeenCalled();
    expect(host.readMarkdown()).toBe(text);
  });

  it('keeps unparsed chunks in few placeholders, split around a chunk parsed in and joined again when it is put back', async () => {
    const many = Array.from({ length: 400 }, (_, i) => `## Part ${i}\n\nWords of part ${i} with a [link][home].\n\n`).join('') + '[home]: https://example.com/\n';
    const { view, lazy, read } = await open(many, { chunkSize: 100 });
    const boxes = () => topLevel(view()).filter(({ node }) => node.type.name === 'md_chunk').map(({ node }) => [node.attrs.index, node.attrs.count]);
    const chunkCount = lazy.chunks.length;
    expect(chunkCount).toBeGreaterThan(3 * GROUP_CHUNKS);
    const before = boxes();
    const unparsed = (list) => list.reduce((sum, [, count]) => sum + count, 0);
    expect(before.length).toBeLessThan(Math.ceil((chunkCount - 1) / GROUP_CHUNKS) + 4);
    expect(unparsed(before)).toBe(chunkCount - 1);

    const middle = GROUP_CHUNKS + 10;
    lazy.swap(view(), { expand: [middle, middle + 2] });
    const [groupStart] = before.find(([index, count]) => middle >= index + 3 && middle + 3 < index + count);
    expect(boxes().map(([index]) => index)).toEqual(expect.arrayContaining([groupStart, middle + 1, middle + 3]));
    expect(read()).toBe(many);

    lazy.swap(view(), { collapse: [middle, middle + 2] });
    expect(boxes().length).toBeLessThanOrEqual(before.length);
    expect(unparsed(boxes())).toBe(chunkCount - 1);
    expect(read()).toBe(many);

    // An edit beside a split placeholder changes only its line.
    lazy.swap(view(), { expand: [middle] });
    const paragraph = topLevel(view()).find(({ node }) => node.type.name === 'paragraph' && node.textContent.startsWith('Words of part'));
    view().dispatch(view().state.tr.insertText('Edited ', paragraph.offset + 1));
    expect(changedLines(many, read())).toBe(1);
  });

  it('undo works across a swap, and an edited chunk is not put back', async () => {
    const { view, lazy, read } = await open(text, { chunkSize: 300 });
    lazy.swap(view(), { expand: [2] });
    const heading = topLevel(view()).find(({ node }) => node.textContent === 'Section 0');
    view().dispatch(view().state.tr.insertText('Typed ', heading.offset + 1));
    lazy.swap(view(), { expand: [4] });
    lazy.swap(view(), { collapse: [0, 2] });
    expect(read()).toContain('## Typed Section 0');
    expect(lazy.layout(view().state.doc).get(0)).toBeUndefined();
    expect(lazy.layout(view().state.doc).get(2).placeholder).toBe(true);

    undo(view().state, view().dispatch);
    expect(read()).toBe(text);
  });

  it.each([
    ['a heading in a placeholder', 'section-20', 'Section 20', 0],
    ['the second heading with the same text', 'repeated-1', 'Repeated', 1],
    ['a heading whose punctuation its id leaves out', 'general-options', 'General Options:', 0],
    ['a setext heading with marks', 'plain-emphasised-end', 'Plain emphasised end', 0],
    ['a heading with emphasis inside a word', 'mixed-bold', 'Mixed Bold', 0],
  ])('a link to %s parses its chunk in and shows it', async (_what, id, headingText, nth) => {
    const more = '# Repeated\n\nOnce.\n\n' + sections.slice(0, 400) + '\n\nRepeated\n========\n\nTwice.\n\nPlain *emphasised* end\n---\n\nLast.\n\n## Mixed **Bo**ld\n\nText.\n\n## General Options:\n\nEnd.\n';
    const { view, lazy, read } = await open(text + '\n' + more, { chunkSize: 300 });
    expect([...view().dom.querySelectorAll('[id]')].some((element) => element.id === id)).toBe(false);

    const revealed = lazy.revealHeading(view(), id);
    expect(revealed).toBe(true);
    const shown = [...view().dom.querySelectorAll('h1, h2')].filter((h) => h.textContent === headingText);
    expect(shown[nth]?.id).toBe(id);
    expect(lazy.revealHeading(view(), 'no-such-heading')).toBe(false);
    expect(read()).toBe(text + '\n' + more);
  });

  it('copying across placeholders gives their Markdown as text and their blocks as HTML', async () => {
    const { view } = await open(text, { chunkSize: 300 });
    const state = view().state;
    const slice = new Slice(state.doc.content, 0, 0);
    const serializer = view().someProp('clipboardSerializer');
    const html = document.createElement('div');
    html.append(serializer.serializeFragment(slice.content));
    const plain = view().someProp('clipboardTextSerializer', (f) => f(slice, view()));

    expect(html.querySelector('.md-chunk')).toBeNull();
    expect(html.querySelectorAll('h2').length).toBe(30);
    expect(plain).toContain('## Section 29');
    expect(plain).not.toContain('md-chunk');
  });
});
