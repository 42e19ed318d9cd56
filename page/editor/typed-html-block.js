// A line typed as the start of an HTML block (`<details>`, `<div align="center">`,
// `</details>`, `<!-- note -->`) becomes a block of HTML when Enter ends it, as it reads in
// the saved file, instead of a paragraph whose "<" would be written escaped. Only a line of
// plain text alone in its paragraph, the whole line a tag or a comment, is taken.

import { Plugin, PluginKey, TextSelection } from '@milkdown/kit/prose/state';

// An opening or closing tag with its attributes, or a whole comment, alone on the line.
const HTML_BLOCK_LINE = /^(?:<\/?[A-Za-z][A-Za-z0-9-]*(?:\s+[A-Za-z_:][\w.:-]*(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*\s*\/?>|<!--(?:(?!-->)[\s\S])*-->)$/;

export function isHtmlBlockLine(text) {
  return HTML_BLOCK_LINE.test(text);
}

const typedHtmlBlockKey = new PluginKey('veltrin-typed-html-block');

// The plugin; it must come before the editor's own Enter keys.
export function typedHtmlBlockPlugin() {
  return new Plugin({
    key: typedHtmlBlockKey,
    props: {
      handleKeyDown(view, event) {
        if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return false;
        const { state } = view;
        const { $from, empty } = state.selection;
        const paragraph = $from.parent;
        if (!empty || paragraph.type.name !== 'paragraph' || $from.parentOffset !== paragraph.content.size) return false;
        if (paragraph.childCount !== 1 || !paragraph.firstChild.isText || paragraph.firstChild.marks.length > 0) return false;
        const text = paragraph.textContent;
        if (!isHtmlBlockLine(text)) return false;
        const html = state.schema.nodes.html;
        if (!html) return false;
        const start = $from.start();
        const after = $from.after();
        const tr = state.tr.replaceWith(start, start + paragraph.content.size, html.create({ value: text }));
        const next = tr.mapping.map(after);
        tr.insert(next, state.schema.nodes.paragraph.create());
        tr.setSelection(TextSelection.create(tr.doc, next + 1)).scrollIntoView();
        view.dispatch(tr);
        event.preventDefault();
        return true;
      },
    },
  });
}
