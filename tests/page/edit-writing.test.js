// Edits written exactly: one small file per kind of fault the writer has had, each edited as
// the user would (typing, moving a block with its node kept, deleting a block, splitting,
// joining) and saved. What is saved must read back, parsed whole, as the document the
// editor shows, and keep the text the edit did not touch. Each case runs with the file
// whole and cut into chunks of a few characters.

import { describe, expect, it } from 'vitest';
import { openEditor, settled, useRealEditors } from './real-editor.js';
const blocks = (view) => {
  const found = [];
  view.state.doc.forEach((node, offset) => found.push({ node, offset, end: offset + node.nodeSize }));
  return found.filter(({ node }) => !(node.type.name === 'paragraph' && node.childCount === 0));
};

// The document as a whole-file parse gives it; the editor's empty paragraph after a last
// block that is not one is left out (the editor adds it on every open).
function shown(doc, lazy) {
  const json = lazy ? lazy.joinedJson(doc) : doc.toJSON();
  return (json.content ?? []).filter((node) => !(node.type === 'paragraph' && !node.content));
}

// Edits: each takes the view and dispatches one transaction.
const typeAtEnd = (index, text) => (view) => {
  const block = blocks(view).at(index);
  let end = block.end - 1;
  block.node.descendants((node, pos) => {
    if (node.isTextblock) end = block.offset + 1 + pos + node.nodeSize - 1;
  });
  view.dispatch(view.state.tr.insertText(text, end));
};
const typeAt = (index, offset, text) => (view) => view.dispatch(view.state.tr.insertText(text, blocks(view).at(index).offset + 1 + offset));
const moveBlock = (from, to) => (view) => {
  const all = blocks(view);
  const moved = all.at(from);
  const target = to >= all.length ? view.state.doc.content.size : all.at(to).offset;
  const tr = view.state.tr;
  if (target > moved.offset) tr.insert(target, moved.node).delete(moved.offset, moved.end);
  else tr.delete(moved.offset, moved.end).insert(target, moved.node);
  view.dispatch(tr);
};
const deleteBlock = (index) => (view) => {
  const block = blocks(view).at(index);
  view.dispatch(view.state.tr.delete(block.offset, block.end));
};
// Types `text` right after the first text node that reads `after`, or toggles `mark` over it.
const textPos = (view, after) => {
  let at = null;
  view.state.doc.descendants((node, pos) => {
    if (at === null && node.isText && node.text.includes(after)) at = pos + node.text.indexOf(after);
  });
  return at;
};
const typeAfter = (after, text) => (view) => view.dispatch(view.state.tr.insertText(text, textPos(view, after) + after.length));
const markOver = (words, mark) => (view) => {
  const from = textPos(view, words);
  view.dispatch(view.state.tr.addMark(from, from + words.length, view.state.schema.marks[mark].create()));
};
const linkAfter = (after, text, href) => (view) => {
  const { schema } = view.state;
  view.dispatch(view.state.tr.insert(textPos(view, after) + after.length, schema.text(text, [schema.marks.link.create({ href })])));
};
const split = (index, offset) => (view) => view.dispatch(view.state.tr.split(blocks(view).at(index).offset + 1 + offset));
const joinWithPrevious = (index) => (view) => view.dispatch(view.state.tr.join(blocks(view).at(index).offset));

