// The chunk parse that runs in the worker builds exactly the nodes the editor's own parse
// builds: for every chunk of every README and change log of the installed packages, of the
// Markdown fixtures (reference links, footnotes, HTML blocks, tables, math, front matter,
// CRLF) and of a generated mixed document, the tree from the worker's pipeline (after the
// copy a message makes) and the editor's parse give the same node JSON and source ranges.
// And the chunk parser's queue: nearest chunk first, answers kept once, worker retired; and
// the startup file's first chunk parsed ahead: cut as the lazy document cuts it, used only
// for that same text.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { editorViewCtx } from '@milkdown/kit/core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { generateMarkdown } from '../../bench/fixtures.js';
import { createCrepeEditor } from '../../page/editor-host.js';
import { createChunkProcessor, parseTree } from '../../page/editor/chunk-pipeline.js';
import { createChunkParser } from '../../page/editor/chunk-parser.js';
import { createLazyDocument } from '../../page/editor/lazy-document.js';
import { firstChunkInput } from '../../page/editor/markdown-chunks.js';
import { claimAheadWorker, parseFirstChunkAhead, parsedAhead, resetParseAhead, takeParsedAhead } from '../../page/editor/parse-ahead.js';
import { installedMarkdownFiles } from './installed-markdown.js';

const root = path.resolve(import.meta.dirname, '../..');
const fixtures = path.join(import.meta.dirname, 'fixtures/markdown');


function blocksJson(blocks) {
  return JSON.stringify((blocks ?? []).map(({ lead, own, trailing, nodes }) => ({ lead, own, trailing, nodes: nodes.map((node) => node.toJSON()) })));
}

describe('the worker pipeline against the editor parse', () => {
  let crepe;
  let editorCtx;
  let processor;

  beforeAll(async () => {
    crepe = createCrepeEditor({ root: document.createElement('div'), defaultValue: '', chunkParser: null });
    await crepe.create();
    editorCtx = crepe.editor.action((ctx) => ctx);
    processor = await createChunkProcessor();
  });
  afterAll(() => crepe.destroy());

  // A lazy document of `text` sharing the live editor's schema and parser.
  function lazyOf(text, chunkSize) {
    const lazy = createLazyDocument(text, { chunkSize });
    lazy.install({ editor: { use() {}, config: (configure) => configure({ get: (slice) => editorCtx.get(slice), update() {} }) } });
    return lazy;
  }

  // The chunks of `text` whose two parses differ, as short descriptions.
  function differences(name, text, chunkSize = 6000) {
    const lazy = lazyOf(text, chunkSize);
    const found = [];
    lazy.chunks.forEach((_, index) => {
      const tree = structuredClone(parseTree(processor, lazy.chunkInput(index)));
      const fromWorker = blocksJson(lazy.blocksFromTree(index, tree));
      const fromEditor = blocksJson(lazy.blocksFromTree(index));
      if (fromWorker !== fromEditor) found.push(`${name} chunk ${index}`);
    });
    return { chunks: lazy.chunks.length, found };
  }

  it('gives the same nodes for every chunk of the fixtures, in small and default chunks', () => {
    const files = readdirSync(fixtures).filter((name) => name.endsWith('.md'));
    const names = files.join(' ');
    for (const kind of ['reference-links', 'footnotes', 'html-blocks', 'tables', 'math', 'front-matter', 'crlf']) expect(names).toContain(kind);
    for (const name of files) {
      const text = readFileSync(path.join(fixtures, name), 'utf8');
      for (const size of [200, 6000]) expect(differences(name, text, size).found).toEqual([]);
    }
  });

  it('gives the same nodes for every chunk of a generated mixed document', { timeout: 120_000 }, () => {
    const { chunks, found } = differences('generated', generateMarkdown(384 * 1024));
    expect(chunks).toBeGreaterThan(40);
    expect(found).toEqual([]);
  });

  it('gives the same nodes for every chunk of every installed README and change log', { timeout: 600_000 }, () => {
    const files = installedMarkdownFiles();
    expect(files.length).toBeGreaterThan(100);
    let chunks = 0;
    const found = [];
    for (const file of files) {
      const result = differences(path.relative(root, file), readFileSync(file, 'utf8'));
      chunks += result.chunks;
      found.push(...result.found);
    }
    console.log(`worker pipeline identity: ${chunks} chunks of ${files.length} installed files`);
    expect(found).toEqual([]);
  });

  it('is what the editor uses by default, and the document reads back the same through it', async () => {
    const text = readFileSync(path.join(fixtures, 'reference-links.md'), 'utf8').repeat(8);
    const answers = [];
    // A stand-in worker that runs the same pipeline on this thread, answering later.
    const createWorker = () => {
      const worker = {
        postMessage: ({ id, input }) => setTimeout(() => {
          answers.push(id);
          worker.onmessage({ data: { id, tree: structuredClone(parseTree(processor, input)) } });
        }),
        terminate() {},
      };
      return worker;
    };
    const parsed = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkSize: 300, chunkParser: createChunkParser({ createWorker }) });
    await parsed.create();
    const lazy = parsed.lazyDocument;
    const view = parsed.editor.action((ctx) => ctx.get(editorViewCtx));
    // Ask for every chunk through the worker, then swap them all in.
    const indexes = lazy.chunks.map((chunk) => chunk.index).filter((index) => !lazy.chunks[index].blocks);
    lazy.requestParses(indexes);
    await new Promise((resolve) => {
      // (The chunks right after the first may be parsed here in idle time meanwhile.)
      const poll = () => (indexes.every((index) => lazy.chunks[index].blocks || lazy.parseReady(index)) ? resolve() : setTimeout(poll, 5));
      poll();
    });
    expect(answers.length).toBeGreaterThan(indexes.length / 2);
    lazy.expandAll(view);
    expect(view.state.doc.descendants((node) => node.type.name !== 'md_chunk')).toBeUndefined();
    expect(parsed.getMarkdown()).toBe(text);
    await parsed.destroy();
  });
});

