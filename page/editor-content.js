// Keeps a part of a Markdown file that the editor would otherwise rewrite: the
// alt text of an image that stands alone on its line.

import { imageBlockSchema } from '@milkdown/kit/component/image-block';

// The image block reads its size ratio from the alt text of `![alt](src)` and
// writes the ratio back in its place, so "![A cat](cat.png)" would be saved
// as "![1.00](cat.png)". The block node has no place for the alt text, so it
// gets one more attribute, `alt`, which holds the alt text as parsed from the
// file (null for a block created in the editor). Parsing and the rest of
// the block (view, resizing, caption, upload) stay the editor's own.
//
// Markdown has one slot for both, so on writing:
// - a block created in the editor (the slash menu, a pasted link) is written with an
//   empty alt text: the user gave none, and the ratio is not alt text;
// - a block whose ratio is still the one it was opened with is written with
//   its alt text verbatim (a real text, an empty one, or a ratio as written);
// - a resized block whose alt was empty or numeric (the slot held the
//   editor's ratio already) gets the new ratio, as the editor does;
// - a resized block with a real alt text keeps its alt text: the text is
//   content, the ratio only a display size inside this editor, so such a
//   resize is not saved.
export function keepImageBlockAltText(crepe) {
  crepe.editor.config((ctx) => {
    ctx.update(imageBlockSchema.key, (makeSchema) => (schemaCtx) => withAltText(makeSchema(schemaCtx)));
  });
  return crepe;
}

// The ratio the image block derives from an alt text when it parses it.
function ratioFromAlt(alt) {
  const ratio = Number(alt || 1);
  return Number.isNaN(ratio) || ratio === 0 ? 1 : ratio;
}

function altHoldsRatio(alt) {
  return alt.trim() === '' || Number.isFinite(Number(alt));
}

function altToWrite(node, editorAlt) {
  const { alt, ratio } = node.attrs;
  if (alt === null) return '';
  if (!altHoldsRatio(alt) || ratioFromAlt(alt) === ratio) return alt;
  return editorAlt;
}

// A view of a parser or serializer state whose addNode passes its arguments
// through `change` first; everything else is the state itself.
function changingAddNode(state, change) {
  return new Proxy(state, {
    get(target, key) {
      if (key === 'addNode') return (...args) => target.addNode(...change(args));
      const value = Reflect.get(target, key, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
}

function withAltText(schema) {
  const { parseMarkdown, toMarkdown } = schema;
  return {
    ...schema,
    attrs: { ...schema.attrs, alt: { default: null, validate: 'string|null' } },
    parseDOM: schema.parseDOM?.map((rule) => ({
      ...rule,
      getAttrs: (dom) => {
        const attrs = rule.getAttrs ? rule.getAttrs(dom) : {};
        return attrs && { ...attrs, alt: dom.getAttribute('alt') };
      },
    })),
    parseMarkdown: {
      ...parseMarkdown,
      runner: (state, mdNode, type) => {
        const alt = typeof mdNode.alt === 'string' ? mdNode.alt : '';
        const recording = changingAddNode(state, ([nodeType, attrs, content]) => [
          nodeType,
          nodeType === type ? { ...attrs, alt } : attrs,
          content,
        ]);
        parseMarkdown.runner(recording, mdNode, type);
      },
    },
    toMarkdown: {
      ...toMarkdown,
      runner: (state, node) => {
        const restoring = changingAddNode(state, ([mdType, children, value, props]) => [
          mdType,
          children,
          value,
          mdType === 'image' && props ? { ...props, alt: altToWrite(node, props.alt) } : props,
        ]);
        toMarkdown.runner(restoring, node);
      },
    },
  };
}