const cases = [
  {
    fault: 'a byte-order mark shifted every edit one character',
    text: '\uFEFF# Title\n\nHello *world* and tables.\n\nMore text.\n',
    edit: typeAtEnd(1, ' zq'),
    saved: '\uFEFF# Title\n\nHello *world* and tables. zq\n\nMore text.\n',
  },
  {
    fault: 'a byte-order mark with CRLF gave a lone CR',
    text: '\uFEFF# Title\r\n\r\nHello *world*.\r\n\r\nMore text.\r\n',
    edit: typeAt(0, 2, 'X'),
    saved: '\uFEFF# TiXtle\r\n\r\nHello *world*.\r\n\r\nMore text.\r\n',
  },
  { fault: 'a block moved to the top was glued to the next', text: 'First.\n\nMiddle.\n\nLast.', edit: moveBlock(2, 0), saved: 'Last.\n\nFirst.\n\nMiddle.' },
  { fault: 'a block moved to the end was glued to the last', text: 'First.\n\nMiddle.\n\nLast.\n', edit: moveBlock(0, 3), saved: 'Middle.\n\nLast.\n\nFirst.\n' },
  { fault: 'a paragraph moved before a rule made it a heading underline', text: 'Other\n\n---\n\nLast para\n', edit: moveBlock(2, 1), saved: 'Other\n\nLast para\n\n---\n' },
  { fault: 'a rule moved to the end of a file without a final line break disappeared', text: '---\n\nLast words', edit: moveBlock(0, 2), saved: 'Last words\n\n---' },
  { fault: 'deleting the block between two lists of one marker merged them', text: '- a\n- b\n\nText\n\n- c\n- d\n', edit: deleteBlock(1), saved: '- a\n- b\n\n* c\n* d\n' },
  {
    fault: 'an edit turned reference links into inline links and moved emphasis around links',
    text: 'See [micromark][] and [messages][api-vfile-messages], [**CHANGELOG**](u), _y_ and a\\*b.\n\n[micromark]: https://github.com/micromark/micromark\n[api-vfile-messages]: #filemessages\n',
    edit: typeAtEnd(0, ' zq'),
    saved: 'See [micromark][] and [messages][api-vfile-messages], [**CHANGELOG**](u), _y_ and a\\*b. zq\n\n[micromark]: https://github.com/micromark/micromark\n[api-vfile-messages]: #filemessages\n',
  },
  {
    fault: 'typing in a collapsed reference would change its label: the link stays whole',
    text: 'Read [the docs][] now.\n\n[the docs]: /docs\n',
    edit: typeAt(0, 'Read [the'.length - 1, 'X'),
  },
  {
    fault: 'a definition with its destination and title on the next lines did not resolve',
    text: 'Use [api].\n\nOther para.\n\n[api]:\n  https://example.com/api\n  "The API"\n',
    edit: typeAtEnd(1, ' zq'),
    saved: 'Use [api].\n\nOther para. zq\n\n[api]:\n  https://example.com/api\n  "The API"\n',
  },
  {
    fault: 'deleting the block that held a definition in use lost its destination and title',
    text: 'Use [api].\n\nHolder.\n\n[api]: https://example.com/api\n  "The API"\n\nEnd.\n',
    edit: deleteBlock(1),
    saved: 'Use [api].\n\n[api]: https://example.com/api\n  "The API"\n\nEnd.\n',
  },
  { fault: 'a label defined twice took the second definition', text: 'Use [a] here.\n\n[a]: /first\n[a]: /second\n', edit: typeAtEnd(0, ' zq'), saved: 'Use [a] here. zq\n\n[a]: /first\n[a]: /second\n' },
  { fault: 'an unclosed fence at the end took in the definitions', text: 'Use [a].\n\n[a]: /x\n\n```\ncode\n', edit: typeAtEnd(0, ' zq'), saved: 'Use [a]. zq\n\n[a]: /x\n\n```\ncode\n' },
  {
    fault: 'a fence left open in a list item cut a later code block',
    text: '- item\n  ```\n  open code\n\nPara\n\n```\nreal\n\nmore real\n```\n\nEnd para here.\n',
    edit: typeAtEnd(-1, ' zq'),
    saved: '- item\n  ```\n  open code\n\nPara\n\n```\nreal\n\nmore real\n```\n\nEnd para here. zq\n',
  },
  {
    fault: 'the parts of a loose list cut into chunks showed tight',
    text: `${Array.from({ length: 40 }, (_, i) => `- item ${i} words words words\n\n`).join('')}After.\n`,
    edit: typeAtEnd(-1, ' zq'),
  },
  { fault: 'splitting a paragraph wrote its reference links inline', text: 'Start [the docs][] middle [x][y] end.\n\n[the docs]: /d\n[y]: /y\n', edit: split(0, 'Start the docs m'.length), saved: 'Start [the docs][] m\n\niddle [x][y] end.\n\n[the docs]: /d\n[y]: /y\n' },
  {
    // The join kept the file's single line break because the joined text counted as many
    // blocks as the file's heading and paragraph did: the new text's two blocks hid that its
    // last paragraph and the untouched one ran together.
    fault: 'a heading replaced by two paragraphs ran its second into the paragraph under it',
    text: '# Credits\nWritten by me.\n',
    edit: (view) => {
      const { schema } = view.state;
      const heading = blocks(view).at(0);
      view.dispatch(view.state.tr.replaceWith(heading.offset, heading.end, [schema.nodes.paragraph.create(null, schema.text('One')), schema.nodes.paragraph.create(null, schema.text('Two'))]));
    },
    saved: 'One\n\nTwo\n\nWritten by me.\n',
  },
  {
    // The editor held the typed text and the comment in one paragraph and showed the comment
    // as a block below the text; the file had them on one line, a paragraph with inline HTML.
    fault: 'a paragraph typed above an HTML comment on the first line went onto the comment\'s line',
    text: '<!-- MANPAGE: BEGIN EXCLUDED SECTION -->\n<div align="center">\n\nText.\n',
    edit: typeAt(0, 0, 'Typed words'),
    saved: 'Typed words\n\n<!-- MANPAGE: BEGIN EXCLUDED SECTION -->\n<div align="center">\n\nText.\n',
  },
  {
    fault: 'text typed after a block of HTML was taken into it',
    text: 'Intro.\n\n<div align="center">\n\nText.\n',
    edit: typeAt(1, 1, 'Typed words'),
    saved: 'Intro.\n\n<div align="center">\n\nTyped words\n\nText.\n',
  },
  {
    // The serializer writes "1." at the start of the paragraph unescaped once a link is in it,
    // and the merge was taken because it read as the serializer's own text did.
    fault: 'an escaped number at the start of a paragraph lost its escape when a link went in',
    text: 'Intro.\n\n1\\. not a numbered item, said  once\n',
    edit: linkAfter('said ', 'here', 'https://example.com'),
    saved: 'Intro.\n\n1\\. not a numbered item, said [here](https://example.com) once\n',
  },
  {
    // With more brackets in the text (in code) than the escapes tried one at a time, only all
    // of them escaped at once was tried, which changes the code: the line's ">" went
    // unescaped.
    fault: 'a paragraph split off before a ">" among many brackets became a quote',
    text: `Code: \`${Array.from({ length: 14 }, (_, i) => `[${i}]`).join(' ')}\` and x.>y at the end, \`[a]\`.\n`,
    edit: (view) => split(0, view.state.doc.firstChild.textContent.indexOf('>y'))(view),
  },
  {
    // The serializer writes the item's empty first paragraph as "<br />", which takes in the
    // line after it; the escape that keeps the list made the merge write "\\<br />" too,
    // where the source has no such line and the merge onto it reads as the editor shows.
    fault: 'an item that starts with a list got a line of "<br />" when typed in',
    text: '- [bash] item\n    - 1. If the default\n- `a << b`\n',
    edit: typeAfter('I', 'x'),
    saved: '- [bash] item\n    - 1. Ixf the default\n- `a << b`\n',
  },
  {
    fault: 'a table in a list item had every row padded again for one typed character',
    text: '- item one\n\n   | A   | B   |\n   | --- | --- |\n   | 1   | 2   |\n\n- item two\n',
    edit: typeAfter('1', 'x'),
    saved: '- item one\n\n   | A   | B   |\n   | --- | --- |\n   | 1x   | 2   |\n\n- item two\n',
  },
  {
    fault: 'an edited cell of a table in a list item lost its padding',
    text: '1. item one\n\n   | Name      | Value |\n   |-----------|-------|\n   | alpha     | b     |\n',
    edit: typeAfter('alpha', 'x'),
    saved: '1. item one\n\n   | Name      | Value |\n   |-----------|-------|\n   | alphax     | b     |\n',
  },
  {
    // The serializer escapes "[1]" as parsed and not once a word is bold; taking the escape out
    // took the indentation the alignment paired it with.
    fault: 'an indented paragraph starting with [1] lost its indentation when a word was made bold',
    text: 'Refs:\n\n   [1] The first reference is long enough\n   to wrap onto a second line.\n\nEnd.\n',
    edit: markOver('first', 'strong'),
    saved: 'Refs:\n\n   [1] The **first** reference is long enough\n   to wrap onto a second line.\n\nEnd.\n',
  },
  { fault: 'joining paragraphs wrote their reference links inline', text: 'One [a][] here.\n\nTwo [b][] there.\n\n[a]: /a\n[b]: /b\n', edit: joinWithPrevious(1), saved: 'One [a][] here.Two [b][] there.\n\n[a]: /a\n[b]: /b\n' },
];

