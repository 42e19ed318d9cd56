import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { installedMarkdownFiles } from './installed-markdown.js';
import { openEditor, settled, useRealEditors } from './real-editor.js';
import { blockPositionOf, sourceOffsetAt } from '../../page/source-view/source-place.js';
import { fileTextOf, lineSeparatorOf, sourceTextOf } from '../../page/source-view/source-text.js';

describe('the source view gives back the file text byte for byte', () => {
  it.each([
    ['LF', 'a\nb\n'],
    ['CRLF with a byte-order mark', '\uFEFF# a\r\n\r\nb\r\n'],
    ['CR', 'a\rb\r'],
    ['mixed, mostly CRLF', 'a\r\nb\nc\r\n'],
    ['no line end', 'just text'],
    ['empty', ''],
  ])('%s', (_name, file) => {
    const source = sourceTextOf(file);
    const lines = source.body.split(source.separator);
    expect(fileTextOf(source, lines, source.separator)).toBe(file);
    expect(lineSeparatorOf('a\r\nb\r\n')).toBe('\r\n');
  });
});

// Every top-level block's source line, found from its place in the rich view, and the block
// found again from that line: both ways land on the same block.
describe('block and source line map to each other', () => {
  useRealEditors();
  // A spread of the installed READMEs and change logs.
  const files = installedMarkdownFiles();
  const documents = files.filter((_, i) => i % Math.max(1, Math.floor(files.length / 12)) === 0).slice(0, 12);

  it.each(documents.map((file) => [path.relative(path.resolve(import.meta.dirname, '../..'), file), readFileSync(file, 'utf8')]))('%s', async (_name, text) => {
    const { view, lazy } = await openEditor(text, { chunkSize: 4000 });
    await settled(() => lazy.expandAll(view));
    const body = text.startsWith('\uFEFF') ? text.slice(1) : text;
    const checked = [];
    view.state.doc.forEach((node, offset) => {
      if (checked.length >= 40 || node.type.name === 'md_chunk') return;
      const origin = lazy.origins.get(node);
      if (!origin?.block || !origin.first) return;
      checked.push({ node, offset });
    });
    for (const { node, offset } of checked) {
      const at = sourceOffsetAt(lazy, view.state.doc, offset);
      // The block's source starts at that offset: its first word is there.
      const first = /[\p{L}\p{N}]{3,}/u.exec(node.textBetween(0, node.content.size, " ", " "))?.[0];
      if (first) expect(body.slice(at, at + 400)).toContain(first);
      expect(blockPositionOf(lazy, view, at)).toBe(offset);
    }
  });
});
