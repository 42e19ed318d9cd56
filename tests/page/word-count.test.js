// The word count with the real editor: the fixture set counted as a reader counts (the
// words of the rendered text, here as markdown-it renders it), the same whether chunks are
// parsed or not; after an edit only the edited block is counted again; the toolbar's text.

import { editorViewCtx } from '@milkdown/kit/core';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import MarkdownIt from 'markdown-it';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCrepeEditor } from '../../page/editor-host.js';
import { splitFrontMatter } from '../../page/editor/front-matter.js';
import { countLabel, countText, countTitle, createWordCounter } from '../../page/editor/word-count.js';

const fixtures = path.join(import.meta.dirname, 'fixtures/markdown');
const OTHERWISE_RENDERED = new Set(['footnotes.md', 'html-blocks.md', 'math.md']);
const liveEditors = [];

async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

async function open(text, chunkSize = 300) {
  const crepe = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkSize, chunkParser: null });
  liveEditors.push(crepe);
  await settled(() => crepe.create());
  const view = crepe.editor.action((ctx) => ctx.get(editorViewCtx));
  return { view, lazy: crepe.lazyDocument };
}

// The reference: the words of the text markdown-it renders (front matter is not read).
function referenceWords(markdown) {
  const html = new MarkdownIt({ html: true }).render(splitFrontMatter(markdown).body);
  const element = document.createElement('div');
  element.innerHTML = html.replace(/<\/(p|h\d|li|pre|td|th|blockquote)>/g, ' $&');
  return countText(element.textContent).words;
}

function countAll(doc, lazy) {
  const counter = createWordCounter(lazy.chunks);
  for (const index of counter.uncounted(doc)) counter.countChunk(index);
  return counter.total(doc);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
});

afterEach(async () => {
  await settled(() => Promise.all(liveEditors.splice(0).map((editor) => editor.destroy())));
  vi.useRealTimers();
});

describe('word count', () => {
  const files = readdirSync(fixtures).filter((name) => name.endsWith('.md'));
  it.each(files)('%s: unparsed, parsed and the reference count agree', async (name) => {
    const text = readFileSync(path.join(fixtures, name), 'utf8');
    const { view, lazy } = await open(text);
    const unparsed = countAll(view.state.doc, lazy);
    lazy.expandAll(view);
    const parsed = countAll(view.state.doc, lazy);
    // markdown-it (CommonMark and tables) reads footnotes, math and HTML blocks otherwise
    // than the editor shows them: those files are held to the parsed count only.
    if (!OTHERWISE_RENDERED.has(name)) expect(Math.abs(parsed.words - referenceWords(text))).toBeLessThanOrEqual(Math.ceil(parsed.words * 0.02));
    expect(unparsed.words).toBe(parsed.words);
    expect(parsed.complete && unparsed.complete).toBe(true);
  });

  it('counts the text, not the syntax, and counts again only the edited block', async () => {
    const { view, lazy } = await open('# A **bold** title\n\nSee [the link](http://example.com/long/path) and `code` here.\n\n- one\n- two three\n');
    const counted = [];
    const counter = createWordCounter(lazy.chunks, { counted: (node) => counted.push(node.type.name) });
    expect(counter.total(view.state.doc)).toMatchObject({ words: 12, complete: true });
    expect(counted).toEqual(['heading', 'paragraph', 'bullet_list', 'paragraph']);
    counted.length = 0;
    const paragraphEnd = view.state.doc.child(0).nodeSize + view.state.doc.child(1).nodeSize - 1;
    view.dispatch(view.state.tr.insertText(' more words', paragraphEnd));
    expect(counter.total(view.state.doc).words).toBe(14);
    expect(counted).toEqual(['paragraph']);
  });

  it.each([
    { totals: { words: 1234, characters: 7000, complete: true }, selected: null, label: '1,234 words', title: '7,000 characters \u00B7 6 min read' },
    { totals: { words: 1234, characters: 7000, complete: true }, selected: 12, label: '12 of 1,234 words', title: '7,000 characters \u00B7 6 min read' },
    { totals: { words: 1, characters: 3, complete: true }, selected: null, label: '1 word', title: '3 characters \u00B7 1 min read' },
    { totals: { words: 500, characters: 2500, complete: false }, selected: null, label: '500\u2026 words', title: '2,500 characters \u00B7 3 min read' },
  ])('shows $label', ({ totals, selected, label, title }) => {
    expect(countLabel(totals, selected)).toBe(label);
    expect(countTitle(totals)).toBe(title);
  });
});
