// What survives a round trip through the real editor (Milkdown Crepe) running
// on happy-dom. Timers and animation frames are faked so the editor's own
// deferred work (list items restore the selection one frame after mounting,
// change reports wait 200 ms after the last change) is run to completion
// deterministically instead of being waited for.

import { editorViewCtx } from '@milkdown/kit/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { splitFrontMatter } from '../../page/editor/front-matter.js';
import { createCrepeEditor, createEditorHost } from '../../page/editor-host.js';

const FRONT_MATTER = '---\ntitle: "Trip notes: day 1"\ntags: [travel, draft]\n---\n\n';

// Written the way a person would, not the way the editor writes: "-" bullets,
// so the editor's own form differs from the file. It ends with a list, which
// makes the editor adjust the document right after loading.
const BODY = `# Day one

We left *early* and reached the coast by noon.

![A lighthouse at dusk](images/lighthouse.jpg)

1. Pack the bags
2. Check the tides

- bread
- cheese
`;

const liveEditors = [];

// Runs all pending timers and frames, including those they schedule, then
// gives the result of `operation`.
async function settled(operation) {
  const result = operation();
  await vi.runAllTimersAsync();
  return result;
}

async function startedHost() {
  let latest = null;
  const host = createEditorHost({
    createEditor: (options) => {
      latest = createCrepeEditor(options);
      liveEditors.push(latest);
      return latest;
    },
  });
  const onChange = vi.fn();
  await settled(() => host.initEditor(document.createElement('div'), onChange));
  const load = (text) => settled(() => host.loadMarkdown(text));
  return { host, onChange, load, view: () => latest.editor.action((ctx) => ctx.get(editorViewCtx)) };
}

