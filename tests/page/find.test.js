// Find and replace with the real editor on a lazily parsed document: matches counted in
// document order over parsed blocks and unparsed chunks alike, a match in an unparsed chunk
// parsed in when moved to, the options, and Replace All as one edit that leaves every line
// without a match as it was.

import { redo, undo } from '@milkdown/kit/prose/history';
import { describe, expect, it, vi } from 'vitest';
import { createFindController } from '../../page/find/find-controller.js';
import { matchesIn, plainMarkdown, queryPattern } from '../../page/find/find-search.js';
import { openEditor, settled, useRealEditors } from './real-editor.js';

async function open(text) {
  const { crepe, view } = await openEditor(text, { chunkSize: 400 });
  const changes = [];
  crepe.onDocumentChange(() => changes.push(1));
  const find = createFindController({ schedule: (run) => setTimeout(run, 0) });
  return { crepe, view, find, changes, lazy: crepe.lazyDocument };
}

useRealEditors();

// Sections of a few paragraphs, each naming its number, so the document has many chunks.
function sections(n) {
  let text = '';
  for (let i = 1; i <= n; i++) {
    text += `## Section ${i}\n\nThe **needle** number ${i} sits in a paragraph with filler words to make it longer.\n\n`;
    text += `Another paragraph without the word, line ${i}, and some more filler text here.\n\n`;
  }
  return text;
}

describe('find over a lazily parsed document', () => {
  it('counts every match, parsed or not, in document order, and a match in an unparsed chunk is parsed in when moved to', async () => {
    const { view, find, lazy } = await open(sections(30));
    expect(lazy.chunks.length).toBeGreaterThan(5);
    expect(view.state.doc.content.content.some((node) => node.type.name === 'md_chunk')).toBe(true);
    await settled(() => find.find('needle'));
    expect(find.status()).toEqual({ current: 1, total: 30, done: true });
    const froms = find.matches.map((match) => match.from);
    expect([...froms].sort((a, b) => a - b)).toEqual(froms);

    // The last match sits in a chunk not parsed yet; moving there parses it and selects the
    // parsed match, the 30th, whose paragraph says so.
    expect(find.matches[29].chunk).toBeDefined();
    await settled(() => find.previous());
    const status = find.status();
    expect(status).toMatchObject({ current: 30, total: 30 });
    const match = find.matches[29];
    expect(match.chunk).toBeUndefined();
    expect(view.state.doc.textBetween(match.from, match.to)).toBe('needle');
    expect(view.state.doc.resolve(match.from).parent.textContent).toContain('needle number 30 ');
    expect(view.dom.querySelectorAll('.find-current')).toHaveLength(1);
  });

  it('closing gives the caret the current match', async () => {
    const { view, find } = await open('One fish, two fish.\n\nRed fish, blue fish.\n');
    await settled(() => find.find('fish'));
    await settled(() => find.next());
    const second = find.matches[1];
    find.close();
    expect(view.state.selection.from).toBe(second.from);
    expect(view.state.doc.textBetween(view.state.selection.from, view.state.selection.to)).toBe('fish');
    expect(view.dom.querySelectorAll('.find-match')).toHaveLength(0);
  });

  // The same text parsed (the editor's blocks) and unparsed (a chunk's source): the same counts.
  it.each([
    { query: 'cat', matchCase: false, wholeWord: false, count: 5 },
    { query: 'cat', matchCase: true, wholeWord: false, count: 3 },
    { query: 'cat', matchCase: false, wholeWord: true, count: 2 },
    { query: 'Cat', matchCase: true, wholeWord: true, count: 1 },
    { query: 'bold', matchCase: false, wholeWord: true, count: 2 },
    { query: 'cat_dog', matchCase: false, wholeWord: true, count: 1 },
  ])('"$query" with match case $matchCase and whole word $wholeWord finds $count', async ({ query, matchCase, wholeWord, count }) => {
    const text = 'Cat and cat, CATS and concatenate; **bold** and _bold_, cat_dog.\n';
    const { find } = await open(text);
    await settled(() => find.find(query, { matchCase, wholeWord }));
    expect(find.status().total).toBe(count);
    expect(matchesIn(plainMarkdown(text), queryPattern(query, { matchCase }), wholeWord)).toHaveLength(count);
  });

  it('finds the text the user sees, not the Markdown around it', async () => {
    const { find } = await open('Some **bo**ld text, a [link text](http://example.com/bold) and `co`de.\n');
    await settled(() => find.find('bold'));
    expect(find.status().total).toBe(1);
    await settled(() => find.find('link text'));
    expect(find.status().total).toBe(1);
    await settled(() => find.find('code'));
    expect(find.status().total).toBe(1);
  });
});

