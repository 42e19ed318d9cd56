// A differential fuzzer for the editor's writer, on the real editor (Milkdown Crepe on
// happy-dom) with the lazy document in small chunks. One execution opens a document, applies
// a sequence of operations (edits, undo and redo, chunks swapped in and put back), saves,
// and checks what was saved:
//
// - `document`: the saved text, parsed whole (no chunks), is the document the editor holds
//   with every chunk parsed in (the same ProseMirror node JSON);
// - `reopen`: the saved text opened again in chunks shows that same document;
// - `untouched`: every top-level block no edit touched (the same node object the parse made)
//   is in the saved text with its source text verbatim, in the order the editor shows them;
// - `expand`: parsing every chunk in is no edit, the saved text stays the same;
// - `added`: where every edit was typing, or a mark put on plain text, the saved text is
//   the file with characters added (what was typed, the mark's delimiters, escapes for
//   them), none taken away or rewritten;
// - `pasted`: a table pasted as Markdown and still in the document is saved with the
//   alignment its delimiter row gave it (none where it gave none);
// - `shown`: a piece of raw HTML the editor shows as a block of its own is alone in its
//   paragraph (the file has it as an HTML block only then);
// - `bom` and `line ends`: a byte-order mark, CRLF and CR line ends are kept.
//
// A failing execution is shrunk (fewer operations, then fewer blocks and lines of the
// document) to a small reproduction that still fails the same check.

import './edit-fuzz-standards.js';
import { editorViewCtx, parserCtx, schemaCtx, serializerCtx } from '@milkdown/kit/core';
import { performance } from 'node:perf_hooks';
import { diffChars } from 'diff';
import { vi } from 'vitest';
import { createCrepeEditor } from '../../page/editor-host.js';
import { splitFrontMatter } from '../../page/editor/front-matter.js';
import { htmlLeftOpen } from '../../page/editor/raw-html-view.js';
import { firstDifference, joinCutLists, sourceBlocks, untouchedProblems } from './edit-fuzz-compare.js';
import { CORPUS, fuzzDocuments, VARIANTS, windowOf } from './edit-fuzz-documents.js';
import { ADDING, applyOperation, createRandom, randomOperation } from './edit-fuzz-ops.js';

// Chunk sizes from 300 to 1,600 characters: small, so that even small documents are cut,
// and varied, so that the cuts fall in ever other places.
const chunkSizeFrom = (random) => 300 + 50 * random.int(27);
// Time between two operations: longer than the history's grouping delay, so that each
// operation is an undo step of its own, as a user's pauses make them.
const PAUSE = 600;

async function open(text, chunkSize) {
  const crepe = createCrepeEditor({ root: document.createElement('div'), defaultValue: text, chunkSize, chunkParser: null });
  await crepe.create();
  await vi.advanceTimersByTimeAsync(PAUSE);
  const get = (slice) => crepe.editor.action((ctx) => ctx.get(slice));
  return { crepe, view: () => get(editorViewCtx), get, lazy: crepe.lazyDocument };
}

async function close(editor) {
  await editor.crepe.destroy();
  await vi.runAllTimersAsync();
}

const bodyOf = (text) => splitFrontMatter(text.replace(/^\uFEFF/, '')).body;

// The cells of a table row (from its first pipe: a list's or a quote's marks before it are
// left out), trimmed; a delimiter row's cells as their alignment ("l", "c", "r" or "-").
function tableCells(line) {
  const at = line.indexOf('|');
  if (at === -1) return null;
  const cells = line.slice(at + 1).replace(/\|\s*$/, '').split(/(?<!\\)\|/).map((cell) => cell.trim());
  return cells;
}
const alignments = (cells) => (cells?.every((cell) => /^:?-+:?$/.test(cell)) ? cells.map((cell) => (cell.startsWith(':') ? (cell.endsWith(':') ? 'c' : 'l') : cell.endsWith(':') ? 'r' : '-')) : null);

// The problems of tables pasted as Markdown (`pastes`: their texts) that the document
// still holds: each is saved with the alignments its delimiter row gave.
function pastedTableProblems(pastes, doc, saved) {
  const problems = [];
  const headers = new Set();
  doc.descendants((node) => {
    if (node.type.name === 'table_header_row') headers.add(JSON.stringify(node.content.content.map((cell) => cell.textContent.trim())));
    return !node.isTextblock;
  });
  const lines = saved.split(/\r\n|\r|\n/);
  for (const text of pastes) {
    const [head, delimiter] = text.split('\n').filter((line) => line.includes('|'));
    const header = JSON.stringify(tableCells(head));
    if (!headers.has(header)) continue;
    const wanted = JSON.stringify(alignments(tableCells(delimiter)));
    const found = lines.flatMap((line, i) => (JSON.stringify(tableCells(line)) === header && alignments(tableCells(lines[i + 1] ?? '')) ? [lines[i + 1]] : []));
    if (found.length && !found.some((line) => JSON.stringify(alignments(tableCells(line))) === wanted)) {
      problems.push({ check: 'pasted', detail: { pasted: delimiter, saved: found.slice(0, 3) } });
    }
  }
  return problems;
}