describe('the chunk parser', () => {
  // A worker whose answers the test releases one by one.
  function heldWorkers() {
    const started = [];
    const createWorker = () => {
      const worker = { posted: [], terminated: false, postMessage: (message) => worker.posted.push(message), terminate: () => (worker.terminated = true) };
      started.push(worker);
      return worker;
    };
    const answer = (worker) => {
      const { id, input } = worker.posted.shift();
      worker.onmessage({ data: { id, tree: { type: 'root', input } } });
    };
    return { started, createWorker, answer };
  }

  it('parses the most wanted chunk next, keeps each answer once and skips chunks no longer wanted', () => {
    const { started, createWorker, answer } = heldWorkers();
    const parser = createChunkParser({ createWorker, recycleAfter: 100 });
    const ready = [];
    const session = parser.session((index) => `chunk ${index}`, (index) => ready.push(index));
    session.want([5, 6, 7]);
    expect(started[0].posted.map((message) => message.input)).toEqual(['chunk 5']);
    // The user scrolled on: 20 and 21 are wanted now, 6 and 7 no more.
    session.want([20, 21]);
    answer(started[0]);
    expect(started[0].posted.map((message) => message.input)).toEqual(['chunk 20']);
    answer(started[0]);
    answer(started[0]);
    expect(ready).toEqual([5, 20, 21]);
    expect(session.has(6)).toBe(false);
    expect(session.take(20)).toEqual({ type: 'root', input: 'chunk 20' });
    expect(session.take(20)).toBeUndefined();
    session.close();
    parser.retire();
  });

  it('retires its worker after a number of chunks and starts a fresh one for the next', () => {
    const { started, createWorker, answer } = heldWorkers();
    const parser = createChunkParser({ createWorker, recycleAfter: 2 });
    const session = parser.session((index) => `chunk ${index}`);
    session.want([1, 2, 3]);
    answer(started[0]);
    answer(started[0]);
    expect(started[0].terminated).toBe(true);
    expect(started).toHaveLength(2);
    answer(started[1]);
    expect([1, 2, 3].every((index) => session.has(index))).toBe(true);
    session.close();
    parser.retire();
  });

  it('gives up on a worker that fails, so the document parses on its own thread', () => {
    const { started, createWorker } = heldWorkers();
    const parser = createChunkParser({ createWorker });
    const told = [];
    const session = parser.session((index) => `chunk ${index}`, (index) => told.push(index));
    session.want([1, 2]);
    started[0].onerror({ preventDefault() {} });
    expect(session.available).toBe(false);
    expect(told).toContain(1);
    session.want([2]);
    expect(started).toHaveLength(1);
    session.close();
  });
});

