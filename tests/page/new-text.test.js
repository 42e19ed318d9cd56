// New text written as a person writes Markdown, in the real editor: what is typed or made in
// the editor is saved without needless escapes, with the document's own bullet, tight lists
// and no table alignment nobody chose; typed link syntax and web addresses become links.

import { TextSelection } from '@milkdown/kit/prose/state';
import { describe, expect, it } from 'vitest';
import { openEditor, settled, useRealEditors } from './real-editor.js';
import { documentBullet } from '../../page/editor/new-text.js';
import { linkTooltipAPI } from '@milkdown/kit/component/link-tooltip';

// Types `text` at the end of the document one character at a time, through the editor's
// input handling (so input rules run), as the keyboard would.
function typeAtEnd(view, text) {
  view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
  for (const character of text) {
    const { from, to } = view.state.selection;
    if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, character))) view.dispatch(view.state.tr.insertText(character, from, to));
  }
}

useRealEditors();

describe('typed text', () => {
  it.each([
    ['link syntax becomes a link', 'See [the docs](https://example.com/docs) now', 'See [the docs](https://example.com/docs) now'],
    ['image syntax becomes an image', 'A ![the map](pic.png) here', 'A ![the map](pic.png) here'],
    ['image syntax with a title and no alt text', 'A ![](pics/a%20b.png "Title") here', 'A ![](pics/a%20b.png "Title") here'],
    ['a web address and a space become a link', 'Go to https://b.example/path and more', 'Go to <https://b.example/path> and more'],
    ['characters that mean nothing here stay unescaped', '2 * 3 and [draft] and a~b and 1_000_000', '2 * 3 and [draft] and a~b and 1_000_000'],
  ])('%s', async (_what, typed, saved) => {
    const { view, read } = await openEditor('First paragraph.\n\nSecond.\n');
    await settled(() => typeAtEnd(view, ` ${typed}`));
    expect(read()).toBe(`First paragraph.\n\nSecond. ${saved}\n`);
  });

  it('typed image syntax is an image in the editor, not a "!" and a link', async () => {
    const { view } = await openEditor('Text.\n');
    await settled(() => typeAtEnd(view, ' ![alt](pic.png)'));
    const kinds = [];
    view.state.doc.descendants((node) => {
      if (node.isInline) kinds.push(node.type.name === 'text' ? node.text : `${node.type.name}:${node.attrs.src}:${node.attrs.alt}`);
    });
    expect(kinds).toEqual(['Text. ', 'image:pic.png:alt']);
  });

  it('pasted plain text keeps the escapes it needs to read back as itself, and only those', async () => {
    const { view, read } = await openEditor('First paragraph.\n\nSecond.\n');
    await settled(() => view.dispatch(view.state.tr.insertText(' a~b~c, *not emphasis* and 2 * 3', view.state.doc.content.size - 1)));
    expect(read()).toBe('First paragraph.\n\nSecond. a~b\\~c, *not emphasis\\* and 2 * 3\n');
  });
});