// The problems of raw HTML the view shows as a block of its own while its paragraph holds
// more: the file holds it as inline HTML of that paragraph (or the HTML block takes in the
// rest).
function shownHtmlProblems(view) {
  const problems = [];
  view.state.doc.descendants((node, pos, parent) => {
    if (node.type.name !== 'html') return true;
    const dom = view.nodeDOM(pos);
    // (HTML left open at the end of the file takes in what follows: a known limit.)
    if (dom?.classList?.contains('raw-html-block') && parent.childCount > 1 && !htmlLeftOpen(node.attrs.value)) {
      problems.push({ check: 'shown', detail: { html: String(node.attrs.value).slice(0, 80), paragraph: parent.textContent.slice(0, 80), children: parent.childCount } });
    }
    return false;
  });
  return problems.slice(0, 1);
}

// The document a whole-file parse of `text` gives in the editor `reference` (opened on that
// text): every chunk in, then everything after the front matter replaced by the parse of
// the whole body, with the editor's own adjustments after it.
async function wholeParse(reference, text) {
  const view = reference.view();
  reference.lazy.expandAll(view);
  await vi.advanceTimersByTimeAsync(PAUSE);
  const chunked = joinCutLists(reference.view().state.doc, reference.lazy);
  const state = reference.view().state;
  const parsed = reference.get(parserCtx)(bodyOf(text));
  const from = state.doc.firstChild?.type.name === 'front_matter' ? state.doc.firstChild.nodeSize : 0;
  reference.view().dispatch(state.tr.replaceWith(from, state.doc.content.size, parsed.content));
  await vi.advanceTimersByTimeAsync(PAUSE);
  return { chunked, whole: reference.view().state.doc.toJSON() };
}

