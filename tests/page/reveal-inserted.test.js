// Blocks the user inserts are scrolled into view; blocks a chunk swap brings in, and typing
// inside a block, scroll nothing.

import { describe, expect, it } from 'vitest';
import { openEditor, settled, useRealEditors } from './real-editor.js';

useRealEditors();

function recordScrolls() {
  const scrolled = [];
  window.HTMLElement.prototype.scrollIntoView = function scrollIntoView() {
    scrolled.push(this);
  };
  return scrolled;
}

describe('inserted blocks', () => {
  it.each([
    ['an image block', (schema) => schema.nodes['image-block'].create({ src: 'pic.png' })],
    ['a formula', (schema) => schema.nodes.code_block.create({ language: 'LaTeX' }, schema.text('x^2'))],
    ['a code block', (schema) => schema.nodes.code_block.create({ language: 'js' })],
  ])('%s inserted at the end is scrolled into view', async (_what, make) => {
    const { view } = await openEditor('# Title\n\nText.\n');
    const scrolled = recordScrolls();
    const end = view.state.doc.content.size;
    await settled(() => view.dispatch(view.state.tr.insert(end, make(view.state.schema))));
    expect(scrolled).toEqual([view.nodeDOM(end)]);

    // Typing in it afterwards scrolls nothing more.
    scrolled.length = 0;
    await settled(() => view.dispatch(view.state.tr.insertText('more', 2)));
    expect(scrolled).toEqual([]);
  });

  it('a chunk swapped in is not scrolled to', async () => {
    const text = Array.from({ length: 40 }, (_, i) => `Paragraph ${i}.\n\n\`\`\`js\ncode(${i});\n\`\`\`\n`).join('\n');
    const { view, lazy } = await openEditor(text, { chunkSize: 300 });
    const scrolled = recordScrolls();
    await settled(() => lazy.expandAll(view));
    expect(scrolled).toEqual([]);
  });
});