function imageBlockPosition(view) {
  let position = null;
  view.state.doc.descendants((node, pos) => {
    if (node.type.name === 'image-block' && position === null) position = pos;
  });
  return position;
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

describe('front matter recognition', () => {
  it.each([
    { rule: 'a YAML mapping between fences, with its blank lines', text: '---\na: 1\n---\n\n# T\n', frontMatter: '---\na: 1\n---\n\n' },
    { rule: 'Windows line endings', text: '---\r\na: 1\r\n---\r\n# T\r\n', frontMatter: '---\r\na: 1\r\n---\r\n' },
    { rule: 'a byte order mark before the fence', text: '\uFEFF---\na: 1\n---\nbody', frontMatter: '\uFEFF---\na: 1\n---\n' },
    { rule: 'fences with trailing blanks', text: '--- \na: 1\n---\t\nbody', frontMatter: '--- \na: 1\n---\t\n' },
    { rule: 'a "..." closing line', text: '---\ntitle: x\n...\n\nbody', frontMatter: '---\ntitle: x\n...\n\n' },
    { rule: 'a file that is only front matter, without a final line break', text: '---\na: 1\n---', frontMatter: '---\na: 1\n---' },
    { rule: 'the first closing fence ends it', text: '---\na: 1\n---\nbody\n---\nmore', frontMatter: '---\na: 1\n---\n' },
    { rule: 'none for a leading rule with a later rule: the section between is no YAML mapping', text: '---\n\n# Intro\n\nSome text, here.\n\n---\n\nMore.\n', frontMatter: '' },
    { rule: 'none when the lines between are a YAML list', text: '---\n- a\n- b\n---\n', frontMatter: '' },
    { rule: 'none when the lines between are invalid YAML', text: '---\na: [1\n---\n', frontMatter: '' },
    { rule: 'none for an empty block', text: '---\n---\nbody', frontMatter: '' },
    { rule: 'none without a closing fence', text: '---\na: 1\nbody\n', frontMatter: '' },
    { rule: 'none when the fence is not on the first line', text: '\n---\na: 1\n---\n', frontMatter: '' },
    { rule: 'none for a longer rule as opening fence', text: '----\na: 1\n---\n', frontMatter: '' },
    { rule: 'none for an indented fence', text: ' ---\na: 1\n---\n', frontMatter: '' },
    { rule: 'none in an empty text', text: '', frontMatter: '' },
  ])('$rule', ({ text, frontMatter }) => {
    const parts = splitFrontMatter(text);

    expect(parts.frontMatter?.source ?? '').toBe(frontMatter);
    expect((parts.frontMatter?.source ?? '') + parts.body).toBe(text);
  });
});

function topLevelTypes(view) {
  const types = [];
  view.state.doc.forEach((node) => types.push(node.type.name));
  return types;
}

describe('front matter in the editor', () => {
  it('is shown first, as an editable YAML block in the code face, and kept byte for byte', async () => {
    const { host, onChange, load, view } = await startedHost();
    await load(FRONT_MATTER + BODY);

    expect(topLevelTypes(view())[0]).toBe('front_matter');
    const block = view().dom.querySelector('pre.front-matter');
    expect(block.textContent).toBe('title: "Trip notes: day 1"\ntags: [travel, draft]');
    expect(host.readMarkdown()).toBe(FRONT_MATTER + BODY);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('an edit in it is written between its own fences, with its own line breaks', async () => {
    const { host, onChange, load, view } = await startedHost();
    const crlf = '---\r\ntitle: A\r\n...\r\n\r\n# T\r\n';
    await load(crlf);

    await settled(() => view().dispatch(view().state.tr.insertText('B', 1 + 'title: A'.length)));

    expect(onChange).toHaveBeenCalledTimes(1);
    expect(host.readMarkdown()).toBe('---\r\ntitle: AB\r\n...\r\n\r\n# T\r\n');
  });

  it('a leading rule with a later rule stays Markdown: the first section is shown', async () => {
    const { host, load, view } = await startedHost();
    const text = '---\n\n# Intro\n\nSome text, here.\n\n---\n\nMore.\n';
    await load(text);

    expect(topLevelTypes(view())).toEqual(['hr', 'heading', 'paragraph', 'hr', 'paragraph']);
    expect(host.readMarkdown()).toBe(text);
  });
});

describe('open then read with the editor', () => {
  it('an unedited document reads back byte for byte and reports no change', async () => {
    const { host, onChange, load } = await startedHost();

    await load(BODY);

    expect(host.readMarkdown()).toBe(BODY);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('an edit is reported once and changes only the edited block\'s line', async () => {
    const { host, onChange, load, view } = await startedHost();
    await load(FRONT_MATTER + BODY);
    const headingStart = view().state.doc.child(0).nodeSize;

    await settled(() => view().dispatch(view().state.tr.insertText('Hello ', headingStart + 1)));

    expect(onChange).toHaveBeenCalledTimes(1);
    expect(host.readMarkdown()).toBe(`${FRONT_MATTER}# Hello Day one${BODY.slice('# Day one'.length)}`);
  });

  it('an empty document reads as the empty text', async () => {
    const { host } = await startedHost();

    expect(host.readMarkdown()).toBe('');
  });
});

describe('image alt text', () => {
  it.each([
    { rule: 'a real alt text is kept', line: '![A lighthouse at dusk](images/lighthouse.jpg)' },
    { rule: 'an empty alt text stays empty', line: '![](empty.png)' },
    { rule: 'a ratio written earlier is kept as written', line: '![0.5](half.png "A caption")' },
    { rule: 'the editor\'s own ratio form is kept', line: '![1.00](full.png)' },
    { rule: 'an image inside a paragraph keeps its alt text', line: 'See ![a small map](map.png) here.' },
  ])('$rule', async ({ line }) => {
    const { host, onChange, load } = await startedHost();

    await load(`Intro.\n\n${line}\n`);

    expect(host.readMarkdown()).toBe(`Intro.\n\n${line}\n`);
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    { rule: 'resizing an image with a real alt text keeps the alt text', line: '![A lighthouse](l.jpg)', written: '![A lighthouse](l.jpg)' },
    { rule: 'resizing an image with an empty alt text writes the ratio', line: '![](l.jpg)', written: '![0.40](l.jpg)' },
    { rule: 'resizing an image whose alt held a ratio writes the new ratio', line: '![0.5](l.jpg)', written: '![0.40](l.jpg)' },
  ])('$rule', async ({ line, written }) => {
    const { host, onChange, load, view } = await startedHost();
    await load(`Intro.\n\n${line}\n`);

    const position = imageBlockPosition(view());
    await settled(() => view().dispatch(view().state.tr.setNodeAttribute(position, 'ratio', 0.4)));

    expect(view().state.doc.nodeAt(position).attrs.ratio).toBe(0.4);
    expect(host.readMarkdown()).toBe(`Intro.\n\n${written}\n`);
    // The block's size changed, so the document did, even where the text stays.
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('an image block inserted in the editor is written with an empty alt text, not its size', async () => {
    const { host, load, view } = await startedHost();
    await load('Intro.\n');

    const state = view().state;
    const block = state.schema.nodes['image-block'].createAndFill({ src: 'new.png' });
    await settled(() => view().dispatch(state.tr.insert(state.doc.content.size, block)));

    expect(host.readMarkdown()).toBe('Intro.\n\n![](new.png)\n');
  });
});
