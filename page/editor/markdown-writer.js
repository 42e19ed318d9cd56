// Writes the document back as Markdown: untouched chunks and blocks as their own source
// text, edited blocks merged onto their source, and only what has no source through the
// editor's serializer, so an unedited file comes back byte for byte and an edit changes
// only the lines of the blocks it touched.

import { schemaCtx, serializerCtx } from '@milkdown/kit/core';
import { frontMatterText } from './front-matter.js';
import { mergeLines } from './line-merge.js';

// `lazy` is the document's shared state (lazy-document.js).
export function createMarkdownWriter(lazy) {
  const { chunks, origins, frontMatter, eol } = lazy;

  function serializeNodes(nodes) {
    const schema = lazy.ctx.get(schemaCtx);
    const serializer = lazy.ctx.get(serializerCtx);
    return serializer(schema.topNodeType.create(null, nodes)).replace(/\n+$/, '');
  }

  function withEol(textWithLf) {
    return eol === '\n' ? textWithLf : textWithLf.replace(/\n/g, eol);
  }

  // An edited block's text: lines the edit left alone keep their source form.
  function editedText(block, written) {
    block.serialized ??= serializeNodes(block.nodes);
    return mergeLines(block.own, block.serialized, written, eol);
  }

  // Where a node came from: [chunk, block] for a parsed block, [chunk, -1] for a placeholder;
  // null for a node the parse did not make (edited or new).
  function originOf(node) {
    if (node.type.name === 'md_chunk') {
      return { chunk: node.attrs.index, last: node.attrs.index + node.attrs.count - 1, block: -1, placeholder: true };
    }
    const origin = origins.get(node);
    if (!origin) return null;
    if (origin.frontMatter) return { chunk: -1, block: 0, frontMatter: true };
    return { chunk: origin.block.chunk, block: origin.blockIndex, first: origin.first, node };
  }

  // The parsed blocks that were between two origins in the source and are not in the
  // document any more: what a run of edited or new nodes replaced.
  function replacedBetween(previous, next) {
    const replaced = [];
    const from = previous?.placeholder ? previous.last + 1 : previous && previous.chunk >= 0 ? previous.chunk : 0;
    const to = next ? next.chunk : chunks.length - 1;
    for (let c = from; c <= to && c < chunks.length; c++) {
      const blocks = chunks[c].blocks;
      if (!blocks) continue;
      let first = 0;
      let last = blocks.length - 1;
      if (previous && c === previous.chunk) {
        if (previous.placeholder) continue;
        first = previous.block + 1;
      }
      if (next && c === next.chunk) {
        if (next.placeholder) continue;
        last = next.block - 1;
      }
      for (let b = first; b <= last; b++) replaced.push(blocks[b]);
    }
    return replaced;
  }

  function writeMarkdown(doc) {
    let out = '';
    let endsGenerated = false;
    let previous = null;
    let run = [];

    const ensureBlankLine = () => {
      if (out === '' || /\n[ \t]*\r?\n$/.test(out)) return;
      out += out.endsWith('\n') ? eol : eol + eol;
    };

    const flush = (next) => {
      const written = run
        .map((node) => (node.type.name === 'front_matter' ? { node, text: null } : { node, text: serializeNodes([node]) }))
        .filter((item) => item.text === null || item.text.trim() !== '');
      run = [];
      const replaced = next?.frontMatter ? [] : replacedBetween(previous, next);
      if (written.length === 0 && replaced.length === 0) return;
      if (written.length && written[0].text === null) {
        out += frontMatterText(written.shift().node, frontMatter);
        endsGenerated = true;
      }
      if (written.length === replaced.length) {
        written.forEach((item, i) => {
          out += replaced[i].lead + editedText(replaced[i], item.text) + replaced[i].trailing;
        });
        endsGenerated = false;
        return;
      }
      // Definitions the replaced text held stay: the rest of the document may use them.
      const kept = replaced
        .flatMap((block) => (block.lead + block.trailing).split('\n'))
        .filter((line) => /^ {0,3}\[[^\]]+\]:/.test(line))
        .map((line) => line.replace(/\r$/, ''));
      if (written.length === 0) {
        if (kept.length) {
          ensureBlankLine();
          out += kept.join(eol) + eol + eol;
          endsGenerated = true;
        }
        return;
      }
      if (replaced.length) out += replaced[0].lead;
      ensureBlankLine();
      out += written.map((item) => withEol(item.text)).join(eol + eol);
      if (kept.length) out += eol + eol + kept.join(eol);
      const last = replaced[replaced.length - 1];
      if (last && /\S/.test(last.trailing) === false && last.trailing.includes('\n')) {
        out += last.trailing;
        endsGenerated = false;
      } else {
        out += eol + eol;
        endsGenerated = true;
      }
    };

    doc.forEach((node) => {
      const origin = originOf(node);
      if (!origin) {
        run.push(node);
        return;
      }
      flush(origin);
      if (origin.placeholder) out += node.attrs.source;
      else if (origin.frontMatter) out += frontMatter.source;
      else if (origin.first) {
        const block = origins.get(node).block;
        out += block.lead + block.own + block.trailing;
      }
      endsGenerated = false;
      previous = origin;
    });
    flush(null);
    if (endsGenerated) out = out.replace(/(?:\r?\n)+$/, eol);
    return lazy.bom + out;
  }

  return { writeMarkdown, serializeNodes };
}