describe('replace', () => {
  it('Replace All is one undo step, one change, and lines without a match are written back as they were', async () => {
    // Lines the editor would write differently if it serialised them: starred emphasis,
    // a "+" list marker, a hard-wrapped paragraph, extra spaces.
    const untouched = '*starred*  emphasis and __strong__ words\n+ plus item\n+ another item\n\nwrapped\nparagraph   text\n\n';
    let text = '';
    for (let i = 0; i < 20; i++) text += `${untouched}Line ${i} has the target word.\n\n`;
    const { crepe, view, find, changes } = await open(text);
    await settled(() => find.find('target'));
    expect(find.status().total).toBe(20);
    const replaced = await settled(() => find.replaceAll('goal'));
    expect(replaced).toBe(20);
    await vi.runAllTimersAsync();
    expect(changes).toHaveLength(1);
    const after = crepe.getMarkdown();
    expect(after).toBe(text.replaceAll('target', 'goal'));
    undo(view.state, view.dispatch);
    expect(crepe.getMarkdown()).toBe(text);
  });

  it('Replace All replaces in the text of chunks not parsed, which stay unparsed, and undo, redo and parsing them later agree', async () => {
    // Matches in headings, emphasis, list items, code and a link's text (not its target);
    // one chunk also holds a match beside math, so that chunk is parsed.
    let text = '';
    for (let i = 0; i < 60; i++) {
      text += `## Needle ${i}\n\nThe **needle** in line ${i},  spaced   out.\n\n- a needle item\n* starred\n\n\`\`\`\nneedle code\n\`\`\`\n\n`;
      if (i === 10) text += 'A [needle link](https://example.com/needle) here.\n\n';
      if (i === 20) text += 'Math $x$ beside a needle.\n\n';
    }
    const { crepe, view, find, changes, lazy } = await open(text);
    const placeholders = () => view.state.doc.content.content.filter((node) => node.type.name === 'md_chunk').reduce((n, node) => n + node.attrs.count, 0);
    const unparsed = placeholders();
    expect(unparsed).toBeGreaterThan(4);
    await settled(() => find.find('needle'));
    const total = find.status().total;
    expect(total).toBe(60 * 4 + 2);
    const replaced = await settled(() => find.replaceAll('pin'));
    expect(replaced).toBe(total);
    expect(changes).toHaveLength(1);
    expect(placeholders()).toBe(unparsed - 1);
    const expected = text.replace(/needle/gi, 'pin').replace('https://example.com/pin', 'https://example.com/needle');
    expect(crepe.getMarkdown()).toBe(expected);
    await settled(() => find.find('needle'));
    expect(find.status().total).toBe(0);
    await settled(() => find.find('pin'));
    expect(find.status().total).toBe(total);

    undo(view.state, view.dispatch);
    expect(crepe.getMarkdown()).toBe(text);
    redo(view.state, view.dispatch);
    expect(crepe.getMarkdown()).toBe(expected);
    // A chunk parsed in from the middle of a placeholder of several, and put back: the
    // placeholders around it and it keep the replaced text.
    const grouped = view.state.doc.content.content.findLast((node) => node.type.name === 'md_chunk' && node.attrs.count > 2);
    const middle = grouped.attrs.index + 1;
    lazy.swap(view, { expand: [middle] });
    expect(lazy.layout(view.state.doc).get(middle).placeholder).toBe(false);
    expect(crepe.getMarkdown()).toBe(expected);
    lazy.swap(view, { collapse: [middle] });
    expect(lazy.layout(view.state.doc).get(middle).placeholder).toBe(true);
    expect(crepe.getMarkdown()).toBe(expected);
    // Parsed in after the replacement, every chunk shows and writes the replaced text.
    lazy.expandAll(view);
    expect(crepe.getMarkdown()).toBe(expected);
    expect(view.state.doc.textContent).not.toMatch(/needle/i);
    undo(view.state, view.dispatch);
    expect(crepe.getMarkdown()).toBe(text);
  });

  it('Replace replaces the current match only and moves on', async () => {
    const { crepe, find } = await open('alpha beta alpha\n\nalpha\n');
    await settled(() => find.find('alpha'));
    await settled(() => find.replace('omega'));
    expect(crepe.getMarkdown()).toBe('omega beta alpha\n\nalpha\n');
    expect(find.status()).toMatchObject({ current: 1, total: 2 });
  });
});
