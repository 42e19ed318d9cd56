// New text written the way a person writes Markdown, not the way the serializer would by
// itself: bullets with the document's own marker ("-" in a new document), new list items
// tight, table columns without an alignment nobody chose, and link and image syntax typed in full (or a
// bare web address followed by a space) turned into a link or an image as it is typed. (Needless escapes are left out by
// the writer, which checks each one.)

import { remarkStringifyOptionsCtx, schemaCtx } from '@milkdown/kit/core';
import { extendListItemSchemaForTask, tableCellSchema, tableHeaderSchema } from '@milkdown/kit/preset/gfm';
import { InputRule } from '@milkdown/kit/prose/inputrules';
import { $inputRule } from '@milkdown/kit/utils';

// How much of a large file is looked at for its bullet marker.
const MARKER_SAMPLE = 256 * 1024;

// The bullet the document's lists use most ("-" when it has none).
export function documentBullet(text) {
  const counts = { '-': 0, '*': 0, '+': 0 };
  const sample = text.length > MARKER_SAMPLE ? text.slice(0, MARKER_SAMPLE) : text;
  for (const match of sample.matchAll(/^[ \t]*([-*+])[ \t]+\S/gm)) counts[match[1]]++;
  // A line of three or more marks with blanks is a rule, not a list (`* * *`, `- - -`).
  for (const match of sample.matchAll(/^ {0,3}([-*+])(?:[ \t]*\1){2,}[ \t]*\r?$/gm)) counts[match[1]]--;
  return Object.entries(counts).reduce((best, entry) => (entry[1] > best[1] ? entry : best), ['-', 0])[0];
}

// A list item made in the editor is tight, as the items a person types are: a nested list
// in it is no reason for blank lines.
function tightByDefault(schema) {
  return { ...schema, attrs: { ...schema.attrs, spread: { ...schema.attrs.spread, default: false } } };
}

// The alignment a cell's element gives, or null where it gives none of Markdown's three.
export function alignmentOf(dom) {
  const align = typeof dom === 'string' ? '' : dom.style?.textAlign;
  return ['left', 'center', 'right'].includes(align) ? align : null;
}

// A cell's alignment attribute without a default: a new column is aligned as nobody said.
// The same holds on the way through HTML (a paste of Markdown text goes through it, and so
// does a copy): a cell without alignment is an element without `text-align`, and an
// element without it is a cell without alignment. (The table's own mapping writes "left"
// for none and reads none as "left", which gave every pasted table `:-` columns.)
function withoutDefaultAlignment(schema) {
  return {
    ...schema,
    attrs: { ...schema.attrs, alignment: { ...schema.attrs.alignment, default: null } },
    parseDOM: schema.parseDOM?.map((rule) => ({
      ...rule,
      getAttrs: (dom) => {
        const attrs = rule.getAttrs ? rule.getAttrs(dom) : {};
        return attrs === false ? false : { ...attrs, alignment: alignmentOf(dom) };
      },
    })),
    toDOM: (node) => {
      const spec = schema.toDOM(node);
      if (node.attrs.alignment != null || !Array.isArray(spec) || typeof spec[1] !== 'object' || !spec[1]?.style) return spec;
      const { style, ...attrs } = spec[1];
      const rest = style.replace(/(?:^|;)\s*text-align:[^;]*;?/, '').trim();
      return [spec[0], rest ? { ...attrs, style: rest } : attrs, ...spec.slice(2)];
    },
  };
}

// "[text](address)" or "[text](address "title")" just typed, the same with "!" before it
// for an image, and a web address followed by a space or punctuation.
const TYPED_LINK = /\[([^\][]+)\]\(([^()\s]+)(?:\s+"([^"]*)")?\)$/;
const TYPED_IMAGE = /(?:^|[^\\])!\[([^\][]*)\]\(([^()\s]+)(?:\s+"([^"]*)")?\)$/;
const TYPED_ADDRESS = /(?:^|[\s(])((?:https?:\/\/|mailto:)[^\s<>()]+[^\s<>().,;:!?'"])([\s.,;:!?])$/;

function linkRules(schema) {
  const link = schema.marks.link;
  const inCode = (state, start) => state.doc.resolve(start).parent.type.spec.code;
  return [
    new InputRule(TYPED_IMAGE, (state, match, start, end) => {
      if (inCode(state, start)) return null;
      const [whole, alt, src, title] = match;
      // The character before "!" (when there is one) stays.
      const from = start + whole.indexOf('![');
      const image = schema.nodes.image.create({ src, alt, title: title ?? '' });
      return state.tr.replaceWith(from, end, image);
    }),
    new InputRule(TYPED_LINK, (state, match, start, end) => {
      if (inCode(state, start)) return null;
      const [, text, href, title] = match;
      const marks = state.doc.resolve(start).marks().filter((mark) => mark.type !== link);
      // What is typed next is no part of the link.
      return state.tr.replaceWith(start, end, schema.text(text, [...marks, link.create({ href, title: title ?? null })])).setStoredMarks(marks);
    }),
    new InputRule(TYPED_ADDRESS, (state, match, start, end) => {
      if (inCode(state, start)) return null;
      const [whole, address, after] = match;
      const from = start + whole.length - address.length - after.length;
      const to = from + address.length;
      if (state.doc.rangeHasMark(from, to, link)) return null;
      const marks = state.doc.resolve(from).marks().filter((mark) => mark.type !== link);
      return state.tr
        .addMark(from, to, link.create({ href: address, title: null }))
        .replaceWith(to, end, schema.text(after, marks))
        .setStoredMarks(marks);
    }),
  ];
}

// Installs all of this into a Crepe before it is created; `text` is the document.
export function writeNewTextAsPeopleDo(crepe, text) {
  const bullet = documentBullet(text);
  crepe.editor.config((ctx) => {
    ctx.update(remarkStringifyOptionsCtx, (options) => ({ ...options, bullet, bulletOther: bullet === '-' ? '*' : '-' }));
    // (The list item in use is the one the task list extends.)
    ctx.update(extendListItemSchemaForTask.key, (makeSchema) => (schemaCtx) => tightByDefault(makeSchema(schemaCtx)));
    ctx.update(tableCellSchema.key, (makeSchema) => (schemaCtx) => withoutDefaultAlignment(makeSchema(schemaCtx)));
    ctx.update(tableHeaderSchema.key, (makeSchema) => (schemaCtx) => withoutDefaultAlignment(makeSchema(schemaCtx)));
  });
  crepe.editor.use([0, 1, 2].map((index) => $inputRule((ctx) => linkRules(ctx.get(schemaCtx))[index])));
  return crepe;
}