describe('the first chunk parsed ahead', () => {
  let processor;
  beforeAll(async () => {
    processor = await createChunkProcessor();
  });
  afterEach(() => resetParseAhead());

  // A stand-in worker that answers messages as the chunk parse worker does, on this thread.
  function aheadWorker() {
    const worker = {
      posted: [],
      terminated: false,
      postMessage(message) {
        worker.posted.push(message);
        setTimeout(() => {
          const input = firstChunkInput(message.file);
          worker.onmessage?.({ data: { id: message.id, input, tree: input === null ? null : structuredClone(parseTree(processor, input)) } });
        });
      },
      terminate: () => (worker.terminated = true),
    };
    return worker;
  }

  it('cuts the first chunk as the lazy document does, for every installed README and change log and the fixtures', () => {
    const files = [...installedMarkdownFiles(), ...readdirSync(fixtures).filter((name) => name.endsWith('.md')).map((name) => path.join(fixtures, name))];
    const cases = [
      ...files.map((file) => [path.relative(root, file), readFileSync(file, 'utf8')]),
      ['a BOM and CRLF', `\uFEFF# Title\r\n\r\nSee [the guide][g].\r\n\r\n${'Text. '.repeat(800)}\r\n\r\n[g]: https://example.com/g\r\n`],
      ['definitions far below', `First [link][far].\n\n${generateMarkdown(40 * 1024)}\n\n[far]: https://example.com/far\n`],
    ];
    const differ = [];
    let compared = 0;
    for (const [name, text] of cases) {
      const ahead = firstChunkInput(text);
      if (ahead === null) continue;
      compared += 1;
      if (ahead !== createLazyDocument(text).chunkInput(0)) differ.push(name);
    }
    expect(compared).toBeGreaterThan(100);
    expect(differ).toEqual([]);
    // Where the lazy document's cut depends on more than the chunk scan, none is made ahead.
    for (const text of ['---\ntitle: A\n---\n\n# Body\n', '\uFEFF---\na: 1\n---\nText\n', 'Old Mac\rlines\r', '']) expect(firstChunkInput(text)).toBeNull();
  });

  it('gives the editor the tree for its first chunk, once, and the chunk parser its worker', async () => {
    const text = `# Parsed ahead\n\nA [link][g] and *emphasis*.\n\n${generateMarkdown(20 * 1024, { seed: 9 })}\n\n[g]: https://example.com/g\n`;
    const worker = aheadWorker();
    parseFirstChunkAhead(text, { createWorker: () => worker });
    await parsedAhead(1000);
    const spans = () => performance.getEntriesByName('veltrin-chunk-parse-page').length;
    const before = spans();
    const editor = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkParser: null });
    await editor.create();
    expect(spans()).toBe(before); // the first chunk was not parsed on the page's thread
    const plain = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkParser: null });
    await plain.create();
    const view = (crepe) => crepe.editor.action((ctx) => ctx.get(editorViewCtx));
    expect(view(editor).state.doc.toJSON()).toEqual(view(plain).state.doc.toJSON());
    expect(spans()).toBe(before + 1); // the second editor parsed its own
    expect(editor.getMarkdown()).toBe(text);
    // The worker goes on as the chunk parser's.
    expect(claimAheadWorker()).toBe(worker);
    expect(worker.terminated).toBe(false);
    await editor.destroy();
    await plain.destroy();
  });

  it('is not used for another text, and is not waited for past its time', async () => {
    const worker = aheadWorker();
    parseFirstChunkAhead('# One text\n\nIts paragraph.\n', { createWorker: () => worker });
    await parsedAhead(1000);
    expect(takeParsedAhead('# Another text\n\nIts paragraph.\n')).toBeNull();
    expect(takeParsedAhead('# One text\n\nIts paragraph.\n')).not.toBeNull();
    expect(takeParsedAhead('# One text\n\nIts paragraph.\n')).toBeNull();

    resetParseAhead();
    const silent = { postMessage() {}, terminate() {} };
    parseFirstChunkAhead('# Slow\n', { createWorker: () => silent });
    const started = performance.now();
    await parsedAhead(30);
    expect(performance.now() - started).toBeLessThan(1000);
    expect(claimAheadWorker()).toBeNull(); // not answered: the chunk parser starts its own
  });
});