// Runs one execution: `text` in chunks of `chunkSize`, `operations` applied in turn.
// Answers { problems, applied, saved }.
export async function execute(text, chunkSize, operations) {
  const editor = await open(text, chunkSize);
  const editors = [editor];
  try {
    // Top-level nodes the parse made (at the start and on every swap): untouched blocks.
    const parsed = new WeakSet();
    const topNodes = () => {
      const nodes = new Set();
      editor.view().state.doc.forEach((node) => nodes.add(node));
      return nodes;
    };
    // Only nodes of a chunk's parsed blocks count: a swap's transaction may also give new
    // nodes to edited blocks (heading ids told apart again when a pasted heading repeats one).
    const noteParsed = (before) => {
      const fromChunks = new Set(editor.lazy.chunks.flatMap((chunk) => chunk.blocks?.flatMap((block) => block.nodes) ?? []));
      for (const node of topNodes()) if (!before.has(node) && fromChunks.has(node)) parsed.add(node);
    };
    noteParsed(new Set());
    let applied = 0;
    // Whether every edit was typing or a mark put on plain text: then the file may only gain
    // characters (escapes too).
    let addedOnly = true;
    // The tables pasted as Markdown.
    const pastes = [];
    for (const operation of operations) {
      const before = topNodes();
      const changed = applyOperation(editor.view(), editor.lazy, operation);
      await vi.advanceTimersByTimeAsync(PAUSE);
      if (changed) applied++;
      if (changed && changed !== 'added' && !['swap', 'type', 'new paragraph'].includes(operation.op)) addedOnly = false;
      if (changed && operation.op === 'paste text' && /\n\s*\|?\s*:?-+:?\s*\|/.test(operation.text)) pastes.push(operation.text);
      if (operation.op === 'swap') noteParsed(before);
    }
    const saved = editor.crepe.getMarkdown();
    const problems = shownHtmlProblems(editor.view());
    const before = topNodes();
    editor.lazy.expandAll(editor.view());
    await vi.advanceTimersByTimeAsync(PAUSE);
    noteParsed(before);
    problems.push(...pastedTableProblems(pastes, editor.view().state.doc, saved));
    if (addedOnly && applied) {
      const removed = diffChars(text, saved).filter((part) => part.removed);
      if (removed.length) problems.push({ check: 'added', detail: { removed: removed.slice(0, 4).map((part) => part.value.slice(0, 80)), saved: saved.slice(0, 300) } });
    }
    const savedExpanded = editor.crepe.getMarkdown();
    if (savedExpanded !== saved) problems.push({ check: 'expand', detail: { before: saved.slice(0, 300), after: savedExpanded.slice(0, 300) } });
    if (text.startsWith('\uFEFF') !== saved.startsWith('\uFEFF')) problems.push({ check: 'bom', detail: { start: JSON.stringify(saved.slice(0, 40)) } });
    if (/\r\n/.test(text) && !/(?:^|[^\r])\n/.test(text) && /(?:^|[^\r])\n|\r(?!\n)/.test(saved)) {
      const at = saved.search(/(?:^|[^\r])\n|\r(?!\n)/);
      problems.push({ check: 'line ends', detail: { near: JSON.stringify(saved.slice(Math.max(0, at - 60), at + 20)) } });
    }
    if (/\r/.test(text) && !/\n/.test(text) && /\n/.test(saved)) {
      const at = saved.indexOf('\n');
      problems.push({ check: 'line ends', detail: { near: JSON.stringify(saved.slice(Math.max(0, at - 60), at + 20)) } });
    }
    const shown = joinCutLists(editor.view().state.doc, editor.lazy);
    const reference = await open(saved, chunkSize);
    editors.push(reference);
    const { chunked, whole } = await wholeParse(reference, saved);
    const difference = firstDifference(shown, whole);
    if (difference) problems.push({ check: 'document', detail: difference });
    else {
      const reopened = firstDifference(chunked, whole);
      if (reopened) problems.push({ check: 'reopen', detail: { ...reopened, editor: undefined, editorBlock: undefined, chunks: reopened.editor, chunksBlock: reopened.editorBlock } });
    }
    const pristine = [];
    editor.view().state.doc.forEach((node) => parsed.has(node) && pristine.push(node));
    problems.push(...untouchedProblems(pristine, sourceBlocks(editor, bodyOf(text)), saved));
    // The block that differs (as compared: without empty paragraphs and placeholders).
    const compared = [];
    editor.view().state.doc.forEach((node) => {
      if (!(node.type.name === 'paragraph' && node.childCount === 0) && node.type.name !== 'md_chunk') compared.push(node);
    });
    const differing = difference ? compared[difference.block] : null;
    if (differing && !parsed.has(differing)) {
      // An edited block: whether the editor's serializer could have written it, alone.
      const schema = editor.get(schemaCtx);
      // (With the footnote definitions of the saved text after it, so that its references
      // read as references, and the editor's beside it.)
      const notes = saved.match(/^\[\^[^\]\s]+\]:.*$/gm) ?? [];
      const definitions = [];
      editor.view().state.doc.forEach((node) => node.type.name === 'footnote_definition' && definitions.push(node.toJSON()));
      const serialized = editor.get(serializerCtx)(schema.topNodeType.create(null, [differing]));
      const again = reference.get(parserCtx)(`${serialized.replace(/\n+$/, '')}\n\n${notes.join('\n\n')}`);
      // (A parse alone gives headings no ids: the editor derives them.)
      const withoutIds = (json) => JSON.parse(JSON.stringify(json, (key, value) => (key === 'id' ? undefined : value)));
      const alone = firstDifference(withoutIds({ content: [differing.toJSON(), ...definitions] }), withoutIds({ content: again.toJSON().content }));
      // (A heading's id is the editor's own: no text can set it.)
      problems.find((p) => p.check === 'document').serializerToo = difference.path === 'heading.attrs.id' || Boolean(alone && alone.path === difference.path);
    }
    return { problems, applied, saved };
  } finally {
    for (const opened of editors) await close(opened);
  }
}

// An execution whose exception is a problem too (the editor or the writer threw).
export async function executeSafely(text, chunkSize, operations) {
  try {
    return await execute(text, chunkSize, operations);
  } catch (error) {
    const stack = String(error?.stack ?? error).split('\n');
    const detail = stack.filter((line, i) => i === 0 || process.env.FUZZ_EDIT_STACK || !line.includes('node_modules')).slice(0, process.env.FUZZ_EDIT_STACK ? 30 : 6).join('\n');
    return { problems: [{ check: 'error', detail }], saved: '', applied: 0 };
  }
}