useRealEditors();

describe.each([
  ['whole', 1e9],
  ['in chunks', 10],
])('edits written exactly, the file %s', (_how, chunkSize) => {
  it.each(cases)('$fault', async ({ text, edit, saved }) => {
    const { view, read, lazy } = await openEditor(text, { chunkSize });
    lazy.expandAll(view);
    await settled(() => edit(view));
    lazy.expandAll(view);
    const written = read();
    if (saved !== undefined) expect(written).toBe(saved);
    const reopened = await openEditor(written, { chunkSize: 1e9 });
    expect(shown(reopened.view.state.doc)).toEqual(shown(view.state.doc, lazy));
  });
});

describe('inline content no Markdown can hold', () => {
  // Emphasis that ends at a line break is written as the serializer writes it, which no
  // parse reads as emphasis; the serializer also left out the escape of "[^1]:", and the
  // paragraph came back as a footnote definition.
  it('leaves an escaped footnote-like line a paragraph', async () => {
    const text = 'Intro.\n\n\\[^1]: This is not a footnote,\njust text over two lines.\n\nEnd.\n';
    const { view, read } = await openEditor(text, { chunkSize: 1e9 });
    await settled(() => {
      const from = textPos(view, 'footnote,');
      view.dispatch(view.state.tr.addMark(from, from + 'footnote,'.length + 1, view.state.schema.marks.emphasis.create()));
    });
    const written = read();
    expect(written).toMatch(/^Intro\.\n\n\\\[\^1\]: This is not a /);
    const reopened = await openEditor(written, { chunkSize: 1e9 });
    expect(shown(reopened.view.state.doc).map((node) => node.type)).toEqual(['paragraph', 'paragraph', 'paragraph']);
  });
});

describe('text that reads as a link next to a bare address', () => {
  // Escaping the bracket alone leaves "https://example.com).t" an address that Markdown
  // links; the writer wrote the text unescaped then, which reads "[inline](...)" as a link
  // and loses the brackets, the parentheses and the address from the shown text.
  it('is written with its bracket escaped, so every character still shows as text', async () => {
    const text = "Old versions don't support `bind`.\n";
    const { view, read } = await openEditor(text, { chunkSize: 1e9 });
    await settled(() => typeAt(0, "Old versions don'".length, 'A [inline](https://example.com).')(view));
    const written = read();
    expect(written).toBe("Old versions don'A \\[inline](https://example.com).t support `bind`.\n");
    const reopened = await openEditor(written, { chunkSize: 1e9 });
    const paragraph = reopened.view.state.doc.firstChild;
    expect(paragraph.textContent).toBe(view.state.doc.firstChild.textContent);
    const links = [];
    paragraph.forEach((node) => node.marks.filter((mark) => mark.type.name === 'link').forEach((mark) => links.push([node.text, mark.attrs.href])));
    expect(links).toEqual([['https://example.com).t', 'https://example.com).t']]);
  });
});