describe('blocks made in the editor', () => {
  const build = (view, make) => {
    const schema = view.state.schema;
    const paragraph = (text) => schema.nodes.paragraph.create(null, schema.text(text));
    const item = (text, ...more) => schema.nodes.list_item.create(null, [paragraph(text), ...more]);
    const cell = (type, text) => schema.nodes[type].create(null, paragraph(text));
    const nodes = make({ schema, paragraph, item, cell });
    view.dispatch(view.state.tr.insert(view.state.doc.content.size, nodes));
  };
  const nestedList = ({ schema, item }) => schema.nodes.bullet_list.create(null, [item('one', schema.nodes.bullet_list.create(null, [item('inner')])), item('two')]);
  const table = ({ schema, cell }) =>
    schema.nodes.table.create(null, [
      schema.nodes.table_header_row.create(null, [cell('table_header', 'A'), cell('table_header', 'B')]),
      schema.nodes.table_row.create(null, [cell('table_cell', '1'), cell('table_cell', '2')]),
    ]);
  it.each([
    ['a nested list in a new document is tight, with "-" bullets', '', nestedList, '- one\n  - inner\n- two\n'],
    ['a list in a document of "*" lists takes "*"', '* a\n* b\n\nText.\n', nestedList, '* a\n* b\n\nText.\n\n* one\n  * inner\n* two\n'],
    ['a new table has no alignment', 'Text.\n', table, 'Text.\n\n| A | B |\n| - | - |\n| 1 | 2 |\n'],
  ])('%s', async (_what, text, make, saved) => {
    const { view, read } = await openEditor(text);
    await settled(() => build(view, make));
    expect(read()).toBe(saved);
  });

  // The table's own mapping to HTML wrote "text-align: left" for a cell without alignment and
  // read a cell without it as left-aligned; a paste of Markdown goes through HTML, so every
  // pasted table came back with ":-" columns.
  it.each([
    ['a table pasted as Markdown keeps its columns without alignment', { 'text/plain': '| a | b |\n| - | - |\n| 1 | 2 |' }, '| a | b |\n| - | - |\n| 1 | 2 |'],
    ['and the alignment it gives', { 'text/plain': '| L | C |\n| :- | :-: |\n| 1 | 2 |' }, '| L | C |\n| :- | :-: |\n| 1 | 2 |'],
    ['a pasted HTML table is aligned where its cells say so', { 'text/html': '<table><tr><th>a</th><th style="text-align: center">b</th></tr><tr><td>1</td><td style="text-align: center">2</td></tr></table>' }, '| a | b |\n| - | :-: |\n| 1 | 2 |'],
  ])('%s', async (_what, data, table) => {
    const { view, read } = await openEditor('Intro paragraph.\n\nEnd.\n');
    const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', { value: { getData: (type) => data[type] ?? '', types: Object.keys(data), files: [], items: [] } });
    await settled(() => {
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 'Intro paragraph.'.length + 1)));
      if (data['text/html']) view.pasteHTML(data['text/html'], event);
      else view.pasteText(data['text/plain'], event);
    });
    expect(read()).toBe(`Intro paragraph.\n\n${table}\n\nEnd.\n`);
  });

  it.each([
    ['', '-'],
    ['* a\n* b\n- c\n', '*'],
    ['+ a\n\n* * *\n\n* * *\n', '+'],
    ['Text only.\n', '-'],
  ])('the bullet of %j is %j', (text, bullet) => {
    expect(documentBullet(text)).toBe(bullet);
  });
});

describe('keys that make what they say', () => {
  const press = (view, init) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    return view.someProp('handleKeyDown', (handle) => handle(view, event)) ?? false;
  };
  const selectText = (view, text) => {
    let at = null;
    view.state.doc.descendants((node, pos) => {
      if (at === null && node.isText && node.text.includes(text)) at = pos + node.text.indexOf(text);
    });
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at, at + text.length)));
  };

  it.each([
    ['an opening tag', '<details>', 'becomes an HTML block'],
    ['a tag with attributes', '<div align="center">', 'becomes an HTML block'],
    ['a closing tag', '</details>', 'becomes an HTML block'],
    ['a comment', '<!-- note -->', 'becomes an HTML block'],
    ['a tag and text', '<b>bold</b> words', 'stays text'],
    ['text that only looks near a tag', 'a < b > c', 'stays text'],
  ])('Enter after %s alone on its line: it %s', async (_what, line, outcome) => {
    const becomesHtml = outcome === 'becomes an HTML block';
    const { view, read } = await openEditor('Text.\n');
    view.dispatch(view.state.tr.insert(view.state.doc.content.size, view.state.schema.nodes.paragraph.create(null, view.state.schema.text(line))));
    view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
    await settled(() => press(view, { key: 'Enter' }));
    expect(view.state.doc.child(1).firstChild.type.name === 'html').toBe(becomesHtml);
    if (!becomesHtml) return;
    await settled(() => typeAtEnd(view, 'After.'));
    expect(read()).toBe(`Text.\n\n${line}\n\nAfter.\n`);
  });

  it.each([
    ['a web address in the clipboard links the selection to it', 'https://example.com/docs', 'See [the docs](https://example.com/docs) now.\n'],
    ['a mail address too', 'mailto:me@example.com', 'See [the docs](mailto:me@example.com) now.\n'],
  ])('Ctrl+K: %s', async (_what, clipboard, saved) => {
    await navigator.clipboard.writeText(clipboard);
    const { view, read } = await openEditor('See the docs now.\n');
    selectText(view, 'the docs');
    expect(await settled(() => press(view, { key: 'k', ctrlKey: true }))).toBe(true);
    await settled(() => {});
    expect(read()).toBe(saved);
  });

  it('Ctrl+K with other text in the clipboard asks for the address in the link field', async () => {
    await navigator.clipboard.writeText('just words');
    const { view, crepe, read } = await openEditor('See the docs now.\n');
    const asked = [];
    crepe.editor.action((ctx) => {
      const api = ctx.get(linkTooltipAPI.key);
      ctx.set(linkTooltipAPI.key, { ...api, addLink: (from, to) => asked.push(view.state.doc.textBetween(from, to)) });
    });
    selectText(view, 'the docs');
    await settled(() => press(view, { key: 'k', ctrlKey: true }));
    expect(asked).toEqual(['the docs']);
    expect(read()).toBe('See the docs now.\n');
  });
});