// One random case from `seed`: a document (with a variant), a chunk size, operations.
// `n`: the case's number in a run; the first cases of a run take each made document in turn.
export function randomCase(seed, documents, n = Infinity) {
  const random = createRandom(seed);
  // The made documents hold the constructs that matter most: a third of the cases; some
  // cases put one after a window of a real file.
  const made = documents.filter((d) => d.made);
  const installed = documents.filter((d) => !d.made && !d.corpus);
  const corpus = documents.filter((d) => d.corpus);
  const choice = random.next();
  // The real documents: the corpus of other projects' documents as often as the installed
  // READMEs. Without the corpus a case that would take one of its documents is no case
  // (null), so that every other case is the same with or without it.
  const real = () => (random.next() < 0.5 ? (corpus.length ? random.pick(corpus) : null) : random.pick(installed));
  const document = n < made.length ? made[n] : choice < 0.35 ? random.pick(made) : real();
  if (!document) return null;
  let source = windowOf(document.text, random.next());
  let name = document.name;
  if (choice >= 0.85) {
    const extra = random.pick(made);
    source = `${source.replace(/\n*$/, '\n\n')}${extra.text}`;
    name = `${name} + ${extra.name}`;
  }
  const variant = random.next() < 0.6 ? 'plain' : random.pick(Object.keys(VARIANTS));
  const text = VARIANTS[variant](source);
  const chunkSize = chunkSizeFrom(random);
  // Some cases only add (type, or put marks on text), which the `added` check holds to the
  // characters added.
  const kinds = random.next() < 0.15 ? ADDING : undefined;
  const operations = Array.from({ length: 1 + random.int(10) }, () => randomOperation(random, kinds));
  return { seed, name, variant, text, chunkSize, operations };
}

// What a problem has in common with others of its class.
export function signature(problem) {
  if (problem.check === 'document') return `document: ${problem.detail.path}${problem.serializerToo ? ' (serializer too)' : ''}`;
  if (problem.check === 'reopen') return `reopen: ${problem.detail.path}`;
  if (problem.check === 'error') return `error: ${problem.detail.split('\n')[0].replace(/\d+/g, 'N')}`;
  if (problem.check === 'untouched') return `untouched: ${problem.detail.block}`;
  return problem.check;
}

const fails = (result, wanted) => result.problems.some((p) => signature(p) === wanted);

// Parts of `list` without the items from `start` for `size`.
const without = (list, start, size) => [...list.slice(0, start), ...list.slice(start + size)];

// Removes parts of `items` while `stillFails(items)` holds: all of them (`canEmpty`), halves,
// then smaller parts.
async function shrinkList(items, stillFails, budget, canEmpty = false) {
  if (canEmpty && items.length && (await stillFails([]))) return [];
  let current = items;
  for (let size = Math.max(1, Math.floor(current.length / 2)); size >= 1; size = Math.floor(size / 2)) {
    for (let start = 0; start < current.length && budget.left(); ) {
      const candidate = without(current, start, size);
      if (candidate.length && (await stillFails(candidate))) current = candidate;
      else start += size;
    }
    if (!budget.left()) break;
  }
  return current;
}

// Top-level pieces of a text: runs of lines up to and with a blank line.
const pieces = (text) => text.split(/(?<=\n[ \t]*\r?\n|\r[ \t]*\r)/);
const lines = (text) => text.split(/(?<=\n|\r(?!\n))/);

// Shrinks a failing case (its first problem's check) to a small one failing the same way.
export async function shrink(failing, { seconds = 30, onExecution = () => {} } = {}) {
  const check = signature(failing.result.problems[0]);
  const until = performance.now() + seconds * 1000;
  const budget = { left: () => performance.now() < until };
  let { text, operations } = failing;
  const attempt = async (candidateText, candidateOperations) => {
    onExecution();
    try {
      return fails(await executeSafely(candidateText, failing.chunkSize, candidateOperations), check);
    } catch {
      return false;
    }
  };
  operations = await shrinkList(operations, (ops) => attempt(text, ops), budget, true);
  const bom = text.startsWith('\uFEFF') ? '\uFEFF' : '';
  const join = (parts) => bom + parts.join('');
  text = join(await shrinkList(pieces(text.slice(bom.length)), (parts) => attempt(join(parts), operations), budget));
  text = join(await shrinkList(lines(text.slice(bom.length)), (parts) => attempt(join(parts), operations), budget));
  operations = await shrinkList(operations, (ops) => attempt(text, ops), budget, true);
  const result = await executeSafely(text, failing.chunkSize, operations);
  return { text, chunkSize: failing.chunkSize, operations, result };
}

