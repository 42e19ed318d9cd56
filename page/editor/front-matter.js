// YAML front matter: recognised only where it really is one (an opening "---" on the
// first line, a closing "---" or "..." line, and between them a YAML mapping), shown at the
// top of the editor as an editable block of YAML in the code face, and written back byte
// for byte unless it was edited.
//
// A file that merely begins with a "---" rule keeps that rule and its first section as
// Markdown: the text before the next "---" is no YAML mapping.

import { Plugin } from '@milkdown/kit/prose/state';
import { $node, $prose } from '@milkdown/kit/utils';
import { isMap, parseDocument } from 'yaml';
import './front-matter.css';

const OPENING = /^(\uFEFF?---[ \t]*)(\r?\n)/;
const CLOSING = /^(?:---|\.\.\.)[ \t]*$/;

// Splits `text` into its front matter and the Markdown body after it;
// `frontMatter.source + body === text`. Without front matter, `frontMatter` is null.
// `frontMatter.yaml` is the text between the fences (without the line break before the
// closing one); `opening`, `closing` and `eol` are the fence lines and the line break as
// written, `after` the blank lines that separate it from the body.
export function splitFrontMatter(text) {
  const opening = OPENING.exec(text);
  if (!opening) return { frontMatter: null, body: text };
  const eol = opening[2];
  let position = opening[0].length;
  while (position <= text.length) {
    const lineEnd = text.indexOf('\n', position);
    const end = lineEnd === -1 ? text.length : lineEnd;
    const line = text.slice(position, end).replace(/\r$/, '');
    if (CLOSING.test(line)) {
      const yaml = text.slice(opening[0].length, position).replace(/\r?\n$/, '');
      if (!isYamlMapping(yaml)) break;
      let bodyStart = lineEnd === -1 ? end : lineEnd + 1;
      const blanks = /^(?:[ \t]*\r?\n)*/.exec(text.slice(bodyStart))[0];
      bodyStart += blanks.length;
      const closingLine = text.slice(position, lineEnd === -1 ? end : lineEnd + 1);
      return {
        frontMatter: {
          source: text.slice(0, bodyStart),
          yaml,
          opening: opening[1],
          closing: closingLine.replace(/\r?\n$/, ''),
          closingBreak: /\r?\n$/.exec(closingLine)?.[0] ?? '',
          eol,
          after: blanks,
        },
        body: text.slice(bodyStart),
      };
    }
    if (lineEnd === -1) break;
    position = lineEnd + 1;
  }
  return { frontMatter: null, body: text };
}

function isYamlMapping(yaml) {
  if (yaml.trim() === '') return false;
  try {
    const document = parseDocument(yaml, { prettyErrors: false });
    return document.errors.length === 0 && isMap(document.contents);
  } catch {
    return false;
  }
}

// The front matter block of the editor: plain text in the code face, first in the document.
// Front matter is front matter only at the top of the file: a change that would put a block
// before it (a drag, a paste above it) is refused.
export const frontMatterFirst = $prose(
  () =>
    new Plugin({
      filterTransaction(tr) {
        if (!tr.docChanged) return true;
        let misplaced = false;
        tr.doc.forEach((node, _offset, index) => {
          if (index > 0 && node.type.name === 'front_matter') misplaced = true;
        });
        return !misplaced;
      },
    }),
);

export const frontMatterNode = $node('front_matter', () => ({
  content: 'text*',
  group: 'block',
  marks: '',
  code: true,
  defining: true,
  isolating: true,
  attrs: {},
  toDOM: () => ['pre', { class: 'front-matter', 'data-language': 'yaml', spellcheck: 'false' }, ['code', 0]],
  // Never made from Markdown: the document builder puts it in from the split above.
  parseMarkdown: {
    match: () => false,
    runner: () => {},
  },
  // For a whole-document serialisation (the faithful writer handles it itself).
  toMarkdown: {
    match: (node) => node.type.name === 'front_matter',
    runner: (state, node) => {
      state.addNode('html', undefined, `---\n${node.textContent}\n---`);
    },
  },
}));

// The node for a split's front matter.
export function createFrontMatterNode(schema, frontMatter) {
  const yaml = frontMatter.yaml.replace(/\r\n/g, '\n');
  return schema.nodes.front_matter.create(null, yaml ? schema.text(yaml) : null);
}

// The front matter text for an edited block: the fences and line breaks as they were
// written, the YAML as it stands now.
export function frontMatterText(node, frontMatter) {
  const eol = frontMatter?.eol ?? '\n';
  const yaml = node.textContent.replace(/\r?\n/g, eol);
  const opening = frontMatter?.opening ?? '---';
  const closing = frontMatter?.closing ?? '---';
  const after = frontMatter ? frontMatter.closingBreak + frontMatter.after : eol + eol;
  return `${opening}${eol}${yaml}${yaml ? eol : ''}${closing}${after}`;
}