// A reproduction to paste into a fixture table, with what differs.
export function describeFailure(failing, shrunk) {
  const wanted = signature(failing.result.problems[0]);
  const problem = shrunk.result.problems.find((p) => signature(p) === wanted) ?? shrunk.result.problems[0];
  return [
    `edit fuzzer: seed ${failing.seed}, ${failing.name} (${failing.variant}), "${problem ? signature(problem) : 'no longer fails'}"`,
    'reproduction:',
    JSON.stringify({ text: shrunk.text, chunkSize: shrunk.chunkSize, operations: shrunk.operations }),
    'saved:',
    JSON.stringify(shrunk.result.saved),
    'differs:',
    JSON.stringify(problem?.detail),
  ].join('\n');
}

// Whether a problem is one the editor's serializer has on its own (it cannot write the
// document the editor holds either): a limit of the serializer, not of the writer. An empty
// paragraph is the writer's to keep.
// A paragraph read back as a block of another kind (a footnote definition, a list) is the
// writer's to prevent even where the serializer cannot write its inline content: text
// stays text.
const otherKind = (path) => /^paragraph vs \w+$/.test(path);
const serializerLimit = (problem) => problem.serializerToo && problem.detail.path !== 'empty paragraph' && !problem.detail.path.includes('md_chunk') && !otherKind(problem.detail.path);

// Runs random cases from `seed` on for `seconds` (and at most `executions` of them), shrinking the first failure of each class;
// answers the figures and the failures. `keepGoing` runs on after a failure (to find more
// classes); `ignore` lists classes (signatures, or their beginnings) that are not counted; `strict`
// counts the serializer's limits as failures too (else they are only reported).
export async function runFuzz({ seconds = 60, executions = Infinity, seed = 1, keepGoing = false, strict = false, shrinkSeconds = 30, ignore = [], log = console.log } = {}) {
  const documents = fuzzDocuments();
  if (!documents.corpusFound) log(`edit fuzzer: no corpus at ${CORPUS}: its documents are left out`);
  const figures = { documents: 0, corpusDocuments: 0, operations: 0, applied: 0, executions: 0, shrinkExecutions: 0, failures: 0, limits: 0 };
  const seen = new Set();
  const failures = [];
  const classes = new Map(); // signature -> seeds
  const limits = new Map();
  const until = performance.now() + seconds * 1000;
  for (let n = 0; performance.now() < until && n < executions; n++) {
    const failing = randomCase(seed + n, documents, n);
    if (!failing) continue;
    seen.add(failing.name);
    figures.executions++;
    figures.operations += failing.operations.length;
    failing.result = await executeSafely(failing.text, failing.chunkSize, failing.operations);
    figures.applied += failing.result.applied ?? 0;
    failing.result.problems = failing.result.problems.filter((p) => !ignore.some((known) => signature(p).startsWith(known)));
    if (!strict) {
      for (const problem of failing.result.problems.filter(serializerLimit)) {
        figures.limits++;
        limits.set(signature(problem), [...(limits.get(signature(problem)) ?? []), failing.seed]);
      }
      failing.result.problems = failing.result.problems.filter((p) => !serializerLimit(p));
    }
    if (failing.result.problems.length === 0) continue;
    figures.failures++;
    const kind = signature(failing.result.problems[0]);
    if (classes.has(kind)) {
      classes.get(kind).push(failing.seed);
      continue;
    }
    classes.set(kind, [failing.seed]);
    const shrunk = await shrink(failing, { seconds: shrinkSeconds, onExecution: () => figures.shrinkExecutions++ });
    const report = describeFailure(failing, shrunk);
    log(report);
    failures.push({ ...failing, shrunk, report });
    if (!keepGoing) break;
  }
  figures.documents = seen.size;
  const corpusNames = new Set(documents.filter((d) => d.corpus).map((d) => d.name));
  figures.corpusDocuments = [...seen].filter((name) => corpusNames.has(name.split(' + ')[0])).length;
  const seeds = (list) => `${list.slice(0, 12).join(', ')}${list.length > 12 ? ', ...' : ''}`;
  for (const [kind, list] of classes) log(`edit fuzzer: failure "${kind}" at seeds ${seeds(list)}`);
  for (const [kind, list] of limits) log(`edit fuzzer: serializer limit (not counted) "${kind}" at seeds ${seeds(list)}`);
  log(`edit fuzzer: ${figures.documents} documents (${figures.corpusDocuments} of the corpus), ${figures.operations} operations (${figures.applied} changed the document), ${figures.executions} executions (+${figures.shrinkExecutions} shrinking), ${figures.failures} failures, ${figures.limits} serializer limits`);
  return { figures, failures };
}
